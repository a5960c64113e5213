// Right-to-left layout: a view laid out right to left places its subviews mirrored (drawing, hit
// testing, conversions and touches agree), the direction is inherited or forced per view, and the
// toolkit's views follow it: labels' and text fields' alignment, the segmented control's order
// and arrows, a row's accessory and its chevron, the touchpad's swipe, the navigation bar's back
// button and its key.

#include "ViewTestSupport.h"

#include "HeadlessHarness.h"
#include "NavigationTestSupport.h"
#include "UILabel.h"
#include "UINavigationBar.h"
#include "UINavigationController.h"
#include "UISegmentedControl.h"
#include "UITableView.h"
#include "UITableViewCell.h"
#include "UITableViewController.h"
#include "UITableViewEditingDataSource.h"
#include "UITextField.h"

using namespace mirelda::test;

namespace {

const std::string kShalom = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";  // "shalom", read right to left

class LayoutDirectionTest : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        container = makeView(CGRectMake(20, 40, 200, 100));
        container->setSemanticContentAttribute(UISemanticContentAttribute::ForceRightToLeft);
        window->addSubview(container);
    }

    std::unique_ptr<Canvas> render(double scale = 1)
    {
        auto canvas = std::make_unique<Canvas>(window->bounds().size, scale);
        window->renderInto(*canvas);
        return canvas;
    }

    // The box, in window points, of the dark pixels drawn.
    static CGRect inkIn(const Canvas& canvas)
    {
        return inkBox(canvas, [](PixelRGBA p) { return isDark(p); }).inPoints(canvas.scale());
    }

    std::shared_ptr<RecordingView> container;
};

TEST_F(LayoutDirectionTest, SubviewsStandMirroredForDrawingHitsConversionsAndTouches)
{
    auto child = makeView(CGRectMake(10, 10, 50, 20));
    container->addSubview(child);
    auto grandchild = makeView(CGRectMake(0, 0, 10, 10));
    child->addSubview(grandchild);
    // Forced left to right inside: placed mirrored by its superview, its own subviews not.
    auto ltr = makeView(CGRectMake(100, 50, 60, 40));
    ltr->setSemanticContentAttribute(UISemanticContentAttribute::ForceLeftToRight);
    container->addSubview(ltr);
    auto ltrChild = makeView(CGRectMake(0, 0, 10, 10));
    ltr->addSubview(ltrChild);

    struct Case {
        const char* name;
        std::shared_ptr<UIView> view;
        CGPoint origin;  // where its (0, 0) is in the window
        bool rightToLeft;
    } cases[] = {
        {"child", child, {20 + 200 - 10 - 50, 50}, true},
        {"grandchild, inheriting", grandchild, {160 + 50 - 0 - 10, 50}, true},
        {"forced left to right", ltr, {20 + 200 - 100 - 60, 90}, false},
        {"its child", ltrChild, {60, 90}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.view->isLaidOutRightToLeft(), c.rightToLeft);
        EXPECT_EQ(c.view->convertPointToView(CGPointZero, nullptr), c.origin);
        EXPECT_EQ(c.view->convertPointFromView(c.origin, nullptr), CGPointZero);
        CGSize size = c.view->bounds().size;
        EXPECT_EQ(window->hitTest(CGPointMake(c.origin.x + size.width - 1, c.origin.y + size.height - 1), nullptr), c.view);
        // A rectangle converted to the superview, given back as a frame, stands where it was.
        auto parent = c.view->superview();
        CGRect inParent = c.view->convertRectToView(c.view->bounds(), parent.get());
        EXPECT_EQ(parent->frameForSubviewAtRect(inParent), c.view->frame());
    }
    // Where the child's frame would be left to right, the container itself is hit.
    EXPECT_EQ(window->hitTest(CGPointMake(20 + 10 + 45, 55), nullptr), container);

    // Touches come in the view's own coordinates.
    tap(CGPointMake(165, 55));
    ASSERT_EQ(child->log, (std::vector<std::string>{"began", "ended"}));
    EXPECT_EQ(child->lastLocation, CGPointMake(5, 5));

    // Drawn there, at 1x and 2x.
    child->setBackgroundColor(UIColor::blackColor());
    for (double scale : {1.0, 2.0}) {
        auto canvas = render(scale);
        EXPECT_EQ(inkIn(*canvas), CGRectMake(160, 50, 50, 20)) << scale;
    }
}

TEST_F(LayoutDirectionTest, TheWindowPlacesItsOwnSubviewsAsGivenAndADirectionChangeRedraws)
{
    window->setSemanticContentAttribute(UISemanticContentAttribute::ForceRightToLeft);
    auto floating = makeView(CGRectMake(10, 300, 40, 40));
    window->addSubview(floating);
    EXPECT_TRUE(floating->isLaidOutRightToLeft());
    EXPECT_EQ(floating->convertPointToView(CGPointZero, nullptr), CGPointMake(10, 300));

    // Its children follow when the container turns back.
    auto child = makeView(CGRectMake(0, 0, 20, 20));
    child->setBackgroundColor(UIColor::blackColor());
    container->addSubview(child);
    EXPECT_EQ(inkIn(*render()), CGRectMake(200, 40, 20, 20));
    container->setSemanticContentAttribute(UISemanticContentAttribute::ForceLeftToRight);
    EXPECT_EQ(inkIn(*render()), CGRectMake(20, 40, 20, 20));
    container->setSemanticContentAttribute(UISemanticContentAttribute::Unspecified);
    EXPECT_TRUE(container->isLaidOutRightToLeft()) << "from the window";
}

TEST_F(LayoutDirectionTest, LabelsAlignByTheViewsDirectionAndLeftToRightByTheText)
{
    struct Case {
        const char* name;
        std::string text;
        UITextAlignment alignment;
        bool rightToLeft;
        bool atTheRight;
    } cases[] = {
        {"Latin, left, left to right", "Hello", UITextAlignmentLeft, false, false},
        {"Hebrew, left, left to right", kShalom, UITextAlignmentLeft, false, true},
        {"Latin, left, right to left", "Hello", UITextAlignmentLeft, true, true},
        {"Hebrew, left, right to left", kShalom, UITextAlignmentLeft, true, true},
        {"Latin, right, right to left", "Hello", UITextAlignmentRight, true, false},
        {"Hebrew, right, right to left", kShalom, UITextAlignmentRight, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto holder = makeView(CGRectMake(0, 200, 320, 40));
        holder->setSemanticContentAttribute(c.rightToLeft ? UISemanticContentAttribute::ForceRightToLeft
                                                          : UISemanticContentAttribute::ForceLeftToRight);
        window->addSubview(holder);
        container->setHidden(true);
        auto label = UILabel::initWithFrame(CGRectMake(10, 5, 300, 30));
        label->setText(c.text);
        label->setTextAlignment(c.alignment);
        holder->addSubview(label);
        for (double scale : {1.0, 2.0}) {
            CGRect ink = inkIn(*render(scale));
            ASSERT_FALSE(CGRectIsEmpty(ink)) << scale;
            if (c.atTheRight) EXPECT_GT(CGRectGetMinX(ink), 200) << scale;
            else EXPECT_LT(CGRectGetMaxX(ink), 120) << scale;
        }
        // A screen reader finds the characters where they are drawn.
        auto rects = label->accessibilityTextRects(0, c.text.size());
        ASSERT_FALSE(rects.empty());
        EXPECT_EQ(CGRectGetMidX(rects.front()) > 150, c.atTheRight);
        holder->removeFromSuperview();
    }
}

TEST_F(LayoutDirectionTest, TextFieldsStartAtTheRightWithTheClearButtonAtTheLeft)
{
    auto field = UITextField::initWithFrame(CGRectMake(0, 10, 200, 30));
    field->setBorderStyle(UITextBorderStyleRoundedRect);
    field->setClearButtonMode(UITextFieldViewModeAlways);
    field->setText("Buy milk");
    container->addSubview(field);
    CGRect clear = field->clearButtonRectForBounds(field->bounds());
    CGRect text = field->textRectForBounds(field->bounds());
    EXPECT_LT(CGRectGetMaxX(clear), 30);
    EXPECT_GT(CGRectGetMinX(text), CGRectGetMaxX(clear));
    EXPECT_NEAR(CGRectGetMaxX(text), 200 - 8, 3);
    // The text (black) at the right; the caret goes to the end typed at.
    CGRect ink = inkIn(*render());
    CGRect fieldInWindow = field->convertRectToView(field->bounds(), nullptr);
    EXPECT_GT(CGRectGetMinX(ink), CGRectGetMidX(fieldInWindow));
    EXPECT_LT(CGRectGetMaxX(ink), CGRectGetMaxX(fieldInWindow) - 6);
    // A click on the clear button, at the left, clears.
    tap(field->convertPointToView(CGPointMake(CGRectGetMidX(clear), CGRectGetMidY(clear)), nullptr));
    EXPECT_EQ(field->text(), "");
}

TEST_F(LayoutDirectionTest, TextReadRightToLeftKeepsAGapBeforeTheClearButton)
{
    // Left to right, a Hebrew text starts at the right, by the clear button.
    container->setSemanticContentAttribute(UISemanticContentAttribute::ForceLeftToRight);
    for (bool rightToLeft : {false, true}) {
        SCOPED_TRACE(rightToLeft ? "Latin, laid out right to left" : "Hebrew, laid out left to right");
        container->setSemanticContentAttribute(rightToLeft ? UISemanticContentAttribute::ForceRightToLeft
                                                           : UISemanticContentAttribute::ForceLeftToRight);
        auto field = UITextField::initWithFrame(CGRectMake(0, 10, 200, 30));
        field->setBorderStyle(UITextBorderStyleRoundedRect);
        field->setClearButtonMode(UITextFieldViewModeAlways);
        field->setText(rightToLeft ? "Buy milk" : kShalom);
        container->addSubview(field);
        CGRect clear = field->convertRectToView(field->clearButtonRectForBounds(field->bounds()), nullptr);
        for (double scale : {1.0, 2.0}) {
            auto canvas = render(scale);
            CGRect ink = inkIn(*canvas);
            ASSERT_FALSE(CGRectIsEmpty(ink));
            CGFloat gap = rightToLeft ? CGRectGetMinX(ink) - CGRectGetMaxX(clear) : CGRectGetMinX(clear) - CGRectGetMaxX(ink);
            EXPECT_GE(gap, 5) << scale;
        }
        field->removeFromSuperview();
    }
}

TEST_F(LayoutDirectionTest, SegmentsRunFromTheRightAndTheArrowsGoTheWayTheyPoint)
{
    auto control = UISegmentedControl::initWithItems({"One", "Two", "Three"});
    control->setFrame(CGRectMake(0, 10, 180, 44));
    container->addSubview(control);
    EXPECT_EQ(control->rectForSegmentAtIndex(0), CGRectMake(120, 0, 60, 44));
    EXPECT_EQ(control->rectForSegmentAtIndex(2), CGRectMake(0, 0, 60, 44));
    auto segments = control->accessibilityChildren();
    ASSERT_EQ(segments.size(), 3u);
    control->layoutIfNeeded();
    EXPECT_EQ(segments[0]->frame(), control->rectForSegmentAtIndex(0));

    // A click at the right picks the first.
    CGPoint right = control->convertPointToView(CGPointMake(150, 22), nullptr);
    window->sendTouch(UITouchPhaseBegan, right, time);
    window->sendTouch(UITouchPhaseEnded, right, time + 0.05);
    EXPECT_EQ(control->selectedSegmentIndex(), 0);

    ASSERT_TRUE(control->becomeFirstResponder());
    struct Step {
        UIKey::Code code;
        int selected;
    } steps[] = {{UIKey::Left, 1}, {UIKey::Left, 2}, {UIKey::Left, 2}, {UIKey::Right, 1}, {UIKey::Home, 0}, {UIKey::End, 2}};
    for (const auto& step : steps) {
        window->sendKey(key(step.code));
        EXPECT_EQ(control->selectedSegmentIndex(), step.selected) << int(step.code);
    }

    // The selected segment is drawn at its place: the third, at the left, looks as the first
    // selected does left to right, and the first as the third does there.
    auto twin = UISegmentedControl::initWithItems({"One", "Two", "Three"});
    twin->setFrame(CGRectMake(20, 300, 180, 44));
    twin->setSelectedSegmentIndex(0);
    window->addSubview(twin);
    auto canvas = render();
    for (CGFloat x : {8.0f, 172.0f}) {
        CGPoint here = control->convertPointToView(CGPointMake(x, 12), nullptr);
        CGPoint there = twin->convertPointToView(CGPointMake(x, 12), nullptr);
        EXPECT_TRUE(near(pixelAt(*canvas, here.x, here.y), pixelAt(*canvas, there.x, there.y).r,
                         pixelAt(*canvas, there.x, there.y).g, pixelAt(*canvas, there.x, there.y).b, 6))
            << x << ": " << describe(pixelAt(*canvas, here.x, here.y)) << " against "
            << describe(pixelAt(*canvas, there.x, there.y));
    }
    CGPoint selected = control->convertPointToView(CGPointMake(8, 12), nullptr);
    CGPoint unselected = control->convertPointToView(CGPointMake(172, 12), nullptr);
    EXPECT_FALSE(near(pixelAt(*canvas, selected.x, selected.y), pixelAt(*canvas, unselected.x, unselected.y).r,
                      pixelAt(*canvas, unselected.x, unselected.y).g, pixelAt(*canvas, unselected.x, unselected.y).b, 20));
}

class RowsScreen : public UITableViewController, public UITableViewEditingDataSource {
public:
    std::size_t numberOfRowsInSection(UITableView&, std::size_t) override { return 3; }
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView&, const NSIndexPath&) override
    {
        auto cell = UITableViewCell::initWithStyle(UITableViewCellStyleDefault, std::nullopt);
        cell->textLabel()->setText("Row");
        cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
        return cell;
    }
    void commitEditingStyle(UITableView&, UITableViewCellEditingStyle, const NSIndexPath&) override {}
};

TEST_F(LayoutDirectionTest, RowsPutTheirAccessoryAtTheLeftPointingLeftAndSwipeTheOtherWay)
{
    container->setFrame(window->bounds());
    auto screen = UITableViewController::initWithStyle<RowsScreen>(UITableViewStylePlain);
    auto table = screen->tableView();
    table->setFrame(container->bounds());
    container->addSubview(table);
    table->layoutIfNeeded();
    auto cell = table->cellForRowAtIndexPath(NSIndexPath(0, 0));
    ASSERT_TRUE(cell);
    cell->layoutIfNeeded();
    CGRect accessory = cell->accessoryView()->convertRectToView(cell->accessoryView()->bounds(), nullptr);
    CGRect title = cell->textLabel()->convertRectToView(cell->textLabel()->bounds(), nullptr);
    EXPECT_LT(CGRectGetMaxX(accessory), 40);
    EXPECT_GT(CGRectGetMinX(title), CGRectGetMaxX(accessory));

    // The chevron's point, its middle row, is its leftmost ink.
    auto canvas = render(2);
    auto inkRowStart = [&](CGFloat y) {
        for (CGFloat x = CGRectGetMinX(accessory) - 2; x < CGRectGetMaxX(accessory) + 2; x += 0.5f)
            if (int(pixelAt(*canvas, x, y).r) < 200) return x;
        return CGFloat(1000);
    };
    CGFloat middle = inkRowStart(CGRectGetMidY(accessory));
    CGFloat top = inkRowStart(CGRectGetMinY(accessory) + 2);
    ASSERT_LT(middle, 1000);
    EXPECT_LT(middle + 2, top);

    // A touchpad's swipe towards the right (its content moving right) shows Delete, at the left;
    // back the other way puts it away.
    CGPoint row = cell->convertPointToView(CGPointMake(160, 22), nullptr);
    window->sendScroll(row, CGPointMake(-40, 0));
    EXPECT_TRUE(cell->showingDeleteConfirmation());
    window->sendScroll(row, CGPointMake(40, 0));
    EXPECT_FALSE(cell->showingDeleteConfirmation());
}

class ManyRowsScreen : public UITableViewController {
public:
    std::size_t numberOfRowsInSection(UITableView&, std::size_t) override { return 60; }
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView&, const NSIndexPath&) override
    {
        auto cell = UITableViewCell::initWithStyle(UITableViewCellStyleDefault, std::nullopt);
        cell->textLabel()->setText("Row");
        return cell;
    }
};

TEST_F(LayoutDirectionTest, TheScrollbarStandsAtTheLeftAndThePointerFindsItThere)
{
    container->setFrame(window->bounds());
    auto screen = UITableViewController::initWithStyle<ManyRowsScreen>(UITableViewStylePlain);
    auto table = screen->tableView();
    table->setFrame(container->bounds());
    container->addSubview(table);
    window->layoutIfNeeded();
    window->sendPointerMotion(CGPointMake(312, 200));
    EXPECT_FALSE(table->isScrollbarShown()) << "the right edge is the rows' start";
    window->sendPointerMotion(CGPointMake(6, 200));
    ASSERT_TRUE(table->isScrollbarShown());
    CGRect track = table->convertRectToView(table->scrollbarTrackRect(), nullptr);
    CGRect thumb = table->convertRectToView(table->scrollbarThumbRect(), nullptr);
    EXPECT_LT(CGRectGetMaxX(track), 16);
    EXPECT_EQ(CGRectGetMinX(thumb), CGRectGetMinX(track));
    // Drawn there too: the thumb's dark pixels at the left.
    auto canvas = render();
    EXPECT_LT(int(pixelAt(*canvas, CGRectGetMidX(thumb), CGRectGetMidY(thumb)).r), 200);
}

TEST(LayoutDirectionNavigationTest, TheBackButtonStandsAtTheRightAndAltRightGoesBack)
{
    auto log = std::make_shared<CallbackLog>();
    auto navigation = UINavigationController::initWithRootViewController(RecordingViewController::make("First", log));
    HeadlessHarness harness;
    harness.launchWithRootViewController(navigation);
    harness.window()->setSemanticContentAttribute(UISemanticContentAttribute::ForceRightToLeft);
    navigation->pushViewController(RecordingViewController::make("Second", log), false);
    harness.finishAnimations();
    auto back = navigation->navigationBar()->backButtonView();
    ASSERT_TRUE(back);
    CGRect frame = HeadlessHarness::frameInWindow(back);
    EXPECT_GT(CGRectGetMinX(frame), 160);
    EXPECT_NEAR(CGRectGetMaxX(frame), 320, 12);
    // Its point is at the right: the bar's colour shows at its top right corner, not at its left.
    Canvas canvas(harness.window()->bounds().size, 2);
    harness.window()->renderInto(canvas);
    PixelRGBA barAtTip = pixelAt(canvas, CGRectGetMaxX(frame) - 1.5f, CGRectGetMinY(frame) + 2);
    PixelRGBA buttonAtLeft = pixelAt(canvas, CGRectGetMinX(frame) + 2.5f, CGRectGetMinY(frame) + 4);
    EXPECT_GT(std::abs(int(barAtTip.r) - int(buttonAtLeft.r)) + std::abs(int(barAtTip.b) - int(buttonAtLeft.b)), 8)
        << describe(barAtTip) << " " << describe(buttonAtLeft);

    UIKey alt;
    alt.code = UIKey::Left;
    alt.alt = true;
    harness.pressKey(alt);
    harness.finishAnimations();
    EXPECT_EQ(navigation->viewControllers().size(), 2u) << "Alt+Left points away from the back button";
    alt.code = UIKey::Right;
    harness.pressKey(alt);
    harness.finishAnimations();
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

}  // namespace
