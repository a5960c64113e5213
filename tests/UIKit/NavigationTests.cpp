// Navigation: the appearance callbacks of push, pop, present and dismiss, the bar's items and
// back button, bar buttons that refuse taps, and what the rendered screens show.

#include "HeadlessHarness.h"
#include "NavigationTestSupport.h"
#include "PixelTestSupport.h"
#include "TestSupport.h"
#include "UIBarButtonItem.h"
#include "UIControl.h"
#include "UILabel.h"
#include "UINavigationBar.h"
#include "UINavigationController.h"
#include "UINavigationItem.h"
#include "UITextField.h"
#include "UIWindow.h"

#include <gtest/gtest.h>

using namespace mirelda::test;

namespace {

// Starts each test with a launched window holding a navigation stack whose root is screen A. The
// launch itself logs A's callbacks, so a test that checks an exact later sequence drains the log
// first. The log is created by its member initialiser, before SetUp hands it to the root screen.
class NavigationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = RecordingViewController::make("A", log);
        navigation = UINavigationController::initWithRootViewController(root);
        harness.launchWithRootViewController(navigation);
    }

    // Further screens write to the same log as the root, which is what makes the order between two
    // screens visible.
    std::shared_ptr<RecordingViewController> screen(const std::string& name)
    {
        return RecordingViewController::make(name, log);
    }

    // Derived from the controller's own duration, so that a test stopping halfway through a slide
    // still does so if the duration changes.
    static constexpr double transitionHalf = UINavigationController::transitionDuration / 2;

    std::shared_ptr<CallbackLog> log = std::make_shared<CallbackLog>();
    HeadlessHarness harness;
    std::shared_ptr<RecordingViewController> root;
    std::shared_ptr<UINavigationController> navigation;
};

TEST_F(NavigationTest, RootScreenLoadsAndAppearsWhenTheStackEntersTheWindow)
{
    // The names carry no "(animated)" suffix because launching shows the root without a slide.
    EXPECT_EQ(drain(log), (CallbackLog{"A viewDidLoad", "A viewWillAppear", "A viewDidAppear"}));
    EXPECT_TRUE(root->isAppearing());
    EXPECT_EQ(navigation->topViewController(), root);
    EXPECT_EQ(root->navigationController(), navigation);
    // The screen fills the window below the 44-point bar.
    EXPECT_EQ(HeadlessHarness::frameInWindow(root->view()), CGRectMake(0, 44, 320, 436));
    EXPECT_EQ(HeadlessHarness::frameInWindow(navigation->navigationBar()), CGRectMake(0, 0, 320, 44));
}

TEST_F(NavigationTest, AnimatedPushCallsTheNewScreenFirstAndTheDidCallbacksAfterTheSlide)
{
    drain(log);
    auto b = screen("B");
    navigation->pushViewController(b, true);
    // These three calls happen inside pushViewController, before any time passes. The view loads
    // first, since it must exist before it can be told that it will appear.
    EXPECT_EQ(drain(log), (CallbackLog{"B viewDidLoad", "B viewWillAppear(animated)", "A viewWillDisappear(animated)"}));
    EXPECT_TRUE(navigation->isTransitioning());

    harness.advance(0.1);
    EXPECT_TRUE(log->empty()) << "nothing more until the slide ends";
    // Mid-slide the new screen is on its way in from the right.
    CGRect mid = b->view()->presentationFrame();
    // The bounds rule out both ends: 320 would mean the slide has not begun and 0 that it has
    // already arrived.
    EXPECT_GT(mid.origin.x, 0);
    EXPECT_LT(mid.origin.x, 320);

    harness.finishAnimations();
    // The order turns round for the second half: the leaving screen is told first that it is gone,
    // then the new one that it is there.
    EXPECT_EQ(drain(log), (CallbackLog{"A viewDidDisappear(animated)", "B viewDidAppear(animated)"}));
    EXPECT_FALSE(navigation->isTransitioning());
    EXPECT_EQ(navigation->topViewController(), b);
    // This frame is relative to the area below the bar, so its origin is 0 and not the 44 that the
    // same view has in window coordinates.
    EXPECT_EQ(b->view()->frame(), CGRectMake(0, 0, 320, 436));
    EXPECT_EQ(root->view()->superview(), nullptr) << "the covered screen leaves the view tree";
}

TEST_F(NavigationTest, UnanimatedPushAndPopCallEverythingAtOnce)
{
    drain(log);
    auto b = screen("B");
    navigation->pushViewController(b, false);
    // Without animation the same callbacks come in the same order as in a slide, but all of them
    // before the push returns.
    EXPECT_EQ(drain(log), (CallbackLog{"B viewDidLoad", "B viewWillAppear", "A viewWillDisappear", "A viewDidDisappear",
                                       "B viewDidAppear"}));
    // Pop returns the screen it removed, and that screen loses its link to the stack, as the last
    // check shows.
    EXPECT_EQ(navigation->popViewControllerAnimated(false), b);
    EXPECT_EQ(drain(log), (CallbackLog{"A viewWillAppear", "B viewWillDisappear", "B viewDidDisappear", "A viewDidAppear"}));
    EXPECT_EQ(b->navigationController(), nullptr);
}

TEST_F(NavigationTest, BackButtonPopsWithThePreviousTitleAndTheMirroredOrder)
{
    auto b = screen("B");
    navigation->pushViewController(b, true);
    harness.finishAnimations();
    drain(log);
    auto bar = navigation->navigationBar();
    EXPECT_EQ(bar->backButtonTitle(), "A");
    EXPECT_EQ(bar->topItem(), b->navigationItem());
    EXPECT_EQ(bar->backItem(), root->navigationItem());
    auto title = std::dynamic_pointer_cast<UILabel>(bar->titleView());
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), "B");

    ASSERT_TRUE(harness.tapBackButton(navigation));
    // In a pop the uncovered screen A is the one coming in, so it takes the first place that B had
    // in the push.
    EXPECT_EQ(drain(log), (CallbackLog{"A viewWillAppear(animated)", "B viewWillDisappear(animated)"}));
    harness.finishAnimations();
    EXPECT_EQ(drain(log), (CallbackLog{"B viewDidDisappear(animated)", "A viewDidAppear(animated)"}));
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    // After the pop the bar shows the root's item, which has nothing beneath it; the title is then
    // an empty string and not the "Back" used for an untitled previous screen.
    EXPECT_EQ(bar->backButtonView(), nullptr) << "no back button on the root screen";
    EXPECT_EQ(bar->backButtonTitle(), "");
}

TEST_F(NavigationTest, BackButtonTitleComesFromThePreviousScreen)
{
    struct Case {
        std::string previousTitle;
        std::optional<std::string> backItemTitle;
        std::string expected;
    };
    // The rows give the order of preference: the back item's title wins over the screen's title,
    // and with neither the button reads "Back".
    for (const auto& c : std::vector<Case>{{"Work", std::nullopt, "Work"},
                                           {"Work", "Lists", "Lists"},
                                           {"", std::nullopt, "Back"}}) {
        root->setTitle(c.previousTitle);
        // The back item is set on the screen that will be covered, not on the one pushed: it
        // describes the way back to its own screen. A null item clears what an earlier row left
        // behind.
        root->navigationItem()->setBackBarButtonItem(
            c.backItemTitle ? UIBarButtonItem::initWithTitle(*c.backItemTitle, UIBarButtonItemStyleBordered, nullptr, {})
                            : nullptr);
        navigation->pushViewController(screen("B"), false);
        EXPECT_EQ(navigation->navigationBar()->backButtonTitle(), c.expected) << "previous title " << c.previousTitle;
        // Returns to the root so that it is again directly beneath the screen pushed by the next
        // row.
        navigation->popViewControllerAnimated(false);
    }
}

TEST_F(NavigationTest, LeftItemTakesTheBackButtonsPlaceAndGivesItBackWhenCleared)
{
    auto b = screen("B");
    navigation->pushViewController(b, false);
    auto bar = navigation->navigationBar();
    int added = 0;
    auto add = UIBarButtonItem::initWithBarButtonSystemItem(UIBarButtonSystemItemAdd, b,
                                                            [&](NSObject&, const std::shared_ptr<NSObject>&) { ++added; });
    // The screen is already showing, so this checks that the bar follows a change to the item at
    // once, with no push or layout call in between.
    b->navigationItem()->setLeftBarButtonItem(add);
    EXPECT_EQ(bar->backButtonView(), nullptr);
    ASSERT_TRUE(bar->leftButtonView());
    // A right edge below 80 on a bar 320 wide puts the button in the left quarter, where the back
    // button was.
    EXPECT_LT(CGRectGetMaxX(HeadlessHarness::frameInWindow(bar->leftButtonView())), 80);
    ASSERT_TRUE(harness.tapBarButtonItem(navigation, add));
    EXPECT_EQ(added, 1);

    // Clearing the item is enough to restore the back button; its title is again taken from the
    // screen beneath.
    b->navigationItem()->setLeftBarButtonItem(nullptr);
    EXPECT_EQ(bar->leftButtonView(), nullptr);
    EXPECT_EQ(bar->backButtonTitle(), "A");
}

TEST_F(NavigationTest, DisabledSaveIsDimmedAndRefusesTaps)
{
    int saves = 0;
    auto save = UIBarButtonItem::initWithBarButtonSystemItem(UIBarButtonSystemItemSave, root,
                                                             [&](NSObject&, const std::shared_ptr<NSObject>&) { ++saves; });
    EXPECT_EQ(save->title(), "Save");
    EXPECT_EQ(save->style(), UIBarButtonItemStyleDone);
    // Disabled before it goes on the bar, so the button made for the item has to pick up a state
    // that was set earlier.
    save->setEnabled(false);
    root->navigationItem()->setRightBarButtonItem(save);
    auto button = std::dynamic_pointer_cast<UIControl>(navigation->navigationBar()->viewForItem(*save));
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_GT(CGRectGetMinX(HeadlessHarness::frameInWindow(button)), 240) << "the right slot";

    // The tap goes to a point on the screen, halfway down the 44-point bar, so it takes the same
    // way as a finger and must be refused by the button itself.
    harness.tapAt(CGPointMake(CGRectGetMidX(HeadlessHarness::frameInWindow(button)), 22));
    EXPECT_EQ(saves, 0);
    // Rendered now, while the item is still disabled, for the comparison with the enabled look
    // further down.
    auto dimmed = harness.render(2);

    save->setEnabled(true);
    // Looked up again because enabling the item may have given it another view; the test does not
    // rely on the earlier one staying in place.
    button = std::dynamic_pointer_cast<UIControl>(navigation->navigationBar()->viewForItem(*save));
    ASSERT_TRUE(harness.tap(button));
    EXPECT_EQ(saves, 1);
    auto enabled = harness.render(2);

    // The enabled Save is a saturated blue; the disabled one shows the bar through it.
    CGRect frame = HeadlessHarness::frameInWindow(button);
    // Both pictures are sampled at the same spot, 4 points in from the button's left edge and 6
    // below its middle, so that only the enabled state differs.
    PixelRGBA on = pixelAt(*enabled, frame.origin.x + 4, CGRectGetMidY(frame) + 6);
    PixelRGBA off = pixelAt(*dimmed, frame.origin.x + 4, CGRectGetMidY(frame) + 6);
    EXPECT_GT(on.b, on.r + 80);
    // Blue minus red serves as a measure of saturation. If the enabled pixel were (40, 90, 220)
    // the difference would be 180, and the dimmed pixel has to stay below that.
    EXPECT_LT(off.b - off.r, on.b - on.r);
}

// A press that takes the focus from a text field runs the field's end-of-edit handlers before
// the press reaches anything; a handler that installs fresh bar items then must not make the
// press vanish with the button it began on.
TEST_F(NavigationTest, APressSurvivesTheBarItemsBeingReplacedAsItTakesTheFocus)
{
    std::vector<std::string> fired;
    // Builds a system item when a kind is given and a titled one otherwise. Either way its action
    // logs the name passed in, so the test can tell an old item from a new one with the same look.
    auto item = [&](std::string name, std::optional<UIBarButtonSystemItem> kind, bool enabled = true) {
        // The name is captured by value because the parameter is gone once the item has been
        // returned, while the action runs later. The list is captured by reference so that the
        // test sees what is added.
        auto action = [&fired, name](NSObject&, const std::shared_ptr<NSObject>&) { fired.push_back(name); };
        auto made = kind ? UIBarButtonItem::initWithBarButtonSystemItem(*kind, root, action)
                         : UIBarButtonItem::initWithTitle(name, UIBarButtonItemStyleBordered, root, action);
        made->setEnabled(enabled);
        return made;
    };
    auto bar = navigation->navigationBar();
    struct Case {
        const char* what;
        std::optional<UIBarButtonSystemItem> left;  // the replacement at the left (none: titled "Close")
        bool leftEnabled;
        bool pressSave;
        std::vector<std::string> fired;
        bool sameLeftView;
    };
    // In the third row the left replacement has no kind, so it becomes a titled "Close". The press
    // began on Cancel, yet "Close" is expected to fire, and from a different view.
    const Case cases[] = {
        {"Cancel replaced by a Cancel: the new one fires, on the same button", UIBarButtonSystemItemCancel, true, false,
         {"new Cancel"}, true},
        {"Save replaced by a Save", UIBarButtonSystemItemCancel, true, true, {"new Save"}, true},
        {"Cancel replaced by another kind: the press goes to what is there now", std::nullopt, true, false,
         {"Close"}, false},
        {"Cancel replaced by a disabled Cancel: nothing fires", UIBarButtonSystemItemCancel, false, false, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fired.clear();
        // Each case starts with fresh old items on both sides, which also replaces whatever the
        // previous case left on the bar.
        root->navigationItem()->setLeftBarButtonItem(item("old Cancel", UIBarButtonSystemItemCancel));
        root->navigationItem()->setRightBarButtonItem(item("old Save", UIBarButtonSystemItemSave));
        auto oldLeft = bar->leftButtonView();
        auto pressed = c.pressSave ? bar->rightButtonView() : oldLeft;
        // Measured before the tap, as the press has to land where the old button stood even though
        // the items change while it is being handled.
        CGRect frame = HeadlessHarness::frameInWindow(pressed);
        auto field = UITextField::initWithFrame(CGRectMake(20, 20, 280, 31));
        root->view()->addSubview(field);
        // Runs in the middle of the tap, when the field gives up the focus. It replaces both sides
        // in every case, so the side that was not pressed is exchanged too.
        field->addHandler([&](UIControl&) {
            root->navigationItem()->setLeftBarButtonItem(
                item(c.left ? "new Cancel" : "Close", c.left, c.leftEnabled));
            root->navigationItem()->setRightBarButtonItem(item("new Save", UIBarButtonSystemItemSave));
        }, UIControlEventEditingDidEnd);
        // The field must hold the focus first; otherwise the tap would not end an edit and the
        // items would never be replaced.
        ASSERT_TRUE(field->becomeFirstResponder());

        harness.tapAt(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)));
        // A name beginning with "old" here would mean that the press still reached the item it
        // started on, after that item had left the bar.
        EXPECT_EQ(fired, c.fired);
        EXPECT_FALSE(field->isFirstResponder());
        // Checked on the left side even when Save was pressed: a Cancel exchanged for a Cancel
        // keeps its view whichever button took the press.
        EXPECT_EQ(bar->leftButtonView() == oldLeft, c.sameLeftView);
        // The kept button answers for its new item only, and is not left highlighted.
        EXPECT_FALSE(bar->leftButtonView()->isHighlighted());
        // Emptied so that the second tap is judged by itself. The result of that tap is not
        // asserted, because in the last case the button is disabled and nothing should fire.
        fired.clear();
        harness.tap(bar->leftButtonView());
        EXPECT_EQ(fired, c.leftEnabled ? std::vector<std::string>{c.left ? "new Cancel" : "Close"} : std::vector<std::string>{});
        field->removeFromSuperview();
    }
}

TEST_F(NavigationTest, ActionsFromMemberFunctionsReachTheirScreen)
{
    // Actions can be given as member functions of the target's class, either without a parameter
    // or with the sender. Both are tried here, and both must run on the root screen, the target
    // passed beside them.
    auto add = UIBarButtonItem::initWithBarButtonSystemItem(UIBarButtonSystemItemAdd, root,
                                                            &RecordingViewController::addButtonAction);
    auto other = UIBarButtonItem::initWithTitle("Other", UIBarButtonItemStylePlain, root,
                                                &RecordingViewController::senderAction);
    root->navigationItem()->setLeftBarButtonItem(add);
    root->navigationItem()->setRightBarButtonItem(other);
    ASSERT_TRUE(harness.tapBarButtonItem(navigation, add));
    ASSERT_TRUE(harness.tapBarButtonItem(navigation, other));
    EXPECT_EQ(root->adds, 1);
    EXPECT_EQ(root->lastSender, other) << "the item is the sender";
}

TEST_F(NavigationTest, ActionOfAGoneTargetIsSkipped)
{
    int calls = 0;
    auto target = screen("T");
    // The item must not keep its target alive. The local pointer is the one other owner, so
    // resetting it destroys the screen.
    auto item = UIBarButtonItem::initWithTitle("Go", UIBarButtonItemStyleBordered, target,
                                               [&](NSObject&, const std::shared_ptr<NSObject>&) { ++calls; });
    EXPECT_TRUE(item->sendAction());
    target.reset();
    // The action itself does not use the target, so it could still run and raise the count. The
    // item has to notice that the target is gone, skip the call and return false.
    EXPECT_FALSE(item->sendAction());
    EXPECT_EQ(calls, 1);
}

TEST_F(NavigationTest, EditButtonTogglesEditAndDoneAndCallsSetEditing)
{
    // The screen hands out the same item on each request, which matters because its title and
    // style change with the editing state.
    auto edit = root->editButtonItem();
    EXPECT_EQ(edit, root->editButtonItem()) << "one item per screen";
    root->navigationItem()->setRightBarButtonItem(edit);
    EXPECT_EQ(edit->title(), "Edit");
    ASSERT_TRUE(harness.tapBarButtonItem(navigation, edit));
    EXPECT_TRUE(root->isEditing());
    // One tap leads to exactly one setEditing call; the item's change to "Done" must not trigger a
    // second.
    EXPECT_EQ(root->editingCalls, 1);
    EXPECT_EQ(edit->title(), "Done");
    EXPECT_EQ(edit->style(), UIBarButtonItemStyleDone);
    ASSERT_TRUE(harness.tapBarButtonItem(navigation, edit));
    EXPECT_FALSE(root->isEditing());
    EXPECT_EQ(edit->title(), "Edit");
}

TEST_F(NavigationTest, PresentSlidesUpOverTheStackAndDismissSlidesDown)
{
    auto list = screen("B");
    navigation->pushViewController(list, false);
    drain(log);
    auto editor = screen("E");
    auto modal = UINavigationController::initWithRootViewController(editor);

    // The pushed screen asks for the presentation, but the modal stack is recorded on the
    // navigation controller that contains it, so that bar and content are covered together.
    list->presentModalViewController(modal, true);
    // The callbacks reach the screens inside the two stacks: E as the root of the modal one and B
    // as the top of the covered one. A is beneath B already and hears nothing.
    EXPECT_EQ(drain(log), (CallbackLog{"E viewDidLoad", "E viewWillAppear(animated)", "B viewWillDisappear(animated)"}));
    EXPECT_EQ(navigation->modalViewController(), modal) << "presented over the top-level screen";
    EXPECT_EQ(editor->navigationController(), modal);
    EXPECT_EQ(navigation->visibleViewController(), modal);
    harness.advance(0.15);
    CGRect mid = modal->view()->presentationFrame();
    EXPECT_GT(mid.origin.y, 0);
    EXPECT_LT(mid.origin.y, 480);
    harness.finishAnimations();
    EXPECT_EQ(drain(log), (CallbackLog{"B viewDidDisappear(animated)", "E viewDidAppear(animated)"}));
    // The modal stack takes the full 480 points of height because it brings its own bar.
    EXPECT_EQ(modal->view()->frame(), CGRectMake(0, 0, 320, 480));
    EXPECT_EQ(navigation->view()->superview(), nullptr) << "the covered stack leaves the window";

    // The list screen dismisses what it presented (the delegate pattern of the editor).
    list->dismissModalViewControllerAnimated(true);
    EXPECT_EQ(drain(log), (CallbackLog{"B viewWillAppear(animated)", "E viewWillDisappear(animated)"}));
    // The link to the modal stack is cleared as soon as the dismissal starts, while its view is
    // still sliding down.
    EXPECT_EQ(navigation->modalViewController(), nullptr);
    harness.finishAnimations();
    EXPECT_EQ(drain(log), (CallbackLog{"E viewDidDisappear(animated)", "B viewDidAppear(animated)"}));
    EXPECT_EQ(modal->view()->superview(), nullptr);
    EXPECT_EQ(navigation->view()->window(), harness.window());
    // The covered stack had left the window, so this checks that it came back with its layout
    // intact, the list again below the 44-point bar.
    EXPECT_EQ(HeadlessHarness::frameInWindow(list->view()), CGRectMake(0, 44, 320, 436));
}

TEST_F(NavigationTest, ModalScreenDismissedFromInsideGoesToItsPresenter)
{
    auto editor = screen("E");
    auto modal = UINavigationController::initWithRootViewController(editor);
    root->presentModalViewController(modal, false);
    drain(log);
    // The editor has presented nothing itself. The request therefore has to travel up through its
    // modal stack to the screen that presented it.
    editor->dismissModalViewControllerAnimated(false);
    EXPECT_EQ(drain(log), (CallbackLog{"A viewWillAppear", "E viewWillDisappear", "E viewDidDisappear", "A viewDidAppear"}));
    EXPECT_EQ(navigation->modalViewController(), nullptr);
}

TEST_F(NavigationTest, MemoryWarningReleasesCoveredViewsWhichLoadAgainOnReturn)
{
    auto b = screen("B");
    navigation->pushViewController(b, false);
    drain(log);
    harness.sendMemoryWarning();
    // A drops its view because B covers it. B is on screen and keeps its view, so it logs no
    // unload.
    EXPECT_EQ(drain(log), (CallbackLog{"A viewDidUnload"})) << "only the covered screen, not the visible one";
    EXPECT_FALSE(root->isViewLoaded());
    EXPECT_TRUE(b->isViewLoaded());

    navigation->popViewControllerAnimated(false);
    // The pop needs A's view again, so viewDidLoad runs a second time, ahead of the appearance
    // callbacks. Set-up done in viewDidLoad must therefore bear being repeated.
    EXPECT_EQ(drain(log), (CallbackLog{"A viewDidLoad", "A viewWillAppear", "B viewWillDisappear", "B viewDidDisappear",
                                       "A viewDidAppear"}));
    EXPECT_EQ(HeadlessHarness::frameInWindow(root->view()), CGRectMake(0, 44, 320, 436));
}

TEST_F(NavigationTest, MemoryWarningReachesEveryScreenOfEveryStackAndEveryModalOneOnce)
{
    // A stack whose middle screen never loaded, a modal stack over it, a modal screen over that,
    // and a modal stack still sliding in.
    auto b = screen("B");
    auto c = screen("C");
    // Sets three screens at once. B goes straight to the middle and is never shown, so its view is
    // not loaded, as the next line makes sure.
    navigation->setViewControllers({root, b, c});
    ASSERT_FALSE(b->isViewLoaded());
    auto e = screen("E");
    auto f = screen("F");
    auto modal = UINavigationController::initWithRootViewController(e);
    modal->pushViewController(f, false);
    c->presentModalViewController(modal, false);
    auto g = screen("G");
    f->presentModalViewController(g, false);
    auto h = screen("H");
    // Animated, unlike the presentations before it, so that H is still on its way in when the
    // first warning is sent.
    g->presentModalViewController(UINavigationController::initWithRootViewController(h), true);
    harness.advance(0.1);
    auto order = std::make_shared<CallbackLog>();
    // Attached after the screens are in place, and kept apart from the callback log, so it holds
    // nothing but warnings.
    for (const auto& s : {root, b, c, e, f, g, h}) s->warningLog = order;

    harness.sendMemoryWarning();
    // The main stack gives A, B, C; the modal stack over it E, F; then come G and the stack
    // holding H. A screen reached by two routes would show up twice here.
    EXPECT_EQ(*order, (CallbackLog{"A", "B", "C", "E", "F", "G", "H"}))
        << "each once, stack by stack, bottom first, before what is presented over it";
    EXPECT_FALSE(root->isViewLoaded()) << "a covered screen's view goes";
    EXPECT_TRUE(h->isViewLoaded()) << "on screen, sliding in";
    harness.finishAnimations();
    harness.sendMemoryWarning();
    // Two warnings were sent, one during the slide and one after it, so a count of 2 means one
    // call for each.
    EXPECT_EQ(h->memoryWarnings, 2);
    EXPECT_EQ(b->memoryWarnings, 2) << "a screen that never loaded still hears of it";
}

TEST_F(NavigationTest, TapsDuringASlideAreIgnoredAndPushesDuringOneToo)
{
    auto b = screen("B");
    navigation->pushViewController(b, true);
    navigation->pushViewController(screen("C"), true);
    // The size is A plus B: the push of C is dropped while B slides in, and not queued for later.
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
    harness.tapAt(CGPointMake(20, 22));  // where the back button will be
    harness.finishAnimations();
    // B still being on top after the slide shows that neither the tap nor the second push was
    // merely delayed.
    EXPECT_EQ(navigation->topViewController(), b);
}

TEST_F(NavigationTest, ContentFollowsTheWindowSize)
{
    // The bar keeps its height of 44 and takes the new width, which leaves 640 - 44 = 596 points
    // for the screen.
    harness.resizeWindow(CGSizeMake(480, 640));
    // Layout is requested explicitly so that the frames are up to date before they are read.
    harness.window()->layoutIfNeeded();
    EXPECT_EQ(HeadlessHarness::frameInWindow(navigation->navigationBar()), CGRectMake(0, 0, 480, 44));
    EXPECT_EQ(HeadlessHarness::frameInWindow(root->view()), CGRectMake(0, 44, 480, 596));
    auto title = navigation->navigationBar()->titleView();
    EXPECT_NEAR(CGRectGetMidX(HeadlessHarness::frameInWindow(title)), 240, 1);
}

TEST_F(NavigationTest, APromptGrowsTheBarByALineAboveItsItemsWhileItsScreenIsOnTop)
{
    auto bar = navigation->navigationBar();
    auto b = screen("B");
    b->navigationItem()->setPrompt("Groceries");
    b->navigationItem()->setRightBarButtonItem(b->editButtonItem());
    auto expectBar = [&](CGFloat height, const std::string& prompt) {
        harness.window()->layoutIfNeeded();
        auto top = std::dynamic_pointer_cast<RecordingViewController>(navigation->topViewController());
        EXPECT_EQ(HeadlessHarness::frameInWindow(bar), CGRectMake(0, 0, 320, height));
        EXPECT_EQ(HeadlessHarness::frameInWindow(top->view()), CGRectMake(0, height, 320, 480 - height));
        // The items keep their line at the bar's bottom; the prompt is above them.
        CGRect title = HeadlessHarness::frameInWindow(bar->titleView());
        EXPECT_NEAR(CGRectGetMidY(title), height - 22, 1);
        auto label = std::dynamic_pointer_cast<UILabel>(bar->promptView());
        if (prompt.empty()) {
            EXPECT_FALSE(label);
            return;
        }
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text(), prompt);
        CGRect line = HeadlessHarness::frameInWindow(label);
        EXPECT_LE(CGRectGetMaxY(line), height - 44);
        EXPECT_NEAR(CGRectGetMidX(line), 160, 1);
        EXPECT_EQ(label->accessibilityDescription().name, prompt);
        if (auto right = bar->rightButtonView()) {
            EXPECT_NEAR(CGRectGetMidY(HeadlessHarness::frameInWindow(right)), height - 22, 1);
        }
    };
    expectBar(44, "");

    // Pushed (animated, as a person opens a screen): the bar grows as the slide begins.
    navigation->pushViewController(b, true);
    harness.finishAnimations();
    expectBar(74, "Groceries");

    // Changed, cleared and given again while the screen is on top.
    b->navigationItem()->setPrompt("Hardware");
    expectBar(74, "Hardware");
    b->navigationItem()->setPrompt("");
    expectBar(44, "");
    b->navigationItem()->setPrompt("Groceries");
    expectBar(74, "Groceries");

    // The window's width changes: the prompt stays centred on the bar.
    harness.resizeWindow(CGSizeMake(480, 480));
    harness.window()->layoutIfNeeded();
    EXPECT_NEAR(CGRectGetMidX(HeadlessHarness::frameInWindow(bar->promptView())), 240, 1);
    harness.resizeWindow(CGSizeMake(320, 480));

    // Back at a screen without one, the bar is 44 points again.
    ASSERT_TRUE(harness.tapBackButton(navigation));
    harness.finishAnimations();
    expectBar(44, "");
}

TEST_F(NavigationTest, RenderedBarShowsTheTitleCentredOnTheTint)
{
    // A backdrop of known colour behind the pushed screen; the content pixel below is compared
    // with exact white.
    root->view()->setBackgroundColor(UIColor::whiteColor());
    auto b = screen("Groceries");
    b->navigationItem()->setRightBarButtonItem(b->editButtonItem());
    navigation->pushViewController(b, false);
    auto canvas = harness.render(2);
    ASSERT_EQ(canvas->pixelWidth(), 640);
    ASSERT_EQ(canvas->pixelHeight(), 960);
    // The picture is written to the build directory for a person to look at; no check reads it
    // back.
    canvas->writePNG(binaryDir() + "/NavigationTest-pushed@2x.png");

    // The bar's blue-grey, darker at the bottom; the white screen below it.
    PixelRGBA barTop = pixelAt(*canvas, 160, 3), barBottom = pixelAt(*canvas, 160, 41), content = pixelAt(*canvas, 160, 300);
    EXPECT_GT(barTop.b, barTop.r);
    // The sum of the three channels stands for brightness, so the top of the bar has to be lighter
    // than the bottom.
    EXPECT_GT(barTop.r + barTop.g + barTop.b, barBottom.r + barBottom.g + barBottom.b);
    EXPECT_EQ(content, (PixelRGBA{255, 255, 255, 255}));
    // The title is centred and drawn (white glyph pixels inside its frame).
    CGRect title = HeadlessHarness::frameInWindow(navigation->navigationBar()->titleView());
    EXPECT_NEAR(CGRectGetMidX(title), 160, 1);
    // Counting more than 50 near-white pixels shows that glyphs were really drawn; the label's
    // frame would be centred even if it were blank.
    EXPECT_GT(countPixels(*canvas, title, [](PixelRGBA p) { return isWhite(p, 241); }), 50);
    // The back button sits at the left, the Edit button at the right.
    CGRect back = HeadlessHarness::frameInWindow(navigation->navigationBar()->backButtonView());
    EXPECT_LT(CGRectGetMinX(back), 10);
    // Its left end comes to a point and its right corners are rounded: the frame's corners show
    // the bar, its left tip and right edge the button's border.
    auto bar = [&](CGFloat y) { return pixelAt(*canvas, 1, y); };
    // The bar's shade changes with height, so each button pixel is compared with a bar pixel at x
    // = 1 in the same row. Comparing different rows would report a difference that has nothing to
    // do with the button.
    CGFloat top = back.origin.y + 1, middle = CGRectGetMidY(back);
    EXPECT_EQ(pixelAt(*canvas, back.origin.x + 1, top), bar(top)) << "no square corner at the left";
    EXPECT_EQ(pixelAt(*canvas, CGRectGetMaxX(back) - 1, top), bar(top)) << "rounded at the right";
    EXPECT_NE(pixelAt(*canvas, back.origin.x + 1, middle), bar(middle)) << "the point at the left";
    EXPECT_NE(pixelAt(*canvas, CGRectGetMaxX(back) - 1, middle), bar(middle)) << "the right edge";
    EXPECT_GT(CGRectGetMaxX(HeadlessHarness::frameInWindow(navigation->navigationBar()->rightButtonView())), 310);
}

TEST_F(NavigationTest, RenderedSlidesShowBothScreensOnTheirWay)
{
    root->view()->setBackgroundColor(UIColor::redColor());
    auto b = screen("B");
    navigation->pushViewController(b, true);
    b->view()->setBackgroundColor(UIColor::blueColor());
    // Halfway through the slide both screens are visible, with the boundary between them well away
    // from the window's sides.
    harness.advance(transitionHalf);
    auto pushing = harness.render(1);
    pushing->writePNG(binaryDir() + "/NavigationTest-push-mid.png");
    // The old screen leaves to the left as the new one comes in from the right.
    CGFloat edge = CGRectGetMinX(b->view()->presentationFrame());
    // The limits keep the two samples, 10 points either side of the edge, inside the window;
    // failing here stops the test before it reads meaningless pixels.
    ASSERT_GT(edge, 20);
    ASSERT_LT(edge, 300);
    EXPECT_EQ(pixelAt(*pushing, edge - 10, 300), (PixelRGBA{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(*pushing, edge + 10, 300), (PixelRGBA{0, 0, 255, 255}));
    harness.finishAnimations();

    auto editor = screen("E");
    editor->view()->setBackgroundColor(UIColor::greenColor());
    auto modal = UINavigationController::initWithRootViewController(editor);
    b->presentModalViewController(modal, true);
    harness.advance(0.2);
    auto presenting = harness.render(1);
    presenting->writePNG(binaryDir() + "/NavigationTest-present-mid.png");
    // The modal screen's bar rises over the list, which still shows above it.
    CGFloat top = CGRectGetMinY(modal->view()->presentationFrame());
    // Above 60, the sample at top - 10 lies below the covered stack's 44-point bar and hits plain
    // blue. Below 440, the sample at top + 22, the middle of the modal bar, is still inside the
    // 480-point window.
    ASSERT_GT(top, 60);
    ASSERT_LT(top, 440);
    EXPECT_EQ(pixelAt(*presenting, 160, top - 10), (PixelRGBA{0, 0, 255, 255}));
    PixelRGBA modalBar = pixelAt(*presenting, 20, top + 22);
    EXPECT_GT(modalBar.b, modalBar.r);
    // Blue beats red on the bar, but it is not the full 255 of the list's background, so the pixel
    // cannot belong to the screen underneath.
    EXPECT_LT(modalBar.b, 255);
    harness.finishAnimations();
    EXPECT_EQ(pixelAt(*harness.render(1), 160, 300), (PixelRGBA{0, 255, 0, 255}));
}

TEST_F(NavigationTest, StackCoveredByAModalScreenSurvivesAMemoryWarning)
{
    auto list = screen("B");
    navigation->pushViewController(list, false);
    auto modal = UINavigationController::initWithRootViewController(screen("E"));
    list->presentModalViewController(modal, false);
    drain(log);

    // The whole stack, its visible screen B included, is out of the window at this point, so its
    // views may be released.
    harness.sendMemoryWarning();
    EXPECT_TRUE(modal->isViewLoaded()) << "the modal screen is on screen";
    list->dismissModalViewControllerAnimated(false);
    auto calls = drain(log);
    // Searched for and not compared as a full sequence, so the test holds whether or not B's view
    // had to be loaded again on the way back.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "B viewWillAppear"), calls.end());
    EXPECT_EQ(calls.back(), "B viewDidAppear");
    EXPECT_EQ(navigation->view()->window(), harness.window());
    EXPECT_EQ(HeadlessHarness::frameInWindow(list->view()), CGRectMake(0, 44, 320, 436));
    EXPECT_EQ(navigation->navigationBar()->backButtonTitle(), "A");
    // Tapping the back button at the end shows that the returned bar still responds, beyond having
    // the right title and place.
    EXPECT_TRUE(harness.tapBackButton(navigation));
}

}  // namespace
