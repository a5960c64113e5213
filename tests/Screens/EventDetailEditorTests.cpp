// The event editor driven as a user drives it, through the headless harness: clicks on its
// controls and bar buttons, typing, Tab, Space and the shortcuts. What reaches the store (and
// its listeners, in order), what the delegate hears, and what the editor looks like as the
// window grows.

#include "../Foundation/CalendarTestSupport.h"
#include "EventDetailViewController.h"
#include "HeadlessHarness.h"
#include "NSBundle.h"
#include "NSNotificationCenter.h"
#include "TestSupport.h"
#include "UIApplication.h"
#include "UIBarButtonItem.h"
#include "UIButton.h"
#include "UIDatePicker.h"
#include "UIImage.h"
#include "UINavigationController.h"
#include "UINavigationItem.h"
#include "UISegmentedControl.h"
#include "UIWindow.h"

#include <gtest/gtest.h>

#include <functional>

using namespace mirelda::test;

namespace {

const char* kZone = "America/New_York";

// The screen under the editor: its delegate, dismissing it whatever it says, as the list does.
class Presenter : public UIViewController, public EventDetailViewControllerDelegate {
public:
    // One entry for each time the editor reported back, oldest first, so a test can tell a single
    // report from a repeated one.
    std::vector<bool> decisions;
    void eventDetailController(EventDetailViewController&, bool hadChanges) override
    {
        // Recorded before the dismissal, and the dismissal follows for either answer, so a test
        // can check the decision and the closing separately.
        decisions.push_back(hadChanges);
        dismissModalViewControllerAnimated(true);
    }
};

// What each store notification showed of the event under edit, at the moment it was posted.
struct Seen {
    std::string kind;  // "removed" or "inserted"
    std::string title;
    std::string category;
    bool completed;
    std::optional<NSDate> due;
    // Looked up while the notification is being delivered. Asked later, the store would show just
    // its final state, and the moment between removal and insertion would be lost.
    bool inStore;
};

// Turns the store's notifications into a list of records in the order they were posted. The values
// are copied out because the event is shared and changes between removal and insertion; keeping
// the pointer would show the new title in both records.
class Listener : public NSObject {
public:
    std::vector<Seen> seen;
    std::shared_ptr<ToDoEventStore> store;
    void storeDidChange(const NSNotification& note)
    {
        // Notifications without details, without the key in question or with another type behind
        // it are passed over without a record, so a test sees them as a list that is too short.
        if (!note.userInfo) return;
        for (const char* key : {ToDoEventStoreChangeRemovalKey, ToDoEventStoreChangeInsertionKey}) {
            auto it = note.userInfo->find(key);
            if (it == note.userInfo->end()) continue;
            // The pointer form of any_cast gives null for a different type, where the other form
            // would throw in the middle of a delivery.
            const auto* events = std::any_cast<ToDoEventArray>(&it->second);
            if (!events) continue;
            // The key is made into a string for the comparison, since comparing two character
            // pointers would compare addresses.
            for (const auto& e : *events)
                seen.push_back({key == std::string(ToDoEventStoreChangeRemovalKey) ? "removed" : "inserted", e->title(),
                                e->category().value_or("(none)"), e->isCompleted(), e->dueDate(),
                                store->events().count(e) > 0});
        }
    }
};

// A key press with Ctrl held, carrying the letter as its characters; the tests use it for select
// all and for the save shortcut.
UIKey control(const char* characters)
{
    UIKey k;
    k.code = UIKey::Character;
    k.characters = characters;
    k.control = true;
    return k;
}

class EditorTest : public ::testing::Test {
protected:
    // The harness, the store and the events are declared above these two members and so are
    // constructed before them and destroyed after them. They are filled only in SetUp, by which
    // time zone and clock are in force.
    EditorTest() : environment_(kZone, "en_US.UTF-8"), clock_(now()) {}

    // Static because it is called while the fixture is still being constructed. The test of a new
    // event counts its default due date from here too.
    static NSDate now() { return wallClock(kZone, 2026, 12, 22, 12, 0); }

    void SetUp() override
    {
        // The images have to be findable before the application is launched and the editor asks
        // for them; clearing the cache drops what an earlier test may have loaded.
        NSBundle::mainBundle().setResourceDirectoryForTesting(resourceDir());
        UIImage::clearCache();
        store = std::make_shared<ToDoEventStore>();
        rent = ToDoEvent::initWithTitle("Pay rent", wallClock(kZone, 2026, 12, 23, 9, 0));
        rent->setCategory("Home");
        rent->setPriority(2.5f);
        // Added before the listener is registered, so this insertion is not recorded and each test
        // starts with an empty list.
        store->addEvent(rent);
        presenter = std::make_shared<Presenter>();
        harness.launchWithRootViewController(presenter);
        listener = std::make_shared<Listener>();
        listener->store = store;
        // Registered for this one store, so changes in another store are not recorded.
        NSNotificationCenter::defaultCenter().addObserver(listener, &Listener::storeDidChange,
                                                          std::string(ToDoEventStoreDidChangeNotification), store);
    }
    void TearDown() override
    {
        // The default centre and the main bundle outlive the fixture, so the registration and the
        // directory are both undone here.
        NSNotificationCenter::defaultCenter().removeObserver(listener.get());
        NSBundle::mainBundle().setResourceDirectoryForTesting(std::nullopt);
        UIImage::clearCache();
    }

    // Presents the editor as the list screen does, and lets the slide finish.
    void open(const std::shared_ptr<ToDoEvent>& event)
    {
        // The factory wraps the editor in a navigation controller, and the editor is then taken
        // from the top of its stack. The fatal assertions leave only this helper; a test goes on
        // after it even when one fails.
        navigation = EventDetailViewController::modalViewControllerForEvent(event, store, presenter);
        ASSERT_TRUE(navigation);
        editor = std::dynamic_pointer_cast<EventDetailViewController>(navigation->topViewController());
        ASSERT_TRUE(editor);
        presenter->presentModalViewController(navigation, true);
        // The slide has to be over before the controls are clicked, since a click goes to where a
        // control is at that moment.
        harness.finishAnimations();
        ASSERT_TRUE(editor->titleField() && editor->categoryField() && editor->completeStateButton() &&
                    editor->datePicker() && editor->backgroundView());
    }
    std::shared_ptr<UIBarButtonItem> saveItem() const { return editor->navigationItem()->rightBarButtonItem(); }
    std::shared_ptr<UIBarButtonItem> cancelItem() const { return editor->navigationItem()->leftBarButtonItem(); }
    // A missing Save item counts as disabled, so a test that expects a disabled button should also
    // check that the item exists, as the first one does.
    bool saveEnabled() const { return saveItem() && saveItem()->isEnabled(); }
    bool tapSave() { return tap(saveItem()); }
    bool tapCancel() { return tap(cancelItem()); }
    bool tap(const std::shared_ptr<UIBarButtonItem>& item)
    {
        // Whether the click landed is remembered before the animations are run to their end. The
        // dismissal is then complete when the function returns, and editorIsShown can be asked
        // straight away.
        bool tapped = harness.tapBarButtonItem(navigation, item);
        harness.finishAnimations();
        return tapped;
    }
    // Asks the presenter and not the editor, because the fixture still holds the editor after it
    // has been dismissed.
    bool editorIsShown() const { return presenter->modalViewController() != nullptr; }
    std::shared_ptr<UIResponder> focused() const { return harness.window()->firstResponder(); }
    // Selects everything and deletes it, as a user would, so the field's own editing events are
    // sent; setting the text directly might bypass them.
    void clearFocusedField()
    {
        harness.pressKey(control("a"));
        harness.pressKey(UIKey::Backspace);
    }

    HeadlessHarness harness;
    std::shared_ptr<ToDoEventStore> store;
    std::shared_ptr<ToDoEvent> rent;
    std::shared_ptr<Presenter> presenter;
    std::shared_ptr<Listener> listener;
    std::shared_ptr<UINavigationController> navigation;
    std::shared_ptr<EventDetailViewController> editor;

private:
    DateEnvironment environment_;
    PinnedClock clock_;
};

}  // namespace

TEST_F(EditorTest, opensTitledForItsEventWithTheControlsFilledAndSaveDisabled)
{
    // An empty title, no due date and not in the store: the state of an event that is about to be
    // created.
    auto fresh = ToDoEvent::initWithTitle("");
    fresh->setDueDate(std::nullopt);
    auto done = ToDoEvent::initWithTitle("Renew the passport", wallClock(kZone, 2026, 12, 20, 9, 0));
    done->setCompleted(true);
    store->addEvent(done);
    // Adding the second event was heard by the listener. The list is emptied so that the check at
    // the end covers just what the editor did.
    listener->seen.clear();
    struct Case {
        const char* what;
        std::shared_ptr<ToDoEvent> event;
        const char* title;
        const char* field;
        const char* category;
        const char* button;
        const char* image;
        NSDate picker;
    };
    // The fresh event has no date to show, so the picker offers now plus 86400 seconds, noon on 23
    // December. The stored events show their own dates, even the one that is already past.
    const Case cases[] = {
        {"stored", rent, "Event Details", "Pay rent", "Home", "Incomplete", "CompletionState-Incomplete.png", *rent->dueDate()},
        {"stored, completed, no category", done, "Event Details", "Renew the passport", "", "Complete",
         "CompletionState-Complete.png", *done->dueDate()},
        {"fresh", fresh, "New Event", "", "", "Incomplete", "CompletionState-Incomplete.png", now().dateByAddingTimeInterval(86400)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open(c.event);
        EXPECT_EQ(editor->title(), c.title);
        EXPECT_EQ(navigation->viewControllers().size(), 1u);
        ASSERT_TRUE(cancelItem() && saveItem());
        EXPECT_EQ(cancelItem()->title(), "Cancel");
        EXPECT_EQ(saveItem()->title(), "Save");
        EXPECT_FALSE(saveEnabled());
        EXPECT_FALSE(editor->hasChanges());
        EXPECT_EQ(editor->titleField()->text(), c.field);
        EXPECT_EQ(editor->categoryField()->text(), c.category);
        EXPECT_EQ(editor->completeStateButton()->titleForState(UIControlStateNormal), c.button);
        // Images are compared by pointer, which works because looking up a name again gives back
        // the cached object; clearing the cache in between would break this.
        EXPECT_EQ(editor->completeStateButton()->imageForState(UIControlStateNormal), UIImage::imageNamed(c.image));
        EXPECT_EQ(editor->datePicker()->date().timeIntervalSinceReferenceDate(), c.picker.timeIntervalSinceReferenceDate());
        EXPECT_EQ(editor->backgroundView()->alpha(), 1.0);
        EXPECT_EQ(focused(), editor->titleField());
        // Each round has to close its editor, as the next one presents another on the same
        // presenter. The three reports of false are checked after the loop.
        ASSERT_TRUE(tapCancel());
        EXPECT_FALSE(editorIsShown());
    }
    EXPECT_EQ(presenter->decisions, (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(listener->seen.empty());
}

TEST_F(EditorTest, theFirstKeystrokeEnablesSaveAndSaveCommitsTextStillBeingTyped)
{
    open(rent);
    auto id = rent->uniqueID();
    // The caret starts behind the existing text, so this gives "Pay rent soon" and does not
    // replace the title.
    harness.typeText(" soon");
    EXPECT_TRUE(saveEnabled());
    ASSERT_TRUE(editor->changedEvent());
    // The field's handler has not run yet: the working copy still has the old title.
    EXPECT_EQ(editor->changedEvent()->title(), "Pay rent");
    EXPECT_EQ(focused(), editor->titleField());

    // The title field still has the focus and its handler has not run. Save must therefore take
    // the text from the field itself, or the words just typed would be lost.
    ASSERT_TRUE(tapSave());
    // Braces make a list with the single entry true; parentheses would be read as a length.
    EXPECT_EQ(presenter->decisions, std::vector<bool>{true});
    EXPECT_FALSE(editorIsShown());
    EXPECT_EQ(rent->title(), "Pay rent soon");
    // Saving writes into the existing event and does not swap in the working copy, so its identity
    // and the priority, which the editor does not show, come through unchanged.
    EXPECT_EQ(rent->uniqueID(), id);
    EXPECT_EQ(rent->priority(), 2.5f);
    // One event before and one after: the removal and the insertion concern the same object, and
    // no edited duplicate is left in the store.
    EXPECT_EQ(store->events().size(), 1u);
    EXPECT_EQ(store->events().count(rent), 1u);
    // The removal showed the old values with the event out of the store; the insertion the new.
    ASSERT_EQ(listener->seen.size(), 2u);
    EXPECT_EQ(listener->seen[0].kind, "removed");
    EXPECT_EQ(listener->seen[0].title, "Pay rent");
    EXPECT_FALSE(listener->seen[0].inStore);
    EXPECT_EQ(listener->seen[1].kind, "inserted");
    EXPECT_EQ(listener->seen[1].title, "Pay rent soon");
    EXPECT_TRUE(listener->seen[1].inStore);

    // Still the same event to the store: opened again it is "Event Details".
    open(rent);
    EXPECT_EQ(editor->title(), "Event Details");
}

TEST_F(EditorTest, clearingTheTitleRestoresItWhileClearingTheCategoryEmptiesIt)
{
    open(rent);
    clearFocusedField();
    EXPECT_EQ(editor->titleField()->text(), "");
    // A blank title cannot be saved, not even with Ctrl+S.
    EXPECT_FALSE(saveEnabled());
    harness.pressKey(control("s"));
    EXPECT_TRUE(editorIsShown());
    harness.typeText("  ");
    EXPECT_FALSE(saveEnabled());
    harness.pressKey(UIKey::Tab);  // the title field gives up the focus and sends its handler
    EXPECT_EQ(focused(), editor->categoryField());
    EXPECT_EQ(editor->titleField()->text(), "Pay rent");
    EXPECT_EQ(editor->changedEvent()->title(), "Pay rent");
    EXPECT_TRUE(saveEnabled());
    clearFocusedField();
    ASSERT_TRUE(tapSave());
    EXPECT_EQ(rent->title(), "Pay rent");
    EXPECT_EQ(rent->category(), std::optional<std::string>(""));
    ASSERT_EQ(listener->seen.size(), 2u);
    EXPECT_EQ(listener->seen[0].category, "Home");
    EXPECT_EQ(listener->seen[1].category, "");
}

// The first click on Cancel takes the focus from the title field: it must still cancel, and
// leaving a field unedited must not look like a change (no Save offered for an empty new event).
TEST_F(EditorTest, leavingFieldsUneditedKeepsSaveDisabledAndOneClickCancels)
{
    auto fresh = ToDoEvent::initWithTitle("");
    struct Case {
        const char* what;
        bool stored;
        // What the user does between opening the editor and pressing Cancel; the checks after it
        // are the same for each case.
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"stored, Cancel straight away", true, [] {}},
        {"new, Cancel straight away", false, [] {}},
        {"stored, Tab through both fields", true, [&] { harness.pressKey(UIKey::Tab); harness.pressKey(UIKey::Tab); }},
        {"new, a click on the category field", false, [&] { ASSERT_TRUE(harness.tap(editor->categoryField())); }},
        {"stored, a click on the background", true, [&] { harness.tapAt(CGPointMake(160, 430)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Started afresh in each round, so that one entry afterwards means exactly one report for
        // one click.
        presenter->decisions.clear();
        open(c.stored ? rent : fresh);
        c.leave();
        EXPECT_FALSE(saveEnabled());
        EXPECT_FALSE(editor->hasChanges());
        ASSERT_TRUE(tapCancel());
        EXPECT_FALSE(editorIsShown()) << "one click cancels";
        EXPECT_EQ(presenter->decisions, std::vector<bool>{false});
    }
    // The fresh event was opened twice and cancelled, and the store still holds just the first
    // one.
    EXPECT_EQ(store->events().size(), 1u);
    EXPECT_TRUE(listener->seen.empty());
    EXPECT_EQ(rent->title(), "Pay rent");
}

TEST_F(EditorTest, oneClickOnCancelOrSaveActsWhileAnEditedFieldHasTheFocus)
{
    // Cancel goes first. It leaves the event as it was, so the Save round also starts from "Home"
    // and can expect "Home and garden".
    for (bool save : {false, true}) {
        SCOPED_TRACE(save ? "Save" : "Cancel");
        presenter->decisions.clear();
        open(rent);
        harness.pressKey(UIKey::Tab);
        harness.typeText(" and garden");
        ASSERT_EQ(focused(), editor->categoryField());
        ASSERT_TRUE(save ? tapSave() : tapCancel());
        EXPECT_FALSE(editorIsShown());
        EXPECT_EQ(presenter->decisions, std::vector<bool>{save});
        EXPECT_EQ(rent->category(), std::optional<std::string>(save ? "Home and garden" : "Home"));
    }
}

TEST_F(EditorTest, theCompletionButtonTwiceKeepsSaveEnabledAndSaveStillCommits)
{
    open(rent);
    auto button = editor->completeStateButton();
    ASSERT_TRUE(harness.tap(button));
    EXPECT_TRUE(saveEnabled());
    EXPECT_EQ(button->titleForState(UIControlStateNormal), "Complete");
    EXPECT_EQ(button->imageForState(UIControlStateNormal), UIImage::imageNamed("CompletionState-Complete.png"));
    // The button changes the editor's working copy; the event in the store stays incomplete until
    // Save.
    EXPECT_FALSE(rent->isCompleted());
    ASSERT_TRUE(harness.tap(button));
    EXPECT_EQ(button->titleForState(UIControlStateNormal), "Incomplete");
    // Two clicks lead back to the starting value, but the editor remembers that something was
    // touched and does not compare the values.
    EXPECT_TRUE(saveEnabled());
    ASSERT_TRUE(tapSave());
    EXPECT_EQ(presenter->decisions, std::vector<bool>{true});
    // The save is carried out in full although no value differs: the store announces a removal and
    // an insertion as after a real edit.
    ASSERT_EQ(listener->seen.size(), 2u);
    EXPECT_EQ(listener->seen[0].kind, "removed");
    EXPECT_EQ(listener->seen[1].kind, "inserted");
    EXPECT_FALSE(rent->isCompleted());
}

TEST_F(EditorTest, cancelAfterChangesLeavesTheEventAndTheStoreAsTheyWere)
{
    open(rent);
    harness.typeText("!");
    harness.pressKey(UIKey::Tab);
    harness.typeText(" and garden");
    ASSERT_TRUE(harness.tap(editor->completeStateButton()));
    // By now the Tab has run the title's handler, so the working copy holds the new title while
    // the original does not.
    EXPECT_EQ(editor->changedEvent()->title(), "Pay rent!");
    ASSERT_TRUE(tapCancel());
    // False although there were changes: the flag tells the delegate whether they were saved, not
    // whether the user made them.
    EXPECT_EQ(presenter->decisions, std::vector<bool>{false});
    EXPECT_EQ(rent->title(), "Pay rent");
    EXPECT_EQ(rent->category(), std::optional<std::string>("Home"));
    EXPECT_FALSE(rent->isCompleted());
    EXPECT_EQ(rent->dueDate(), std::optional<NSDate>(wallClock(kZone, 2026, 12, 23, 9, 0)));
    EXPECT_TRUE(listener->seen.empty());
}

TEST_F(EditorTest, aNewEventJoinsTheStoreDueWhenThePickerShowed)
{
    auto fresh = ToDoEvent::initWithTitle("");
    fresh->setDueDate(std::nullopt);
    open(fresh);
    // Read before the clock moves on, as the value the user saw. Saving five seconds later must
    // store this date and not one counted anew from the later time.
    NSDate shown = editor->datePicker()->date();
    EXPECT_EQ(shown.timeIntervalSinceReferenceDate(), now().dateByAddingTimeInterval(86400).timeIntervalSinceReferenceDate());
    harness.typeText("Buy stamps");
    harness.advance(5);  // the copy is made later than the picker was filled
    ASSERT_TRUE(tapSave());
    EXPECT_EQ(presenter->decisions, std::vector<bool>{true});
    EXPECT_EQ(fresh->title(), "Buy stamps");
    EXPECT_EQ(fresh->dueDate(), std::optional<NSDate>(shown));
    EXPECT_EQ(store->events().count(fresh), 1u);
    EXPECT_EQ(store->events().size(), 2u);
    // The removal of an event the store never held is announced too, and finds nothing.
    ASSERT_EQ(listener->seen.size(), 2u);
    EXPECT_EQ(listener->seen[0].kind, "removed");
    // At the time of the removal the event still has its old state, without a date; the date from
    // the picker is written before the insertion is announced.
    EXPECT_EQ(listener->seen[0].due, std::nullopt);
    EXPECT_FALSE(listener->seen[0].inStore);
    EXPECT_EQ(listener->seen[1].due, std::optional<NSDate>(shown));
}

TEST_F(EditorTest, aNewEventSavedWithNoChangeIsNotAdded)
{
    auto fresh = ToDoEvent::initWithTitle("");
    open(fresh);
    // Ctrl+S presses only an enabled Save: nothing happens.
    harness.pressKey(control("s"));
    // Any dismissal the shortcut might have started would be finished by now, so an editor that is
    // still shown really did ignore the key.
    harness.finishAnimations();
    EXPECT_TRUE(editorIsShown());
    EXPECT_TRUE(presenter->decisions.empty());
    EXPECT_EQ(store->events().count(fresh), 0u);
}

TEST_F(EditorTest, aNewEventCanBeSavedOnlyOnceItsTitleHasMoreThanSpaces)
{
    auto fresh = ToDoEvent::initWithTitle("");
    open(fresh);
    // A change elsewhere is a change, but there is still no title to save.
    ASSERT_TRUE(harness.tap(editor->completeStateButton()));
    ASSERT_TRUE(editor->changedEvent());
    EXPECT_FALSE(saveEnabled());
    editor->titleField()->becomeFirstResponder();
    struct Step {
        const char* what;
        std::function<void()> act;
        bool enabled;
    };
    const Step steps[] = {
        {"spaces", [&] { harness.typeText(" \u00a0 "); }, false},
        {"a letter", [&] { harness.typeText("x"); }, true},
        {"the letter taken back", [&] { harness.pressKey(UIKey::Backspace); }, false},
        {"a word", [&] { harness.typeText("Buy stamps"); }, true},
        {"all cleared", [&] { clearFocusedField(); }, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(saveEnabled(), step.enabled);
    }
    // Tab out with the field blank: Save stays disabled and Ctrl+S adds nothing.
    harness.pressKey(UIKey::Tab);
    EXPECT_FALSE(saveEnabled());
    harness.pressKey(control("s"));
    harness.finishAnimations();
    EXPECT_TRUE(editorIsShown());
    EXPECT_EQ(store->events().count(fresh), 0u);
    editor->doneAction();
    EXPECT_EQ(store->events().count(fresh), 0u);

    editor->titleField()->becomeFirstResponder();
    harness.typeText(" Buy stamps ");
    EXPECT_TRUE(saveEnabled());
    ASSERT_TRUE(tapSave());
    EXPECT_EQ(store->events().count(fresh), 1u);
    EXPECT_EQ(fresh->title(), " Buy stamps ");
}

TEST_F(EditorTest, theKeyboardReachesEveryControlAndTheShortcutsSaveAndCancel)
{
    open(rent);
    EXPECT_EQ(focused(), editor->titleField());
    harness.pressKey(UIKey::Tab);
    EXPECT_EQ(focused(), editor->categoryField());
    // Passing through a field changes nothing.
    EXPECT_FALSE(saveEnabled());
    harness.pressKey(UIKey::Tab);
    EXPECT_EQ(focused(), editor->completeStateButton());
    harness.pressKey(UIKey::Space);
    EXPECT_EQ(editor->completeStateButton()->titleForState(UIControlStateNormal), "Complete");
    EXPECT_TRUE(saveEnabled());
    // The priority: the event's 2.5 shows as Low; Left picks Normal, which is 2.
    harness.pressKey(UIKey::Tab);
    ASSERT_EQ(focused(), editor->priorityControl());
    EXPECT_EQ(editor->priorityControl()->selectedSegmentIndex(), 2);
    harness.pressKey(UIKey::Left);
    EXPECT_EQ(editor->changedEvent()->priority(), 2.0f);
    harness.pressKey(UIKey::Tab);
    EXPECT_EQ(focused(), editor->datePicker());
    // The picker's first part is the month: Up moves the due date a month on.
    harness.pressKey(UIKey::Up);
    NSDate picked = editor->datePicker()->date();
    EXPECT_NE(picked, *rent->dueDate());
    EXPECT_EQ(editor->changedEvent()->dueDate(), std::optional<NSDate>(picked));
    // Shift+Tab goes back through the picker's parts and on to the priority and the button.
    UIKey back;
    back.code = UIKey::Tab;
    back.shift = true;
    for (std::size_t i = 0; i < 8 && focused() == editor->datePicker(); ++i) harness.pressKey(back);
    EXPECT_EQ(focused(), editor->priorityControl());
    harness.pressKey(back);
    EXPECT_EQ(focused(), editor->completeStateButton());

    harness.pressKey(control("s"));
    harness.finishAnimations();
    EXPECT_EQ(presenter->decisions, std::vector<bool>{true});
    EXPECT_TRUE(rent->isCompleted());
    EXPECT_EQ(rent->dueDate(), std::optional<NSDate>(picked));
    EXPECT_EQ(rent->priority(), 2.0f);

    open(rent);
    harness.typeText("x");
    harness.pressKey(UIKey::Escape);
    harness.finishAnimations();
    EXPECT_EQ(presenter->decisions, (std::vector<bool>{true, false}));
    EXPECT_EQ(rent->title(), "Pay rent");
}

TEST_F(EditorTest, returnInAFieldEndsItsEditAndTheHandlerRuns)
{
    open(rent);
    harness.typeText(" today");
    harness.pressKey(UIKey::Return);
    // Return leaves no control focused and does not press Save: the new title reaches the working
    // copy and the stored event keeps the old one.
    EXPECT_EQ(focused(), nullptr);
    EXPECT_EQ(editor->changedEvent()->title(), "Pay rent today");
    EXPECT_EQ(rent->title(), "Pay rent");
}

// A window too short for the form scrolls it: every control can be brought into view by the
// wheel, a drag or the keyboard, and Tab scrolls to the control it focuses.
TEST_F(EditorTest, inAShortWindowEveryControlCanBeScrolledTo)
{
    const CGFloat windowHeight = 220;
    auto shows = [&](const std::shared_ptr<UIView>& control) {
        CGRect f = HeadlessHarness::frameInWindow(control);
        return f.origin.y >= 44 && CGRectGetMaxY(f) <= windowHeight;
    };
    UIKey shiftTab;
    shiftTab.code = UIKey::Tab;
    shiftTab.shift = true;
    struct Case {
        const char* what;
        std::function<void()> scroll;
        bool picksTheFocus;
    };
    const Case cases[] = {
        {"the wheel over the form's margin", [&] { for (int i = 0; i < 6; ++i) harness.scroll(CGPointMake(10, 150), CGPointMake(0, 40)); }, false},
        {"a drag", [&] { harness.drag(CGPointMake(10, 200), CGPointMake(10, 50)); }, false},
        {"End from the completion button", [&] { harness.pressKey(UIKey::Tab); harness.pressKey(UIKey::Tab); harness.pressKey(UIKey::End); }, false},
        {"Tab to the picker", [&] { for (int i = 0; i < 4; ++i) harness.pressKey(UIKey::Tab); }, true},
        {"Shift+Tab from the title, past the bar's Cancel, round to the picker's last part",
         [&] { harness.pressKey(shiftTab); harness.pressKey(shiftTab); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        harness.resizeWindow(CGSizeMake(320, windowHeight));
        open(rent);
        harness.render(1);
        ASSERT_FALSE(shows(editor->datePicker())) << "the picker starts below the window's edge";
        c.scroll();
        // Wheel and key glides run on the scroll view's own frames.
        harness.advance(1);
        harness.finishAnimations();
        EXPECT_TRUE(shows(editor->datePicker()));
        EXPECT_EQ(focused() == editor->datePicker(), c.picksTheFocus);
        // Now within reach of the mouse: a click on the picker lands on it.
        CGRect picker = HeadlessHarness::frameInWindow(editor->datePicker());
        auto hit = harness.window()->hitTest(CGPointMake(CGRectGetMidX(picker), CGRectGetMidY(picker)), nullptr);
        EXPECT_TRUE(hit && (hit == editor->datePicker() || hit->isDescendantOfView(editor->datePicker().get())));

        // Tab round to the title scrolls back up to it.
        for (int i = 0; i < 12 && (i == 0 || focused() != editor->titleField()); ++i) harness.pressKey(UIKey::Tab);
        ASSERT_EQ(focused(), editor->titleField());
        harness.advance(1);
        harness.finishAnimations();
        EXPECT_TRUE(shows(editor->titleField()));
        ASSERT_TRUE(tapCancel());
    }
    // A window the form fits does not scroll.
    harness.resizeWindow(CGSizeMake(320, 480));
    open(rent);
    harness.render(1);
    harness.scroll(CGPointMake(10, 150), CGPointMake(0, 120));
    harness.advance(1);
    EXPECT_EQ(HeadlessHarness::frameInWindow(editor->titleField()).origin.y, 44 + 34);
}

// Scrolling a short form with the wheel passes over the date picker without editing the date; once
// the picker has the focus the wheel steps it.
TEST_F(EditorTest, theWheelScrollsTheFormPastAnUnfocusedDatePickerAndStepsAFocusedOne)
{
    harness.resizeWindow(CGSizeMake(320, 220));
    open(rent);
    harness.render(1);
    auto picker = editor->datePicker();
    const NSDate due = picker->date();
    const CGRect before = HeadlessHarness::frameInWindow(picker);
    // The pointer stays at this place in the window while the form moves beneath it, 35 points
    // above the lower edge of the 220 point window.
    const CGPoint at = CGPointMake(CGRectGetMidX(before), 185);
    // Each notch is allowed to glide to its end before the next, so the date and the position are
    // read when nothing is moving any more.
    auto wheelDown = [&](int notches) {
        for (int i = 0; i < notches; ++i) {
            harness.scroll(at, CGPointMake(0, 40));
            harness.advance(1);
            harness.finishAnimations();
        }
    };
    // Twelve notches of 40 points ask for 480, more than twice the window's height, enough to
    // bring the picker under the pointer. The next checks show that it got there with its date
    // untouched.
    wheelDown(12);
    const CGRect after = HeadlessHarness::frameInWindow(picker);
    EXPECT_LT(after.origin.y, before.origin.y) << "the form scrolled";
    ASSERT_TRUE(CGRectContainsPoint(after, at)) << "the picker came under the pointer";
    EXPECT_EQ(picker->date(), due);
    EXPECT_FALSE(saveEnabled());
    EXPECT_NE(focused(), picker);

    // A click focuses the part under the pointer; from then on the wheel steps it.
    harness.tapAt(at);
    ASSERT_EQ(focused(), picker);
    wheelDown(1);
    EXPECT_NE(picker->date(), due);
    // One notch has one effect: with the picker focused it goes to the date and no longer to the
    // form.
    EXPECT_EQ(HeadlessHarness::frameInWindow(picker).origin.y, after.origin.y) << "the form stays put";
    EXPECT_TRUE(saveEnabled());
}

TEST_F(EditorTest, theFormFitsAt320PointsAndStaysWholeAsTheWindowGrowsOrNarrows)
{
    open(rent);
    // Resizes the window under the editor that is already open and measures it anew, so each size
    // starts from the layout left by the one before.
    auto check = [&](CGSize window) {
        SCOPED_TRACE(std::to_string(int(window.width)) + "x" + std::to_string(int(window.height)));
        harness.resizeWindow(window);
        harness.render(1);
        CGRect background = HeadlessHarness::frameInWindow(editor->backgroundView());
        EXPECT_EQ(background.size.width, window.width);
        EXPECT_EQ(CGRectGetMaxY(background), window.height);
        std::vector<std::shared_ptr<UIView>> controls{editor->titleField(), editor->categoryField(),
                                                      editor->completeStateButton(), editor->datePicker()};
        // Carries the lower edge of the control above from one step to the next. It starts with
        // the bar, so the title field has to begin at 52 or lower.
        CGFloat previousBottom = 44;  // below the navigation bar
        for (const auto& control : controls) {
            CGRect f = HeadlessHarness::frameInWindow(control);
            EXPECT_GE(f.origin.y, previousBottom + 8) << "overlaps or crowds the control above";
            // With 20 points kept free on both sides, a 320 point window leaves exactly the
            // column's 280, a 200 point window leaves 160, and in wider windows the surplus goes
            // to the margins.
            EXPECT_GE(f.origin.x, 20);
            EXPECT_LE(CGRectGetMaxX(f), window.width - 20);
            // Centred, as one column.
            EXPECT_NEAR(CGRectGetMidX(f), window.width / 2, 1);
            // The column's full width, or as much of it as a narrower window leaves.
            EXPECT_GE(f.size.width, std::min<CGFloat>(280, window.width - 40));
            previousBottom = CGRectGetMaxY(f);
        }
        // The last control must end above the window's lower edge, so at these heights the form
        // needs no scrolling.
        EXPECT_LT(previousBottom, window.height);
    };
    check(CGSizeMake(320, 480));
    check(CGSizeMake(700, 480));
    check(CGSizeMake(320, 900));
    check(CGSizeMake(1024, 768));
    // Narrower than the column: it narrows with the window, and widens back.
    check(CGSizeMake(200, 480));
    // Back to the first size after the narrowest one: a column that kept its reduced width would
    // fail the check for 280 points here.
    check(CGSizeMake(320, 480));
}
