// Labels and fonts: sizes from the font's real metrics, and text drawn inside the label's
// frame in its colour, aligned and truncated as set.

#include "ViewTestSupport.h"

#include "UIFont.h"
#include "UILabel.h"

#include <cmath>

using mirelda::test::near;
using mirelda::test::pixelAt;

namespace {
// The box of pixels that differ from white, in points.
CGRect inkRect(const Canvas& canvas)
{
    // One channel below 200 is enough to count as ink, so pure red (255, 0, 0) counts through its
    // green and blue, while a faint smoothed edge such as (230, 230, 230) does not. Dividing by
    // the canvas scale lets the box be compared with label frames.
    return mirelda::test::inkBox(canvas, [](PixelRGBA p) { return p.r < 200 || p.g < 200 || p.b < 200; })
        .inPoints(canvas.scale());
}
}  // namespace

class LabelTest : public mirelda::test::WindowFixture {};

TEST_F(LabelTest, FontsHaveRealMetricsThatScaleWithTheirSize)
{
    auto font = UIFont::systemFontOfSize(17);
    EXPECT_EQ(font->pointSize(), 17);
    EXPECT_GT(font->ascender(), 10);
    EXPECT_LT(font->ascender(), 20);
    EXPECT_LT(font->descender(), 0);
    // The descender is negative, so subtracting it adds the depth below the baseline: an ascender
    // of 16 and a descender of -4 need a line of at least 20. The 0.01 absorbs floating-point
    // error.
    EXPECT_GE(font->lineHeight(), font->ascender() - font->descender() - 0.01);
    EXPECT_LT(font->lineHeight(), 17 * 1.5);

    auto large = UIFont::systemFontOfSize(34);
    EXPECT_NEAR(large->ascender(), 2 * font->ascender(), 0.5);
    EXPECT_NEAR(large->lineHeight(), 2 * font->lineHeight(), 0.5);
    EXPECT_TRUE(UIFont::boldSystemFontOfSize(17)->isBold());
    // The two fonts come from separate calls and are compared by value; the test does not ask for
    // one shared object.
    EXPECT_TRUE(font->isEqual(UIFont::systemFontOfSize(17).get()));
    EXPECT_FALSE(font->isEqual(large.get()));
    EXPECT_TRUE(UIFont::fontWithName("Helvetica-Bold", 12)->isBold());
    // An empty name yields null and not a fallback font, so a caller must be ready for it.
    EXPECT_EQ(UIFont::fontWithName("", 12), nullptr);
}

TEST_F(LabelTest, SizeThatFitsComesFromTheFont)
{
    auto label = UILabel::initWithFrame(CGRectZero);
    EXPECT_EQ(label->font()->pointSize(), 17) << "the phone's label font";
    EXPECT_EQ(label->sizeThatFits(CGSizeZero), CGSizeZero) << "no text, no size";

    label->setText("Pick up laundry");
    CGSize one = label->sizeThatFits(CGSizeZero);
    EXPECT_EQ(one, label->font()->sizeOfString("Pick up laundry"));
    // The height is rounded up to a whole point: a line height of 20.4 would give 21.
    EXPECT_EQ(one.height, std::ceil(label->font()->lineHeight()));
    EXPECT_GT(one.width, 80);
    EXPECT_LT(one.width, 200);

    label->setFont(UIFont::boldSystemFontOfSize(20));
    CGSize bold = label->sizeThatFits(CGSizeZero);
    EXPECT_GT(bold.width, one.width);
    EXPECT_GT(bold.height, one.height);

    // One line ignores the width offered; more lines wrap to it.
    label->setFont(nullptr);
    // Clearing the font brings back the 17-point default, so the size must equal the one measured
    // before the bold font was set. The offered 50 is narrower than the text, which shows that a
    // single line takes no notice of it.
    EXPECT_EQ(label->sizeThatFits(CGSizeMake(50, 0)), one);
    label->setNumberOfLines(0);
    CGSize wrapped = label->sizeThatFits(CGSizeMake(80, 0));
    EXPECT_LE(wrapped.width, 80);
    // The text is wider than 80, so it needs at least two lines. The 1 allows for rounding up once
    // instead of twice: with a line height of 20.4, one line gives 21 but two give 41, not 42.
    EXPECT_GE(wrapped.height, 2 * one.height - 1);
}

TEST_F(LabelTest, TextIsDrawnInsideTheFrameInItsColourAndAlignment)
{
    struct Case {
        UITextAlignment alignment;
        const char* name;
    } cases[] = {{UITextAlignmentLeft, "left"}, {UITextAlignmentCenter, "center"}, {UITextAlignmentRight, "right"}};
    for (const Case& c : cases) {
        auto label = UILabel::initWithFrame(CGRectMake(20, 100, 200, 44));
        label->setText("Milk");
        label->setTextColor(UIColor::redColor());
        label->setTextAlignment(c.alignment);
        window->addSubview(label);
        // A fresh canvas for each alignment, together with removing the label at the end of the
        // pass, keeps the ink of one case out of the next.
        Canvas canvas(CGSizeMake(320, 480), 2);
        window->renderInto(canvas);
        CGRect ink = inkRect(canvas);
        CGFloat width = label->sizeThatFits(CGSizeZero).width;
        // For a text 40 wide in the frame from 20 to 220, the left edge is expected at 20, 100 or
        // 180. The tolerance of 3 below leaves room for the blank space at the side of a glyph.
        CGFloat expectedX = c.alignment == UITextAlignmentLeft     ? 20
                            : c.alignment == UITextAlignmentCenter ? 20 + (200 - width) / 2
                                                                   : 220 - width;
        EXPECT_NEAR(ink.origin.x, expectedX, 3) << c.name;
        EXPECT_NEAR(CGRectGetMidY(ink), 122, 4) << "centred vertically, " << c.name;
        EXPECT_TRUE(CGRectContainsRect(label->frame(), ink)) << c.name;
        // Somewhere in the ink the colour is pure red.
        bool red = false;
        // The ink box is in points but pixel() takes pixels, hence the factor 2. A search is
        // needed because smoothed glyph edges blend red with white; both loops stop at the first
        // pure red pixel.
        for (int x = int(ink.origin.x * 2); x < int(CGRectGetMaxX(ink) * 2) && !red; ++x)
            for (int y = int(ink.origin.y * 2); y < int(CGRectGetMaxY(ink) * 2) && !red; ++y)
                red = near(canvas.pixel(x, y), 255, 0, 0, 10);
        EXPECT_TRUE(red) << c.name;
        label->removeFromSuperview();
    }
}

TEST_F(LabelTest, LongTextIsTruncatedAtTheTailWithinTheFrame)
{
    auto label = UILabel::initWithFrame(CGRectMake(10, 10, 120, 30));
    label->setText("Write the quarterly report for the finance department");
    // Guards the test itself: the text must be far wider than the 120-point frame, or the checks
    // below would pass without truncation.
    ASSERT_GT(label->sizeThatFits(CGSizeZero).width, 300);
    window->addSubview(label);
    Canvas canvas(CGSizeMake(320, 480), 2);
    window->renderInto(canvas);
    CGRect ink = inkRect(canvas);
    // The frame ends at 10 + 120 = 130; the extra half point is one pixel at scale 2.
    EXPECT_LE(CGRectGetMaxX(ink), 130.5);
    EXPECT_GT(CGRectGetMaxX(ink), 110) << "the text runs to the end with an ellipsis";
    EXPECT_NEAR(ink.origin.x, 10, 2) << "the head of the text stays";
}

TEST_F(LabelTest, HighlightedTextColorAppliesWhileHighlighted)
{
    auto label = UILabel::initWithFrame(CGRectMake(0, 0, 100, 40));
    label->setText("HHHH");
    label->setFont(UIFont::boldSystemFontOfSize(30));
    label->setHighlightedTextColor(UIColor::blueColor());
    window->addSubview(label);
    // Setting the highlighted colour alone changes nothing: the style stays black until the label
    // is highlighted.
    EXPECT_EQ(label->textStyle().color, (Color{0, 0, 0, 1}));
    label->setHighlighted(true);
    EXPECT_EQ(label->textStyle().color, (Color{0, 0, 1, 1}));
    Canvas canvas(CGSizeMake(320, 480), 1);
    window->renderInto(canvas);
    CGRect ink = inkRect(canvas);
    // Counts along one row through the middle of the ink, where the crossbars of the H's lie. At
    // scale 1 a point is a pixel, so the ink box can be used as pixel positions directly.
    int blue = 0;
    for (int x = int(ink.origin.x); x < int(CGRectGetMaxX(ink)); ++x)
        if (near(canvas.pixel(x, int(CGRectGetMidY(ink))), 0, 0, 255, 10)) ++blue;
    EXPECT_GT(blue, 4);
}
