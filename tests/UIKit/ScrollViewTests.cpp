// Scroll views on the harness's manual clock: the exact offset and its rebased bounds, range and
// insets, programmatic scrolls; dragging (claimed from rows past the slop, rubber band, spring
// back, inertia, a press that stops coasting), the wheel's glides, the touchpad's deltas, keys,
// the indicators, and that a settled scroll asks for no more frames.

#include "HeadlessHarness.h"
#include "UIAnimationClock.h"
#include "UIApplication.h"
#include "UIButton.h"
#include "UITextField.h"
#include "UIScreen.h"
#include "UIScrollView.h"
#include "UIViewController.h"
#include "UIWindow.h"
#include "ViewTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using mirelda::test::makeView;
using mirelda::test::RecordingView;
using Strings = std::vector<std::string>;

namespace {
constexpr double kFrame = 1.0 / 60;

// Counts the hook calls a table would lay out its rows in.
class ObservedScrollView : public UIScrollView {
public:
    int didScroll = 0;
    int originChanges = 0;
    std::vector<double> offsets;
    void scrollViewDidScroll() override
    {
        ++didScroll;
        offsets.push_back(exactContentOffset().y);
    }
    void contentOriginDidChange() override
    {
        ++originChanges;
        UIScrollView::contentOriginDidChange();
    }
};

class FocusableView : public UIView {
public:
    bool canBecomeFirstResponder() const override { return true; }
};

// The rubber band's displacement for x points pulled past an edge of a view d points long.
double band(double x, double d) { return (1 - 1 / (x * 0.55 / d + 1)) * d; }
}  // namespace

// A 320 x 400 scroll view (window y 40 to 440) over 2000 points of content.
class ScrollViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto root = std::make_shared<UIViewController>();
        harness.launchWithRootViewController(root);
        container = makeView<RecordingView>(CGRectMake(0, 0, 320, 480));
        container->handlesTouches = false;
        root->view()->addSubview(container);
        scroller = makeView<ObservedScrollView>(CGRectMake(0, 40, 320, 400));
        scroller->setBackgroundColor(UIColor::whiteColor());
        scroller->setContentSize(CGSizeMake(320, 2000));
        container->addSubview(scroller);
    }

    double y() const { return scroller->exactContentOffset().y; }
    // Lets frames run until nothing moves (bounded), returning the offsets seen on the way.
    void settle(double seconds = 3) { harness.advance(seconds); }
    // Drags on the scroll view at a steady speed, then releases at once (a flick) or after a rest.
    void flick(CGFloat fromY, CGFloat step, int frames, double restBeforeRelease = 0)
    {
        harness.touchDown(CGPointMake(160, fromY));
        CGFloat at = fromY;
        for (int i = 0; i < frames; ++i) harness.touchMove(CGPointMake(160, at += step));
        harness.touchUp(CGPointMake(160, at), restBeforeRelease);
    }

    HeadlessHarness harness;
    std::shared_ptr<RecordingView> container;
    std::shared_ptr<ObservedScrollView> scroller;
};

// ---- geometry -----------------------------------------------------------------------------------

TEST_F(ScrollViewTest, TheOffsetIsTheBoundsOriginAndTheRangeFollowsSizeAndInsets)
{
    EXPECT_TRUE(scroller->clipsToBounds());
    scroller->setContentOffset(CGPointMake(0, 300));
    EXPECT_EQ(scroller->bounds().origin, CGPointMake(0, 300));
    EXPECT_EQ(scroller->didScroll, 1);
    scroller->setContentOffset(CGPointMake(0, 300));
    EXPECT_EQ(scroller->didScroll, 1) << "no change, no call";

    // Moving the bounds is scrolling too.
    scroller->setBounds(CGRectMake(0, 120, 320, 400));
    EXPECT_EQ(scroller->exactContentOffset(), (UIScrollOffset{0, 120}));

    scroller->setContentInset(UIEdgeInsetsMake(20, 0, 30, 0));
    EXPECT_EQ(scroller->minimumContentOffset(), (UIScrollOffset{0, -20}));
    EXPECT_EQ(scroller->maximumContentOffset(), (UIScrollOffset{0, 2000 + 30 - 400}));

    // Content shorter than the view: the range is the top alone, and an offset beyond it is
    // pulled back once nothing scrolls.
    scroller->setContentOffset(CGPointMake(0, 1500));
    scroller->setContentSize(CGSizeMake(320, 100));
    EXPECT_EQ(scroller->maximumContentOffset(), (UIScrollOffset{0, -20}));
    EXPECT_EQ(scroller->exactContentOffset(), (UIScrollOffset{0, -20}));

    // Numbers that are not numbers change nothing.
    scroller->setContentOffset(CGPointMake(0, NAN));
    scroller->setContentSize(CGSizeMake(INFINITY, 100));
    EXPECT_EQ(scroller->exactContentOffset(), (UIScrollOffset{0, -20}));
    EXPECT_EQ(scroller->contentSize(), CGSizeMake(320, 100));
}

TEST_F(ScrollViewTest, ContentPlacedOnceStaysInPlaceWhenTheBaseMoves)
{
    scroller->setContentSize(CGSizeMake(320, 20000));
    auto row = makeView(CGRectMake(0, 9100, 320, 44));
    scroller->addSubview(row);
    harness.scrollPrecisely(CGPointMake(160, 200), CGPointMake(0, 1));  // the indicators are made
    for (double to : {3000.0, 6000.0, 9000.0}) scroller->setExactContentOffset(UIScrollOffset{0, to});
    ASSERT_GT(scroller->originChanges, 0);
    EXPECT_EQ(HeadlessHarness::frameInWindow(row).origin.y, 40 + 100);
    scroller->setExactContentOffset(UIScrollOffset{0, 0});
    EXPECT_EQ(HeadlessHarness::frameInWindow(row).origin.y, 40 + 9100);
    scroller->addSubview(makeView(CGRectMake(0, 0, 10, 10)));
    auto& views = scroller->subviews();
    ASSERT_GE(views.size(), 3u);
    EXPECT_EQ(views.back(), scroller->verticalScrollIndicator()) << "the indicators stay in front";
    EXPECT_EQ(views[views.size() - 2], scroller->horizontalScrollIndicator());
}

namespace {
// Places one row at an exact content y, as a table places its rows, relative to the base.
class ExactRowScrollView : public UIScrollView {
public:
    double rowY = 0;
    std::shared_ptr<UIView> row;
    void place() { row->setFrame(CGRectMake(0, static_cast<CGFloat>(rowY - contentOriginY()), 320, 44)); }
    void contentOriginDidChange() override { place(); }
};
}  // namespace

TEST_F(ScrollViewTest, FarOffsetsAreExactAndFramesStaySmall)
{
    constexpr double far = 100000 * 44.0;  // 4,400,000: a float steps by half a point there
    auto list = makeView<ExactRowScrollView>(CGRectMake(0, 40, 320, 400));
    list->setExactContentSize(320, far + 10000);
    list->row = makeView(CGRectMake(0, 0, 320, 44));
    list->rowY = far + 200.25;
    list->addSubview(list->row);
    container->addSubview(list);

    // Steps of 37.125 points from below the row to past it, across several moves of the base:
    // the row is where its exact position says at every step (less the offset on the screen's
    // whole pixels, where drawing puts it), so nothing jumps or drifts.
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        UIScreen::mainScreen().setScale(scale);
        double offset = far - 9000;
        list->setExactContentOffset(UIScrollOffset{0, offset});
        list->place();
        for (int i = 0; i < 260; ++i) {
            offset += 37.125;
            list->setExactContentOffset(UIScrollOffset{0, offset});
            ASSERT_EQ(list->exactContentOffset().y, offset);
            CGFloat shown = HeadlessHarness::frameInWindow(list->row).origin.y;
            ASSERT_NEAR(shown, 40 + (list->rowY - std::floor(offset * scale + 0.5) / scale), 1e-3) << "at step " << i;
            ASSERT_LT(std::fabs(list->row->frame().origin.y), 10000.0f);
            ASSERT_LE(std::fabs(list->bounds().origin.y), 4096.0f);
        }
    }
    UIScreen::mainScreen().setScale(1);

    // The user's scrolling is exact there too: a drag of 100 points and a wheel notch.
    list->setExactContentOffset(UIScrollOffset{0, far});
    harness.touchDown(CGPointMake(160, 300));
    harness.touchMove(CGPointMake(160, 290));
    harness.touchMove(CGPointMake(160, 190));
    harness.touchUp(CGPointMake(160, 190), 0.3);
    EXPECT_EQ(list->exactContentOffset().y, far + 100);
    harness.scroll(CGPointMake(160, 200), CGPointMake(0, 40));
    settle();
    EXPECT_EQ(list->exactContentOffset().y, far + 140);
}

TEST_F(ScrollViewTest, AnimatedScrollsGlideToTheTargetAndReportEveryStep)
{
    scroller->setContentOffset(CGPointMake(0, 600), true);
    EXPECT_EQ(y(), 0) << "nothing moves before the first frame";
    harness.advance(0.1);
    EXPECT_GT(y(), 0);
    EXPECT_LT(y(), 600);
    harness.advance(0.3);
    EXPECT_EQ(y(), 600);
    EXPECT_GE(scroller->didScroll, 5);

    // A new target mid-way takes over from where the content is.
    scroller->setContentOffset(CGPointMake(0, 0), true);
    harness.advance(0.1);
    scroller->setContentOffset(CGPointMake(0, 900), true);
    harness.advance(0.4);
    EXPECT_EQ(y(), 900);

    // A press stops it where it is, and a wheel notch takes over from there.
    scroller->setContentOffset(CGPointMake(0, 0), true);
    harness.advance(0.1);
    harness.touchDown(CGPointMake(160, 200));
    double pressedAt = y();
    harness.advance(0.3);
    EXPECT_EQ(y(), pressedAt);
    harness.touchUp(CGPointMake(160, 200));
    scroller->setContentOffset(CGPointMake(0, 0), true);
    harness.advance(0.1);
    double notchedAt = y();
    harness.scroll(CGPointMake(160, 200), CGPointMake(0, 40));
    harness.advance(0.4);
    EXPECT_EQ(y(), notchedAt + 40);

    // It is a view animation: finishing the animations ends it on its target.
    scroller->setContentOffset(CGPointMake(0, 500), true);
    harness.finishAnimations();
    EXPECT_EQ(y(), 500);
}

TEST_F(ScrollViewTest, ScrollRectToVisibleMovesAsLittleAsNeeded)
{
    struct Case {
        double startY;
        CGRect rect;
        double expectedY;
    } cases[] = {
        {0, CGRectMake(0, 100, 320, 44), 0},      // already visible
        {0, CGRectMake(0, 500, 320, 44), 144},    // below: its bottom at the bottom edge
        {800, CGRectMake(0, 300, 320, 44), 300},  // above: its top at the top edge
        {0, CGRectMake(0, 1990, 320, 44), 1600},  // past the end: the range's end
        {0, CGRectMake(0, 700, 320, 900), 700},   // taller than the view: its top
    };
    for (const auto& c : cases) {
        scroller->setExactContentOffset(UIScrollOffset{0, c.startY});
        scroller->scrollRectToVisible(c.rect, false);
        EXPECT_EQ(y(), c.expectedY) << "rect at " << c.rect.origin.y;
    }
}

// ---- dragging -----------------------------------------------------------------------------------

TEST_F(ScrollViewTest, ADragMovesTheContentOneToOneOnceItPassesTheSlop)
{
    harness.touchDown(CGPointMake(160, 300));
    EXPECT_TRUE(scroller->isTracking());
    harness.touchMove(CGPointMake(160, 295));
    EXPECT_FALSE(scroller->isDragging()) << "within the slop";
    EXPECT_EQ(y(), 0);
    harness.touchMove(CGPointMake(160, 280));
    EXPECT_TRUE(scroller->isDragging());
    EXPECT_EQ(y(), 0) << "the drag takes hold where it passed the slop: no jump";
    for (CGFloat to : {230.0f, 180.0f, 130.0f}) {
        harness.touchMove(CGPointMake(160, to));
        EXPECT_EQ(y(), 280 - to);
    }
    harness.touchMove(CGPointMake(160, 160));
    EXPECT_EQ(y(), 120) << "back down too";
    // Released after a rest: no speed left, so it stays.
    harness.touchUp(CGPointMake(160, 160), 0.3);
    EXPECT_FALSE(scroller->isDragging());
    EXPECT_FALSE(scroller->isDecelerating());
    settle(1);
    EXPECT_EQ(y(), 120);
}

TEST_F(ScrollViewTest, ADragThatStartsOnARowCancelsItsPressPastTheSlopOnly)
{
    auto row = makeView(CGRectMake(0, 100, 320, 44));
    scroller->addSubview(row);
    CGPoint onRow = CGPointMake(160, 40 + 120);

    // A tap, and a press that wobbles within the slop, stay the row's.
    harness.tapAt(onRow);
    harness.touchDown(onRow);
    harness.touchMove(CGPointMake(163, 165));
    harness.touchUp(CGPointMake(163, 165));
    EXPECT_EQ(row->log, (Strings{"began", "ended", "began", "moved", "ended"}));
    EXPECT_EQ(y(), 0);

    // Past the slop vertically: the scroll view takes the touch, the row is told it was cancelled.
    row->log.clear();
    harness.touchDown(onRow);
    harness.touchMove(CGPointMake(160, 150));
    harness.touchMove(CGPointMake(160, 100));
    harness.touchMove(CGPointMake(160, 60));
    harness.touchUp(CGPointMake(160, 60), 0.3);
    EXPECT_EQ(row->log, (Strings{"began", "cancelled"}));
    EXPECT_EQ(y(), 90) << "from where the drag took hold (150) to the release (60)";

    // Sideways in a list that does not scroll sideways: the row keeps it.
    scroller->setExactContentOffset(UIScrollOffset{0, 0});
    row->log.clear();
    harness.touchDown(onRow);
    harness.touchMove(CGPointMake(220, 120 + 40));
    harness.touchUp(CGPointMake(260, 120 + 40));
    EXPECT_EQ(row->log, (Strings{"began", "moved", "ended"}));

    // A button's press: highlighted until the drag takes the touch, and never sends its action.
    auto button = UIButton::buttonWithType(UIButtonTypeRoundedRect);
    button->setFrame(CGRectMake(20, 200, 200, 44));
    scroller->addSubview(button);
    int taps = 0, cancels = 0;
    button->addHandler([&](UIControl&) { ++taps; }, UIControlEventTouchUpInside);
    button->addHandler([&](UIControl&) { ++cancels; }, UIControlEventTouchCancel);
    harness.touchDown(CGPointMake(100, 40 + 220));
    EXPECT_TRUE(button->isHighlighted());
    harness.touchMove(CGPointMake(100, 40 + 214));
    EXPECT_TRUE(button->isHighlighted()) << "within the slop";
    harness.touchMove(CGPointMake(100, 40 + 180));
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_EQ(cancels, 1);
    harness.touchMove(CGPointMake(100, 40 + 210));
    harness.touchUp(CGPointMake(100, 40 + 220), 0.3);
    EXPECT_EQ(taps, 0) << "released over the button, but the press was the scroll view's";
    EXPECT_EQ(y(), -band(40, 400)) << "pulled down past the top, before it springs back";
}

TEST_F(ScrollViewTest, PastAnEdgeTheContentFollowsByTheRubberBandAndSpringsBack)
{
    struct Case {
        double startY;
        CGFloat pull;  // points the pointer moves past the edge (down at the top, up at the end)
    } cases[] = {{0, 100}, {0, 300}, {1600, 100}, {1600, 250}};
    for (const auto& c : cases) {
        scroller->setExactContentOffset(UIScrollOffset{0, c.startY});
        bool top = c.startY == 0;
        CGFloat dir = top ? 1 : -1;
        harness.touchDown(CGPointMake(160, 200));
        harness.touchMove(CGPointMake(160, 200 + dir * 10));  // the drag takes hold here
        harness.touchMove(CGPointMake(160, 200 + dir * (10 + c.pull)));
        double expected = top ? -band(c.pull, 400) : 1600 + band(c.pull, 400);
        EXPECT_NEAR(y(), expected, 1e-9) << "pull " << c.pull << " from " << c.startY;

        // Let go after a rest: it springs back to the edge without overshooting, and settles on it.
        harness.touchUp(CGPointMake(160, 200 + dir * (10 + c.pull)), 0.2);
        EXPECT_TRUE(scroller->isDecelerating());
        scroller->offsets.clear();
        settle(1.5);
        EXPECT_EQ(y(), c.startY);
        EXPECT_FALSE(scroller->isDecelerating());
        for (double seen : scroller->offsets) EXPECT_TRUE(top ? seen <= 0 : seen >= 1600) << seen;
    }

    // Without bouncing the edge is a wall.
    scroller->setBounces(false);
    scroller->setExactContentOffset(UIScrollOffset{0, 0});
    flick(200, 20, 10, 0.2);
    EXPECT_EQ(y(), 0);
}

TEST_F(ScrollViewTest, AfterAFlickTheContentCoastsAboutHalfItsSpeedInPoints)
{
    scroller->setContentSize(CGSizeMake(320, 5000));
    struct Case {
        CGFloat stepPerFrame;  // the pointer's speed is 60 times this, in points a second
    } cases[] = {{-10}, {-25}};
    for (const auto& c : cases) {
        scroller->setExactContentOffset(UIScrollOffset{0, 200});
        flick(400, c.stepPerFrame, 12);
        double released = y();
        EXPECT_TRUE(scroller->isDecelerating());
        settle(8);
        EXPECT_FALSE(scroller->isDecelerating());
        double speed = -c.stepPerFrame * 60;
        EXPECT_NEAR(y() - released, speed / 2, speed / 2 * 0.03) << "at " << speed << " points a second";
    }
}

TEST_F(ScrollViewTest, CoastingIntoAnEdgeBouncesAndSettlesOnIt)
{
    scroller->setExactContentOffset(UIScrollOffset{0, 150});
    flick(200, 20, 10);  // downward: the content heads for the top
    scroller->offsets.clear();
    settle(3);
    EXPECT_EQ(y(), 0);
    double lowest = *std::min_element(scroller->offsets.begin(), scroller->offsets.end());
    EXPECT_LT(lowest, -5) << "it went past the edge";
    EXPECT_GT(lowest, -400 * 0.5) << "but not far";
}

TEST_F(ScrollViewTest, APressStopsCoastingAtOnceAndNoTapReachesTheRow)
{
    auto row = makeView(CGRectMake(0, 0, 320, 2000));
    scroller->addSubview(row);
    flick(400, -20, 10);
    row->log.clear();
    harness.advance(0.1);
    ASSERT_TRUE(scroller->isDecelerating());
    double stoppedAt = y();

    harness.touchDown(CGPointMake(160, 200));
    EXPECT_FALSE(scroller->isDecelerating());
    harness.advance(0.5);
    EXPECT_EQ(y(), stoppedAt) << "stopped where it was pressed";
    harness.touchUp(CGPointMake(160, 200));
    settle(1);
    EXPECT_EQ(y(), stoppedAt);
    EXPECT_TRUE(row->log.empty()) << "the press was the scroll view's";

    // The next press, on still content, is the row's again.
    harness.tapAt(CGPointMake(160, 200));
    EXPECT_EQ(row->log, (Strings{"began", "ended"}));
}

// ---- wheel and touchpad -------------------------------------------------------------------------

TEST_F(ScrollViewTest, WheelNotchesGlideStackAndSettleOnTheirSum)
{
    CGPoint at = CGPointMake(160, 200);
    harness.scroll(at, CGPointMake(0, 40));
    EXPECT_EQ(y(), 0) << "a notch glides, from the next frame";
    harness.advance(0.05);
    double part = y();
    EXPECT_GT(part, 0);
    EXPECT_LT(part, 40);
    harness.scroll(at, CGPointMake(0, 40));
    harness.advance(0.05);
    harness.scroll(at, CGPointMake(0, 40));
    harness.advance(0.1);
    EXPECT_LT(y(), 120);
    settle(0.3);
    EXPECT_EQ(y(), 120);

    // Notches stop at the ends, without a bounce.
    scroller->setExactContentOffset(UIScrollOffset{0, 1590});
    harness.scroll(at, CGPointMake(0, 40));
    harness.scroll(at, CGPointMake(0, 40));
    scroller->offsets.clear();
    settle(0.5);
    EXPECT_EQ(y(), 1600);
    for (double seen : scroller->offsets) EXPECT_LE(seen, 1600);
}

TEST_F(ScrollViewTest, TouchpadDeltasMoveOneToOneAndSpringBackShortlyAfterTheLast)
{
    CGPoint at = CGPointMake(160, 200);
    for (int i = 0; i < 10; ++i) harness.scrollPrecisely(at, CGPointMake(0, 3.25));
    EXPECT_EQ(y(), 32.5) << "at once, without frames";
    harness.scrollPrecisely(at, CGPointMake(0, -32.5));
    EXPECT_EQ(y(), 0);

    // Past the top by the rubber band, one delta on top of the other.
    harness.scrollPrecisely(at, CGPointMake(0, -30));
    EXPECT_NEAR(y(), -band(30, 400), 1e-9);
    harness.scrollPrecisely(at, CGPointMake(0, -30));
    EXPECT_NEAR(y(), -band(60, 400), 1e-6);
    harness.advance(0.05);
    EXPECT_NEAR(y(), -band(60, 400), 1e-6) << "the fingers may still be down";
    harness.advance(1.0);
    EXPECT_EQ(y(), 0);
    EXPECT_FALSE(scroller->isDecelerating()) << "a touchpad does not coast";
}

TEST_F(ScrollViewTest, HorizontalDeltasScrollOnlyContentThatIsWider)
{
    CGPoint at = CGPointMake(160, 200);
    harness.scrollPrecisely(at, CGPointMake(30, 2));
    EXPECT_EQ(scroller->exactContentOffset(), (UIScrollOffset{0, 0}));
    EXPECT_EQ(container->log, (Strings{"scroll 2"})) << "on up the responder chain, whole";

    scroller->setContentSize(CGSizeMake(1000, 2000));
    harness.scrollPrecisely(at, CGPointMake(30, 2));
    EXPECT_EQ(scroller->exactContentOffset(), (UIScrollOffset{30, 2}));
    EXPECT_EQ(container->log.size(), 1u);

    // A view that cannot scroll, or is told not to, passes every delta on.
    scroller->setScrollEnabled(false);
    harness.scroll(at, CGPointMake(0, 40));
    EXPECT_EQ(container->log.size(), 2u);
}

// ---- keys ---------------------------------------------------------------------------------------

TEST_F(ScrollViewTest, KeysScrollWhenTheScrollViewOrASubviewHasTheFocus)
{
    auto field = makeView<FocusableView>(CGRectMake(10, 10, 100, 30));
    scroller->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    auto press = [&](UIKey::Code code, bool shift = false) {
        UIKey k;
        k.code = code;
        k.shift = shift;
        harness.pressKey(k);
    };
    struct Case {
        UIKey::Code code;
        bool shift;
        double from;
        double to;
    } cases[] = {
        {UIKey::Down, false, 0, 40},        {UIKey::Up, false, 100, 60},         {UIKey::Up, false, 0, 0},
        {UIKey::PageDown, false, 0, 360},   {UIKey::PageUp, false, 1000, 640},   {UIKey::Space, false, 0, 360},
        {UIKey::Space, true, 1000, 640},    {UIKey::End, false, 10, 1600},       {UIKey::Home, false, 900, 0},
        {UIKey::PageDown, false, 1500, 1600},
    };
    for (const auto& c : cases) {
        scroller->setExactContentOffset(UIScrollOffset{0, c.from});
        press(c.code, c.shift);
        settle(0.4);
        EXPECT_EQ(y(), c.to) << "key " << int(c.code) << (c.shift ? " with shift" : "") << " from " << c.from;
    }

    // Repeats stack like notches; keys with Control are someone else's.
    scroller->setExactContentOffset(UIScrollOffset{0, 0});
    for (int i = 0; i < 3; ++i) {
        press(UIKey::Down);
        harness.advance(0.03);
    }
    settle(0.4);
    EXPECT_EQ(y(), 120);
    UIKey control;
    control.code = UIKey::Down;
    control.control = true;
    harness.pressKey(control);
    settle(0.4);
    EXPECT_EQ(y(), 120);

    // A text field being edited keeps its own keys (Space types, Up and Down move the caret);
    // the page keys still scroll.
    auto textField = UITextField::initWithFrame(CGRectMake(10, 200, 200, 30));
    scroller->addSubview(textField);
    ASSERT_TRUE(textField->becomeFirstResponder());
    ASSERT_TRUE(textField->isEditing());
    for (auto code : {UIKey::Space, UIKey::Down, UIKey::Up, UIKey::End}) press(code);
    settle(0.4);
    EXPECT_EQ(y(), 120);
    press(UIKey::PageDown);
    settle(0.4);
    EXPECT_EQ(y(), 480);
}

// ---- indicators, frames and redrawing ------------------------------------------------------------

TEST_F(ScrollViewTest, IndicatorsShowWhileScrollingShrinkInTheBandAndFadeAfter)
{
    scroller->setContentOffset(CGPointMake(0, 100));
    EXPECT_FALSE(scroller->verticalScrollIndicator()) << "code that scrolls does not show them";

    harness.scroll(CGPointMake(160, 200), CGPointMake(0, 40));
    auto bar = scroller->verticalScrollIndicator();
    ASSERT_TRUE(bar);
    harness.advance(0.3);
    EXPECT_EQ(bar->alpha(), 1);
    // A thin bar at the right, its length the visible share of the track, its place the offset's.
    CGRect f = bar->frame();
    EXPECT_EQ(f.origin.x + f.size.width, 320 - 2);
    EXPECT_LE(f.size.width, 4);
    double track = 400 - 4 - 3;
    EXPECT_NEAR(f.size.height, track * 400 / 2000, 0.01);
    EXPECT_NEAR(f.origin.y - scroller->bounds().origin.y, 2 + (140.0 / 1600) * (track - f.size.height), 0.01);
    auto canvas = harness.render();
    PixelRGBA pixel = canvas->pixel(int(CGRectGetMidX(f)), int(40 + CGRectGetMidY(f) - scroller->bounds().origin.y));
    EXPECT_LT(pixel.r, 180) << "a dark bar over the white content";

    // Still shown for a moment after scrolling stops (the glide ended at 0.18 s), then faded out.
    harness.advance(0.3);
    EXPECT_EQ(bar->alpha(), 1);
    harness.advance(0.5);
    EXPECT_EQ(bar->alpha(), 0);

    // Pulled past the top, the bar is shorter by the overscroll.
    scroller->setExactContentOffset(UIScrollOffset{0, 0});
    harness.touchDown(CGPointMake(160, 200));
    harness.touchMove(CGPointMake(160, 210));
    harness.touchMove(CGPointMake(160, 310));
    EXPECT_EQ(bar->alpha(), 1);
    EXPECT_NEAR(bar->frame().size.height, track * 400 / 2000 - band(100, 400), 0.01);
    harness.touchUp(CGPointMake(160, 310), 0.1);

    // Content that fits shows no bar.
    settle(2);
    scroller->setContentSize(CGSizeMake(320, 300));
    scroller->setAlwaysBounceVertical(true);
    harness.scrollPrecisely(CGPointMake(160, 200), CGPointMake(0, 10));
    EXPECT_EQ(bar->alpha(), 0);
}

TEST_F(ScrollViewTest, AScrollRedrawsOnlyTheScrollViewAndASettledOneAsksForNoFrames)
{
    harness.render();
    auto window = harness.window();
    ASSERT_FALSE(window->needsDisplay());
    harness.scroll(CGPointMake(160, 200), CGPointMake(0, 40));
    harness.advance(kFrame);
    CGRect drawn = harness.drawnByLastAdvance();
    ASSERT_FALSE(CGRectIsEmpty(drawn));
    EXPECT_TRUE(CGRectContainsRect(CGRectMake(0, 40, 320, 400), drawn)) << "drawn " << drawn.origin.y << " +" << drawn.size.height;

    // A flick, its coasting, and the indicators' fade: then nothing is due, and the loop sleeps.
    flick(400, -20, 10);
    for (int i = 0; i < 600 && scroller->isDecelerating(); ++i) harness.advance(kFrame);
    ASSERT_FALSE(scroller->isDecelerating());
    // Waiting to fade the indicators is a timer, not frames.
    auto wake = harness.application()->frameLoop().nextWakeTime();
    ASSERT_TRUE(wake.has_value());
    EXPECT_GT(*wake, UIAnimationClock::now() + 0.3);
    harness.advance(1);
    EXPECT_FALSE(harness.application()->frameLoop().nextWakeTime().has_value());
    harness.render();
    harness.advance(1);
    EXPECT_FALSE(window->needsDisplay()) << "a settled scroll stops redrawing";
}
