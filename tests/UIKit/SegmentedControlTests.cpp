// The segmented control: segments and the selection kept across edits, value-changed events only
// for the user's choice (click or keys, never code), the hit area of each segment, its look in
// both styles, and its place as a navigation bar's title view and in interface files.

#include "ViewTestSupport.h"

#include "HeadlessHarness.h"
#include "NSClassRegistry.h"
#include "NSPropertyListSerialization.h"
#include "TestSupport.h"
#include "UINavigationBar.h"
#include "UINavigationController.h"
#include "UINavigationItem.h"
#include "UINib.h"
#include "UISegmentedControl.h"
#include "UIViewController.h"

#include <gtest/gtest.h>

using namespace mirelda::test;

namespace {

// Drives a segmented control through its public calls, simulated touches and keys, a rendered
// canvas, a navigation bar and interface files. The window fixture puts a two-segment control at a
// known frame and logs the selection reported by each value-changed event, so the tests can check
// both how many events came and in what order. Window points used for presses are therefore the
// control's own points shifted by its frame origin. The tests outside the fixture build their own
// screen or window, because there the bar or the file decides how the control is placed or set up.
class SegmentedControlTest : public WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        control = UISegmentedControl::initWithItems({"Date", "Priority"});
        // The control covers x 60 to 260 and y 100 to 144 in the window. With two segments the
        // boundary falls at window x 160, and the press points in the tests below are derived from
        // that.
        control->setFrame(CGRectMake(60, 100, 200, 44));
        control->addHandler([this](UIControl& sender) {
            // The selection is read while the event is being delivered, so an event sent before
            // the selection was updated would log the old index. The cast holds because this
            // handler is added to this control alone.
            events.push_back(static_cast<UISegmentedControl&>(sender).selectedSegmentIndex());
        }, UIControlEventValueChanged);
        window->addSubview(control);
    }

    // Press at one point of the window, move to another and release there.
    void press(CGPoint down, CGPoint up)
    {
        window->sendTouch(UITouchPhaseBegan, down, time);
        // A move is sent only when the points differ, so press(p, p) is a plain click and press(p,
        // q) is a drag released at q.
        if (!CGPointEqualToPoint(down, up)) window->sendTouch(UITouchPhaseMoved, up, time + 0.02);
        window->sendTouch(UITouchPhaseEnded, up, time + 0.05);
        // The shared clock moves on a second per press, which keeps successive presses well apart
        // in time.
        time += 1;
    }

    std::shared_ptr<UISegmentedControl> control;
    std::vector<int> events;  // the selection each value-changed event reported
};

TEST_F(SegmentedControlTest, EditsKeepTheSelectionOnItsSegment)
{
    // One row is a starting control, one edit, and the titles and selection expected afterwards.
    // The selection has to stay with the segment, not with the number.
    struct Case {
        std::string name;
        std::vector<std::string> titles;
        int selected;
        std::function<void(UISegmentedControl&)> edit;
        std::vector<std::string> titlesAfter;
        int selectedAfter;
    };
    // In the first row B is selected at index 1; inserting X at 0 moves B to 2, so 2 is expected.
    // Removing A from A, B, C with C selected at 2 gives 1 for the same reason. Only removing the
    // selected segment itself, removing all of them or asking for none leaves no selection.
    const std::vector<Case> cases{
        {"insert before the selection", {"A", "B"}, 1, [](auto& c) { c.insertSegmentWithTitle("X", 0); }, {"X", "A", "B"}, 2},
        {"insert after it", {"A", "B"}, 0, [](auto& c) { c.insertSegmentWithTitle("X", 1); }, {"A", "X", "B"}, 0},
        {"insert past the end appends", {"A"}, 0, [](auto& c) { c.insertSegmentWithTitle("X", 9); }, {"A", "X"}, 0},
        {"remove before it", {"A", "B", "C"}, 2, [](auto& c) { c.removeSegmentAtIndex(0); }, {"B", "C"}, 1},
        {"remove the selected one", {"A", "B"}, 1, [](auto& c) { c.removeSegmentAtIndex(1); }, {"A"},
         UISegmentedControlNoSegment},
        {"remove out of range: nothing", {"A", "B"}, 1, [](auto& c) { c.removeSegmentAtIndex(2); }, {"A", "B"}, 1},
        {"retitle", {"A", "B"}, 0, [](auto& c) { c.setTitle("Z", 1); }, {"A", "Z"}, 0},
        {"retitle out of range: nothing", {"A"}, 0, [](auto& c) { c.setTitle("Z", -1); }, {"A"}, 0},
        {"select out of range: kept", {"A", "B"}, 1, [](auto& c) { c.setSelectedSegmentIndex(2); }, {"A", "B"}, 1},
        {"select none", {"A", "B"}, 1, [](auto& c) { c.setSelectedSegmentIndex(UISegmentedControlNoSegment); }, {"A", "B"},
         UISegmentedControlNoSegment},
        {"remove all", {"A", "B"}, 0, [](auto& c) { c.removeAllSegments(); }, {}, UISegmentedControlNoSegment},
    };
    for (const auto& c : cases) {
        // Each row gets a new control, so no edit can affect the next row.
        auto segmented = UISegmentedControl::initWithItems(c.titles);
        EXPECT_EQ(segmented->selectedSegmentIndex(), UISegmentedControlNoSegment) << "nothing selected at first";
        segmented->setSelectedSegmentIndex(c.selected);
        c.edit(*segmented);
        std::vector<std::string> titles;
        // Every index below the count must have a title, so the result is dereferenced without a
        // check.
        for (int i = 0; i < segmented->numberOfSegments(); ++i) titles.push_back(*segmented->titleForSegmentAtIndex(i));
        EXPECT_EQ(titles, c.titlesAfter) << c.name;
        EXPECT_EQ(segmented->selectedSegmentIndex(), c.selectedAfter) << c.name;
        // The index just past the last segment gives no title. After removing all segments that is
        // index 0 of an empty control.
        EXPECT_FALSE(segmented->titleForSegmentAtIndex(segmented->numberOfSegments())) << c.name;
    }
}

TEST_F(SegmentedControlTest, EachSegmentTakesAnEqualShareOfTheWidth)
{
    control->insertSegmentWithTitle("Third", 2);  // 200 points in three
    // A third of 200 is 66.67, so the inner edges at 66.67 and 133.33 land on whole points 67 and
    // 133. The widths become 67, 66 and 67, which still add up to 200 with no gap or overlap.
    EXPECT_EQ(control->rectForSegmentAtIndex(0), CGRectMake(0, 0, 67, 44));
    EXPECT_EQ(control->rectForSegmentAtIndex(1), CGRectMake(67, 0, 66, 44));
    EXPECT_EQ(control->rectForSegmentAtIndex(2), CGRectMake(133, 0, 67, 44));
    // These points are in the control's own coordinates. A left or top edge belongs to the segment
    // and a right or bottom edge does not: x 67 is already segment 1, while x 200 and y 44 are
    // outside.
    const std::vector<std::pair<CGPoint, int>> points{
        {{0, 22}, 0},   {{66.5f, 22}, 0}, {{67, 0}, 1},   {{132.9f, 43.9f}, 1}, {{133.5f, 22}, 2},
        {{199.9f, 22}, 2}, {{200, 22}, UISegmentedControlNoSegment}, {{-1, 22}, UISegmentedControlNoSegment},
        {{100, 44}, UISegmentedControlNoSegment},
    };
    for (const auto& [point, segment] : points)
        EXPECT_EQ(control->segmentAtPoint(point), segment) << point.x << ", " << point.y;
    // The hit areas in the window are the same, offset by the frame.
    press(CGPointMake(60 + 150, 120), CGPointMake(60 + 150, 120));
    // The press at window (210, 120) is (150, 20) in the control, beyond the edge at 133, so it
    // picks the third segment.
    EXPECT_EQ(control->selectedSegmentIndex(), 2);
}

TEST_F(SegmentedControlTest, OnlyTheUsersChoiceOfAnotherSegmentSendsValueChanged)
{
    // Two settings are needed to show a real change made by code; the second also leaves segment 1
    // selected, so that the first click below changes something.
    control->setSelectedSegmentIndex(0);
    control->setSelectedSegmentIndex(1);
    EXPECT_TRUE(events.empty()) << "code sets the selection silently";

    // Less the frame origin, these are x 50 in segment 0 and x 150 in segment 1; the last lies
    // below the control's bottom edge at 144.
    const CGPoint first = CGPointMake(110, 120), second = CGPointMake(210, 120), outside = CGPointMake(160, 300);
    press(first, first);
    EXPECT_EQ(events, (std::vector<int>{0})) << "a click on the other segment picks it";
    press(first, first);
    EXPECT_EQ(events, (std::vector<int>{0})) << "a click on the selected segment sends nothing";
    // The press starts on the segment already selected, so the new event can only come from where
    // the release happened.
    press(first, second);
    EXPECT_EQ(events, (std::vector<int>{0, 1})) << "the segment under the release is picked";
    press(first, outside);
    EXPECT_EQ(control->selectedSegmentIndex(), 1) << "a release outside picks nothing";

    // While pressed, the segment under the press shows pressed; nothing is picked yet.
    window->sendTouch(UITouchPhaseBegan, first, time);
    // The pressed segment is tracked apart from the selection, so a press can be shown and then
    // dropped without anything to undo.
    EXPECT_EQ(control->pressedSegmentIndex(), 0);
    EXPECT_EQ(control->selectedSegmentIndex(), 1);
    window->sendTouch(UITouchPhaseCancelled, first, time + 0.1);
    EXPECT_EQ(control->pressedSegmentIndex(), UISegmentedControlNoSegment);
    EXPECT_EQ(control->selectedSegmentIndex(), 1) << "a cancelled press picks nothing";

    // Segment 1 is still selected, so this click would pick segment 0 if the control were enabled.
    control->setEnabled(false);
    press(first, first);
    EXPECT_EQ(control->selectedSegmentIndex(), 1) << "disabled";
    // The log has not grown since the drag, which covers the release outside, the cancelled press
    // and the disabled click together.
    EXPECT_EQ(events, (std::vector<int>{0, 1}));
}

TEST_F(SegmentedControlTest, KeyboardIsOneTabStopAndLeftRightPick)
{
    auto other = UISegmentedControl::initWithItems({"One", "Two", "Three"});
    other->setFrame(CGRectMake(10, 200, 300, 44));
    window->addSubview(other);

    window->sendKey(key(UIKey::Tab));
    EXPECT_TRUE(control->isFirstResponder());
    struct Step {
        UIKey::Code code;
        int selected;
        std::vector<int> events;
    };
    const std::vector<Step> steps{
        {UIKey::Right, 0, {0}},  // from no selection, Right takes the first
        {UIKey::Right, 1, {0, 1}},
        {UIKey::Right, 1, {0, 1}},  // at the end: nothing
        {UIKey::Left, 0, {0, 1, 0}},
        {UIKey::Left, 0, {0, 1, 0}},
        {UIKey::End, 1, {0, 1, 0, 1}},
        {UIKey::Home, 0, {0, 1, 0, 1, 0}},
    };
    // To a screen reader the focus is on a segment, the chosen one, and moves with the keys.
    auto focusedSegments = [&] {
        std::vector<int> focused;
        auto segments = control->accessibilityChildren();
        for (std::size_t i = 0; i < segments.size(); ++i) {
            auto states = segments[i]->accessibilityDescription().states;
            EXPECT_TRUE(states & UIAccessibilityStateFocusable);
            if (states & UIAccessibilityStateFocused) focused.push_back(static_cast<int>(i));
        }
        EXPECT_FALSE(control->accessibilityDescription().states & UIAccessibilityStateFocused);
        return focused;
    };
    EXPECT_EQ(focusedSegments(), std::vector<int>{0});
    for (const auto& step : steps) {
        window->sendKey(key(step.code));
        EXPECT_EQ(control->selectedSegmentIndex(), step.selected) << int(step.code);
        EXPECT_EQ(events, step.events) << int(step.code);
        EXPECT_EQ(focusedSegments(), std::vector<int>{step.selected}) << int(step.code);
    }
    UIKey shifted = key(UIKey::Right);
    shifted.control = true;
    window->sendKey(shifted);
    EXPECT_EQ(control->selectedSegmentIndex(), 0) << "with a modifier the key is not the control's";

    // One Tab stop per control, not one per segment.
    window->sendKey(key(UIKey::Tab));
    EXPECT_TRUE(other->isFirstResponder());
    window->sendKey(key(UIKey::Tab));
    EXPECT_TRUE(control->isFirstResponder());

    // A disabled control gives up the focus and is skipped.
    control->setEnabled(false);
    EXPECT_FALSE(control->isFirstResponder());
    window->sendKey(key(UIKey::Tab));
    window->sendKey(key(UIKey::Tab));
    EXPECT_TRUE(other->isFirstResponder());
    EXPECT_EQ(events.size(), 5u);
}

TEST_F(SegmentedControlTest, AClickPicksWithoutMovingTheKeyboardFocus)
{
    auto other = UISegmentedControl::initWithItems({"One", "Two"});
    other->setFrame(CGRectMake(10, 200, 300, 44));
    window->addSubview(other);
    CGPoint second = CGPointMake(60 + 150, 120);
    // A null view stands for no focus at all, and the same field is both the starting state and
    // the expected result.
    const struct {
        const char* name;
        std::shared_ptr<UIView> focused;
    } cases[] = {{"another control focused", other}, {"itself focused", control}, {"nothing focused", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from segment 0 makes the click on segment 1 a change in every round. The log is
        // cleared because it still holds the previous round's event.
        control->setSelectedSegmentIndex(0);
        events.clear();
        // The last round must clear the focus explicitly, since the round before it leaves the
        // control focused.
        if (c.focused)
            ASSERT_TRUE(c.focused->becomeFirstResponder());
        else
            window->makeFirstResponder(nullptr);
        press(second, second);
        EXPECT_EQ(events, (std::vector<int>{1}));
        // A cast of a null responder is null, so the comparison also works for the round with no
        // focus.
        EXPECT_EQ(std::dynamic_pointer_cast<UIView>(window->firstResponder()), c.focused);
    }
}

TEST_F(SegmentedControlTest, DrawsTheSelectedSegmentHighlightedInBothStyles)
{
    control->setSelectedSegmentIndex(1);
    auto bar = UISegmentedControl::initWithItems({"Date", "Priority"});
    bar->setSegmentedControlStyle(UISegmentedControlStyleBar);
    bar->setFrame(CGRect{CGPointMake(60, 200), bar->sizeThatFits(CGSizeZero)});
    bar->setSelectedSegmentIndex(0);
    window->addSubview(bar);
    EXPECT_EQ(bar->frame().size.height, 30);
    EXPECT_EQ(control->sizeThatFits(CGSizeZero).height, 44);

    Canvas canvas(CGSizeMake(320, 480), 2);
    window->renderInto(canvas);
    canvas.writePNG(binaryDir() + "/SegmentedControl@2x.png");

    // Bordered: a light face, the selected segment blue, the window's white beyond the rounded
    // corner, titles dark on the face and white on the selection.
    PixelRGBA face = pixelAt(canvas, 64, 104), selected = pixelAt(canvas, 256, 104);
    EXPECT_GT(face.r, 230);
    EXPECT_GT(selected.b, 200);
    EXPECT_LT(selected.r, 120);
    EXPECT_TRUE(isWhite(pixelAt(canvas, 60.5f, 100.5f))) << "rounded corner";
    EXPECT_TRUE(isDark(darkestPixel(canvas, control->convertRectToView(control->rectForSegmentAtIndex(0), nullptr))))
        << "the title on the face";
    CGRect selectedRect = control->convertRectToView(CGRectInset(control->rectForSegmentAtIndex(1), 8, 14), nullptr);
    EXPECT_GT(countPixels(canvas, selectedRect, [](PixelRGBA p) { return isWhite(p, 230); }), 20) << "white title";

    // Bar: tinted, the selected segment darker than the other.
    PixelRGBA barSelected = pixelAt(canvas, 64, 215), barOther = pixelAt(canvas, CGRectGetMaxX(bar->frame()) - 4, 215);
    EXPECT_GT(barOther.b, barOther.r) << "the bar's blue-grey: " << describe(barOther);
    EXPECT_LT(barSelected.r + barSelected.g + barSelected.b, barOther.r + barOther.g + barOther.b);

    // The focus shows as a ring.
    PixelRGBA before = pixelAt(canvas, 160, 101.5f);
    control->becomeFirstResponder();
    window->renderInto(canvas);
    canvas.writePNG(binaryDir() + "/SegmentedControl-focused@2x.png");
    PixelRGBA ring = pixelAt(canvas, 160, 101.5f);
    EXPECT_NE(ring, before);
    // Over the selected segment's blue, the ring is dark, then white inside.
    EXPECT_LT(ring.r + ring.g + ring.b, 120) << describe(ring);
    EXPECT_TRUE(isWhite(pixelAt(canvas, 160, 102.75f), 230)) << describe(pixelAt(canvas, 160, 102.75f));
    // Over the light face, blue.
    PixelRGBA onFace = pixelAt(canvas, 64, 101.5f);
    EXPECT_GT(onFace.b, onFace.r + 60) << describe(onFace);
}

TEST(SegmentedControlTitleViewTest, ANavigationBarCentresItAndGivesBackItsWidth)
{
    HeadlessHarness harness;
    auto screen = std::make_shared<UIViewController>();
    auto segmented = UISegmentedControl::initWithItems({"Date", "Priority"});
    segmented->setSegmentedControlStyle(UISegmentedControlStyleBar);
    segmented->setFrame(CGRectMake(0, 0, 180, 30));
    screen->navigationItem()->setTitleView(segmented);
    // The Edit button gives the title view a neighbour to be squeezed against in the narrow
    // window.
    screen->navigationItem()->setRightBarButtonItem(screen->editButtonItem());
    auto navigation = UINavigationController::initWithRootViewController(screen);
    harness.launchWithRootViewController(navigation);

    EXPECT_EQ(navigation->navigationBar()->titleView(), segmented);
    // Centred in a 320-point window, (320 - 180) / 2 gives 70; 30 points in a 44-point bar leave 7
    // above.
    EXPECT_EQ(HeadlessHarness::frameInWindow(segmented), CGRectMake(70, 7, 180, 30));
    int changes = 0;
    segmented->addHandler([&](UIControl&) { ++changes; }, UIControlEventValueChanged);
    ASSERT_TRUE(harness.tap(segmented));  // its centre is on the boundary: the right segment
    // Window x 90 is 20 points into the control, so this picks the left segment and makes the
    // second change.
    harness.tapAt(CGPointMake(90, 22));
    EXPECT_EQ(segmented->selectedSegmentIndex(), 0);
    EXPECT_EQ(changes, 2);

    // A narrow window squeezes it between the buttons; a wide one gives its width back.
    harness.resizeWindow(CGSizeMake(220, 480));
    // Layout is run at once so that the frame read next belongs to the new window size.
    harness.window()->layoutIfNeeded();
    EXPECT_LT(segmented->frame().size.width, 180);
    harness.resizeWindow(CGSizeMake(400, 480));
    harness.window()->layoutIfNeeded();
    // The full 180 points are back, centred at (400 - 180) / 2 = 110, so the squeezed width must
    // not replace the width the control was given.
    EXPECT_EQ(HeadlessHarness::frameInWindow(segmented), CGRectMake(110, 7, 180, 30));
}

// Stands in for a screen that receives the control through an outlet and counts the calls to its
// action.
class SegmentedNibOwner : public UIViewController {
public:
    std::shared_ptr<UISegmentedControl> switcher;
    int changes = 0;
    void setSwitcher(std::shared_ptr<UISegmentedControl> control) { switcher = std::move(control); }
    void modeChanged(const std::shared_ptr<NSObject>&) { ++changes; }
};

}  // namespace

MIRELDA_REGISTER_SUBCLASS(SegmentedNibOwner, UIViewController);
// The outlet and action names registered here have to match the strings in the interface file
// below, which are how the loader finds the setter and the method.
MIRELDA_REGISTER_OUTLET(SegmentedNibOwner, switcher, UISegmentedControl, setSwitcher);
MIRELDA_REGISTER_ACTION(SegmentedNibOwner, modeChanged);

namespace {

// Builds an interface file with one segmented control wired to its owner. The rows are pasted
// inside the control's dictionary, so they must be complete key and value pairs.
std::string switcherFile(const std::string& rows)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>
  <key>objects</key><array><dict>
    <key>id</key><string>switcher</string><key>class</key><string>UISegmentedControl</string>
    <key>frame</key><array><integer>0</integer><integer>0</integer><integer>160</integer><integer>30</integer></array>
    )" + rows + R"(
  </dict></array>
  <key>outlets</key><array><dict><key>source</key><string>File's Owner</string><key>outlet</key>
    <string>switcher</string><key>destination</key><string>switcher</string></dict></array>
  <key>actions</key><array><dict><key>control</key><string>switcher</string><key>event</key>
    <string>ValueChanged</string><key>target</key><string>File's Owner</string><key>action</key>
    <string>modeChanged</string></dict></array>
</dict></plist>)";
}

TEST(SegmentedControlNibTest, RowsGiveSegmentsSelectionStyleAndTheValueChangedAction)
{
    auto owner = std::make_shared<SegmentedNibOwner>();
    auto plist = NSPropertyListSerialization::propertyListWithData(switcherFile(
        "<key>segments</key><array><string>By Date</string><string>By Priority</string></array>"
        "<key>selectedSegmentIndex</key><integer>1</integer>"
        "<key>segmentedControlStyle</key><string>UISegmentedControlStyleBar</string>"));
    ASSERT_TRUE(plist);
    auto nib = UINib::nibWithPropertyList(*plist, "Switcher");
    ASSERT_TRUE(nib->instantiateWithOwner(owner)) << nib->lastError();
    ASSERT_TRUE(owner->switcher);
    EXPECT_EQ(owner->switcher->numberOfSegments(), 2);
    EXPECT_EQ(owner->switcher->titleForSegmentAtIndex(0), "By Date");
    EXPECT_EQ(owner->switcher->selectedSegmentIndex(), 1);
    EXPECT_EQ(owner->switcher->segmentedControlStyle(), UISegmentedControlStyleBar);
    EXPECT_EQ(owner->changes, 0) << "the file's selection is no user choice";

    // The control needs a window and the focus before a key can reach it. Left then moves from
    // segment 1 to 0, a user's choice, and the action runs once.
    auto window = UIWindow::initWithFrame(CGRectMake(0, 0, 320, 480));
    window->addSubview(owner->switcher);
    owner->switcher->becomeFirstResponder();
    window->sendKey(key(UIKey::Left));
    EXPECT_EQ(owner->changes, 1);

    // Each row breaks one property: index 1 with a single segment, where only -1 and 0 are valid,
    // a string in place of an array, and an unknown style name.
    for (const auto& [rows, message] : std::vector<std::pair<std::string, std::string>>{
             {"<key>segments</key><array><string>A</string></array><key>selectedSegmentIndex</key><integer>1</integer>",
              "property \"selectedSegmentIndex\": must be -1 (no segment) or the index of one of the segments"},
             {"<key>segments</key><string>A, B</string>", "property \"segments\": must be an array of strings"},
             {"<key>segmentedControlStyle</key><string>tabs</string>", "\"tabs\" is none of plain, bordered, bar"},
         }) {
        // The text is still a well-formed property list, so the failure has to come from
        // instantiating the nib.
        auto broken = NSPropertyListSerialization::propertyListWithData(switcherFile(rows));
        ASSERT_TRUE(broken);
        auto brokenNib = UINib::nibWithPropertyList(*broken, "Switcher");
        auto brokenOwner = std::make_shared<SegmentedNibOwner>();
        EXPECT_FALSE(brokenNib->instantiateWithOwner(brokenOwner)) << message;
        // Only part of the error is matched, which leaves the loader free to add where the fault
        // was.
        EXPECT_NE(brokenNib->lastError().find(message), std::string::npos) << brokenNib->lastError();
        EXPECT_FALSE(brokenOwner->switcher);
    }
}

}  // namespace
