// The highlighted look through the one virtual on UIView, as a row sets it on its content's
// subviews: labels take their highlighted colour, image views their highlighted image, controls
// their highlighted state; a plain view only stores it.

#include "ViewTestSupport.h"

#include "TestSupport.h"
#include "UIButton.h"
#include "UIImageView.h"
#include "UILabel.h"

namespace {
// What a row does: every subview of its content, through UIView alone.
void highlightSubviews(UIView& content, bool highlighted)
{
    for (const auto& view : content.subviews()) view->setHighlighted(highlighted);
}

std::vector<PixelRGBA> pixelsOf(const Canvas& canvas, CGRect rect)
{
    std::vector<PixelRGBA> pixels;
    for (int y = int(rect.origin.y); y < int(CGRectGetMaxY(rect)); ++y)
        for (int x = int(rect.origin.x); x < int(CGRectGetMaxX(rect)); ++x) pixels.push_back(canvas.pixel(x, y));
    return pixels;
}
}  // namespace

class HighlightTest : public mirelda::test::WindowFixture {};

TEST_F(HighlightTest, ARowsHighlightReachesEachKindOfSubviewThroughUIView)
{
    using mirelda::test::resourceDir;
    auto normal = UIImage::imageWithContentsOfFile(resourceDir() + "/CompletionState-Incomplete.png");
    auto pressed = UIImage::imageWithContentsOfFile(resourceDir() + "/CompletionState-Complete.png");
    ASSERT_TRUE(normal && pressed);

    auto content = UIView::initWithFrame(CGRectMake(0, 0, 320, 44));
    auto label = UILabel::initWithFrame(CGRectMake(50, 0, 150, 44));
    label->setText("Milk");
    label->setHighlightedTextColor(UIColor::whiteColor());
    auto image = UIImageView::initWithImage(normal);
    image->setHighlightedImage(pressed);
    auto button = UIButton::buttonWithType(UIButtonTypeRoundedRect);
    button->setFrame(CGRectMake(220, 7, 90, 30));
    auto plain = UIView::initWithFrame(CGRectMake(0, 0, 10, 10));
    for (const auto& view : std::vector<std::shared_ptr<UIView>>{label, image, button, plain}) content->addSubview(view);
    window->addSubview(content);

    Canvas canvas(CGSizeMake(320, 480), 1);
    window->renderInto(canvas);
    highlightSubviews(*content, true);
    EXPECT_TRUE(window->needsDisplay()) << "a change of look redraws";
    window->renderInto(canvas);

    EXPECT_TRUE(label->isHighlighted() && image->isHighlighted() && button->isHighlighted() && plain->isHighlighted());
    EXPECT_EQ(label->textStyle().color, (Color{1, 1, 1, 1}));
    EXPECT_TRUE(button->state() & UIControlStateHighlighted);
    // The image view draws its highlighted image: the same pixels as a view showing that image.
    auto reference = UIImageView::initWithImage(pressed);
    reference->setFrame(CGRectOffset(image->frame(), 0, 100));
    window->addSubview(reference);
    window->renderInto(canvas);
    EXPECT_EQ(pixelsOf(canvas, image->frame()), pixelsOf(canvas, reference->frame()));

    highlightSubviews(*content, false);
    window->renderInto(canvas);
    EXPECT_EQ(label->textStyle().color, (Color{0, 0, 0, 1}));
    EXPECT_FALSE(button->state() & UIControlStateHighlighted);
    EXPECT_NE(pixelsOf(canvas, image->frame()), pixelsOf(canvas, reference->frame()));
}
