// The whole app by the keyboard alone, launched from its main interface file on a saved file:
// open a category, switch the mode, add, edit, cancel, delete, go back, quit; the saved file
// then holds what the keys did.

#include "LaunchedAppFixture.h"

#include "EventDetailViewController.h"
#include "MireldaAppDelegate.h"
#include "PixelTestSupport.h"
#include "NSURL.h"
#include "UIApplication.h"
#include "UINavigationBar.h"
#include "UINavigationItem.h"
#include "UISegmentedControl.h"
#include "UITextField.h"
#include "UIWindow.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace mirelda::test;

namespace {

class KeyboardPathTest : public LaunchedAppFixture {
protected:
    void SetUp() override
    {
        launchWithEvents({{"Call the plumber", "Home", fixtureDay(0, 9), 2},
                          {"Send the report", "Work", fixtureDay(1, 10), 1},
                          {"Read a book", std::nullopt, fixtureDay(2, 20), 3, true}});
    }
};

TEST_F(KeyboardPathTest, EveryScreenWorksByTheKeyboardAlone)
{
    // Launch: the root table has the focus and its first row the highlight.
    auto root = topTable();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->style(), UITableViewStyleGrouped) << "the main interface file's style";
    EXPECT_EQ(harness.application()->windowTitle(), "Mirelda");
    EXPECT_TRUE(root->isFirstResponder());
    EXPECT_EQ(highlightedTitle(), "All Events");

    // Down to a category and back up, Return opens "All Events".
    press(UIKey::Down);
    EXPECT_EQ(highlightedTitle(), "Home");
    press(UIKey::Up);
    press(UIKey::Return);
    auto list = std::dynamic_pointer_cast<ToDoListViewController>(navigation->topViewController());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->title(), "All Events");
    EXPECT_TRUE(list->tableView()->isFirstResponder());
    EXPECT_EQ(highlightedTitle(), "Call the plumber");

    // The mode: Ctrl+2 and Ctrl+1, and Left/Right on the focused switcher.
    auto switcher = std::dynamic_pointer_cast<UISegmentedControl>(list->titleView());
    ASSERT_TRUE(switcher);
    press(controlKey("2"));
    EXPECT_EQ(list->displayMode(), ToDoListDisplayModeByPriority);
    EXPECT_EQ(switcher->selectedSegmentIndex(), 1);
    EXPECT_EQ(visibleTitles(*list->tableView()), (std::vector<std::vector<std::string>>{{"Send the report", "Call the plumber"}}));
    press(controlKey("1"));
    EXPECT_EQ(list->displayMode(), ToDoListDisplayModeByDate);
    EXPECT_EQ(switcher->selectedSegmentIndex(), 0);
    for (int tabs = 0; tabs < 6 && !switcher->isFirstResponder(); ++tabs) press(UIKey::Tab);
    ASSERT_TRUE(switcher->isFirstResponder()) << "Tab reaches the switcher";
    press(UIKey::Right);
    EXPECT_EQ(list->displayMode(), ToDoListDisplayModeByPriority);
    press(UIKey::Left);
    EXPECT_EQ(list->displayMode(), ToDoListDisplayModeByDate);
    for (int tabs = 0; tabs < 6 && !list->tableView()->isFirstResponder(); ++tabs) press(UIKey::Tab);
    ASSERT_TRUE(list->tableView()->isFirstResponder()) << "Tab comes back to the table";

    // Add: Ctrl+N does nothing until Ctrl+E shows the Add button; the editor opens with the title
    // field focused; Tab, typing and Ctrl+S save.
    press(controlKey("n"));
    EXPECT_FALSE(editor());
    press(controlKey("e"));
    EXPECT_TRUE(list->isEditing());
    press(controlKey("n"));
    ASSERT_TRUE(editor());
    EXPECT_TRUE(editor()->titleField()->isFirstResponder());
    harness.typeText("Buy milk");
    press(UIKey::Tab);
    harness.typeText("Errands");
    press(controlKey("s"));
    EXPECT_FALSE(editor()) << "Save dismissed the editor";
    auto milk = eventTitled(*delegate->eventStore(), "Buy milk");
    ASSERT_TRUE(milk);
    EXPECT_EQ(milk->category(), "Errands");
    EXPECT_TRUE(milk->dueDate()) << "the date the picker showed";
    // Escape leaves editing mode as Done does, and stays on the list; Ctrl+E toggles it too.
    press(UIKey::Escape);
    EXPECT_FALSE(list->isEditing());
    EXPECT_EQ(navigation->topViewController(), list);
    press(controlKey("e"));
    EXPECT_TRUE(list->isEditing());
    press(controlKey("e"));
    EXPECT_FALSE(list->isEditing());

    // Edit the highlighted row, then cancel another edit with Escape.
    list->tableView()->highlightRowForKeyboard(NSIndexPath(0, 0));
    press(UIKey::Return);
    ASSERT_TRUE(editor());
    EXPECT_EQ(editor()->originalEvent()->title(), "Call the plumber");
    press(UIKey::End);
    harness.typeText(" today");
    press(controlKey("s"));
    EXPECT_FALSE(editor());
    EXPECT_TRUE(eventTitled(*delegate->eventStore(), "Call the plumber today"));
    EXPECT_TRUE(list->tableView()->isFirstResponder()) << "the list has the focus again";
    press(UIKey::Return);
    ASSERT_TRUE(editor());
    harness.typeText("never saved");
    press(UIKey::Escape);
    EXPECT_FALSE(editor()) << "Escape is the editor's Cancel";
    EXPECT_EQ(navigation->topViewController(), list) << "and does not go back as well";

    // Delete the highlighted row: Delete asks, Return confirms.
    list->tableView()->highlightRowForKeyboard(NSIndexPath(1, 0));
    std::string doomed = highlightedTitle();
    EXPECT_EQ(doomed, "Send the report");
    press(UIKey::Delete);
    press(UIKey::Return);
    EXPECT_FALSE(eventTitled(*delegate->eventStore(), doomed));

    // Back with Escape, in again, back with Alt+Left.
    press(UIKey::Escape);
    EXPECT_EQ(navigation->topViewController(), navigation->viewControllers().front());
    EXPECT_EQ(visibleTitles(*topTable()), (std::vector<std::vector<std::string>>{{"All Events"}, {"Errands", "Home"}}));
    EXPECT_TRUE(topTable()->isFirstResponder());
    press(UIKey::Return);
    EXPECT_NE(navigation->topViewController(), navigation->viewControllers().front());
    press(altKey(UIKey::Left));
    EXPECT_EQ(navigation->topViewController(), navigation->viewControllers().front());

    // Ctrl+Q ends the app, which saves.
    press(controlKey("q"));
    EXPECT_TRUE(harness.application()->isTerminating());
    auto saved = ToDoEventStore::eventStoreFromPlist(MireldaAppDelegate::savedEventsURL());
    ASSERT_TRUE(saved);
    std::set<std::string> titles;
    for (const auto& event : saved->events()) titles.insert(event->title());
    EXPECT_EQ(titles, (std::set<std::string>{"Buy milk", "Call the plumber today", "Read a book"}));
}

TEST_F(KeyboardPathTest, KeysTypedDuringASlideActOnTheScreenThatSlidesIn)
{
    // Typed ahead, no key waiting for the picture: Return opens the list and, while it slides in,
    // Down Down and Return reach it and open its third row; Escape cancels that editor once it is
    // up and Escape goes back, each typed during the slide before it.
    auto type = [&](const std::vector<UIKey>& keys) {
        for (const auto& key : keys) {
            harness.pressKey(key);
            harness.advance(0.05);
        }
    };
    type({plainKey(UIKey::Return), plainKey(UIKey::Down), plainKey(UIKey::Down), plainKey(UIKey::Return)});
    harness.finishAnimations();
    auto list = std::dynamic_pointer_cast<ToDoListViewController>(navigation->topViewController());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->title(), "All Events");
    ASSERT_TRUE(editor()) << "the second Return reached the list";
    EXPECT_EQ(editor()->originalEvent()->title(), "Read a book");

    // Text typed while the editor slides in goes into its title field.
    press(UIKey::Escape);
    harness.pressKey(controlKey("e"));
    harness.pressKey(controlKey("n"));
    harness.typeText("Typed ahead");
    harness.finishAnimations();
    ASSERT_TRUE(editor());
    EXPECT_EQ(editor()->titleField()->text(), "Typed ahead");
    press(UIKey::Escape);
    press(controlKey("e"));

    type({plainKey(UIKey::Return), plainKey(UIKey::Escape), plainKey(UIKey::Escape)});
    harness.finishAnimations();
    EXPECT_FALSE(editor());
    EXPECT_EQ(navigation->topViewController(), navigation->viewControllers().front());
    EXPECT_EQ(highlightedTitle(), "All Events") << "the row that was opened";
}

// A burst of keys that each slide a screen in or out settles with its last slide: each waiting
// key finishes the slide before it at once. Ten keys, sent between two frames, are all done one
// frame later, and the last slide ends in its own duration, not in ten.
TEST_F(KeyboardPathTest, ABurstOfKeysFinishesEachSlideAtOnceAndPlaysOnlyTheLast)
{
    auto root = navigation->topViewController();
    std::vector<UIKey> burst;
    for (int i = 0; i < 5; ++i) {
        burst.push_back(plainKey(UIKey::Return));  // All Events
        burst.push_back(plainKey(UIKey::Escape));  // back
    }
    burst.push_back(plainKey(UIKey::Return));
    for (const auto& key : burst) harness.pressKey(key);
    harness.advance(1.0 / 60);
    EXPECT_FALSE(harness.application()->hasPendingInput()) << "keys still wait for slides";
    ASSERT_TRUE(list()) << "the last Return did not open the list";
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_TRUE(UIViewController::isTransitionInProgress()) << "the last slide plays, rather than jump";
    harness.advance(UINavigationController::transitionDuration + 0.05);
    EXPECT_FALSE(UIViewController::isTransitionInProgress()) << "more than the last slide played";
    EXPECT_EQ(list()->view()->frame().origin.x, 0) << "the list is not in place";

    // Text typed while the editor slides in still reaches its field, and a key after it acts on
    // the editor, not on the list that presented it.
    harness.pressKey(controlKey("e"));
    harness.pressKey(controlKey("n"));
    harness.typeText("Quick");
    harness.pressKey(plainKey(UIKey::Escape));
    harness.advance(1.0 / 60);
    EXPECT_FALSE(harness.application()->hasPendingInput());
    harness.finishAnimations();
    EXPECT_FALSE(editor()) << "the Escape did not cancel the editor";
    ASSERT_TRUE(list());
    EXPECT_TRUE(list()->isEditing());
    EXPECT_NE(root, navigation->topViewController());
}

TEST_F(KeyboardPathTest, TheHighlightFollowsTheItemThroughSavesModesAndGoingBack)
{
    // Into "Work", back: the categories highlight the row that was opened.
    press(UIKey::Down);
    press(UIKey::Down);
    ASSERT_EQ(highlightedTitle(), "Work");
    press(UIKey::Return);
    press(UIKey::Escape);
    EXPECT_EQ(highlightedTitle(), "Work");

    // Into "All Events": renaming the second event keeps it highlighted, and Return edits it again.
    press(UIKey::Home);
    press(UIKey::Return);
    press(UIKey::Down);
    ASSERT_EQ(highlightedTitle(), "Send the report");
    press(UIKey::Return);
    press(UIKey::End);
    harness.typeText(" twice");
    press(controlKey("s"));
    ASSERT_FALSE(editor());
    EXPECT_EQ(highlightedTitle(), "Send the report twice");
    // The mode switch keeps it too (the priority mode lists it first: priority 1).
    press(controlKey("2"));
    EXPECT_EQ(highlightedTitle(), "Send the report twice");
    EXPECT_EQ(topTable()->indexPathForHighlightedRow(), NSIndexPath(0, 0));
    press(controlKey("1"));
    EXPECT_EQ(highlightedTitle(), "Send the report twice");

    // A new event, once saved, is the highlighted row; the category it brings goes before
    // "Work", and going back still highlights "All Events", the row that was opened.
    press(controlKey("e"));
    press(controlKey("n"));
    harness.typeText("Buy milk");
    press(UIKey::Tab);
    harness.typeText("Errands");
    press(controlKey("s"));
    ASSERT_FALSE(editor());
    EXPECT_EQ(highlightedTitle(), "Buy milk");
    press(controlKey("e"));
    press(UIKey::Escape);
    EXPECT_EQ(highlightedTitle(), "All Events");
    press(UIKey::End);
    press(UIKey::Return);
    press(UIKey::Escape);
    EXPECT_EQ(highlightedTitle(), "Work") << "found by its title at its new row";
    EXPECT_EQ(topTable()->indexPathForHighlightedRow(), NSIndexPath(1, 2));
}

TEST_F(KeyboardPathTest, TabReachesTheBarsButtonsLeftToRightAndSpaceOrReturnPressesThem)
{
    press(UIKey::Return);
    auto list = std::dynamic_pointer_cast<ToDoListViewController>(navigation->topViewController());
    ASSERT_TRUE(list);
    auto bar = navigation->navigationBar();
    auto switcher = list->titleView();
    auto focused = [&] { return std::dynamic_pointer_cast<UIView>(harness.window()->firstResponder()); };
    // The cycle from the table, in editing mode and out of it: the bar left to right, then the list.
    auto cycle = [&] {
        std::vector<std::shared_ptr<UIView>> stops;
        for (int tabs = 0; tabs < 4; ++tabs) {
            press(UIKey::Tab);
            stops.push_back(focused());
        }
        return stops;
    };
    EXPECT_TRUE(topTable()->isFirstResponder());
    EXPECT_EQ(cycle(), (std::vector<std::shared_ptr<UIView>>{bar->backButtonView(), switcher, bar->rightButtonView(), topTable()}));
    // The ring, dark on the bar's tint, shows only on the focused button.
    auto ringPixels = [&](const std::shared_ptr<UIView>& button) {
        auto canvas = harness.render(1);
        return countPixels(*canvas, HeadlessHarness::frameInWindow(button),
                           [](PixelRGBA p) { return near(p, 5, 18, 51, 12); });
    };
    press(UIKey::Tab);
    ASSERT_EQ(focused(), bar->backButtonView());
    EXPECT_GT(ringPixels(bar->backButtonView()), 20);
    EXPECT_EQ(ringPixels(bar->rightButtonView()), 0);
    press(UIKey::Tab);
    press(UIKey::Tab);
    ASSERT_EQ(focused(), bar->rightButtonView());
    EXPECT_GT(ringPixels(bar->rightButtonView()), 20);
    press(UIKey::Return);
    EXPECT_TRUE(list->isEditing()) << "Return pressed Edit";

    topTable()->becomeFirstResponder();
    EXPECT_EQ(cycle(), (std::vector<std::shared_ptr<UIView>>{bar->leftButtonView(), switcher, bar->rightButtonView(), topTable()}))
        << "Add in the back button's place";
    for (int tabs = 0; tabs < 3; ++tabs) press(UIKey::Tab);
    ASSERT_EQ(focused(), bar->rightButtonView());
    press(UIKey::Space);
    EXPECT_FALSE(list->isEditing()) << "Space pressed Done";

    topTable()->becomeFirstResponder();
    press(UIKey::Tab);
    ASSERT_EQ(focused(), bar->backButtonView());
    press(UIKey::Space);
    EXPECT_EQ(navigation->topViewController(), navigation->viewControllers().front());
    EXPECT_TRUE(topTable()->isFirstResponder()) << "the screen that appeared has the focus";
}

}  // namespace
