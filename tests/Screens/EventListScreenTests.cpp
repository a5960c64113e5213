// The event list: loading and filtering, the two display modes and their switcher, deletion
// (the row, or its section when it was the section's last, sliding left, without a full reload),
// the editor opened on a row or on a new event, and the store's notifications.

#include "ScreenTestSupport.h"

#include "EventDetailViewController.h"
#include "KeyTestSupport.h"
#include "NSNotificationCenter.h"
#include "PixelTestSupport.h"
#include "ToDoTitleAndPriorityCell.h"
#include "UIApplication.h"
#include "UIBarButtonItem.h"
#include "UIDatePicker.h"
#include "UINavigationItem.h"
#include "UISegmentedControl.h"
#include "UIWindow.h"

#include <gtest/gtest.h>

#include <functional>

using namespace mirelda::test;

namespace {

using Titles = std::vector<std::vector<std::string>>;

// Three days: two events on the first, one on the second, one on the third; one completed, one
// without category, two categories that differ only in letter case.
const std::vector<FixtureEvent> kWeek = {
    {"Call the plumber", "Home", fixtureDay(0, 9), 2},
    {"Water the plants", "home", fixtureDay(0, 18), 1},
    {"Send the report", "Work", fixtureDay(1, 10), 3, true},
    {"Read a book", std::nullopt, fixtureDay(2, 20), 0.5},
};

// Fixture for the list's tests. Its helpers work through the harness, so they need a launched app:
// call openAll(), or launch() and open(), first. A fatal ASSERT inside a helper leaves just that
// helper, and the test goes on with its next line.
class EventListScreenTest : public ScreensFixture {
protected:
    std::shared_ptr<ToDoListViewController> openAll()
    {
        // Launches on a newly made store, so a test can call this in a loop and have all four
        // events back, whatever the round before deleted.
        launch(makeStore(kWeek));
        auto list = open("All Events");
        // An EXPECT, because gtest's fatal ASSERT macros cannot be used in a function that returns
        // a value. This is why callers assert the returned list again before they dereference it.
        EXPECT_TRUE(list);
        return list;
    }
    std::shared_ptr<UISegmentedControl> switcher(const ToDoListViewController& list)
    {
        // The cast gives null when the title view is something other than a segmented control;
        // chooseSegment turns that into a failure.
        return std::dynamic_pointer_cast<UISegmentedControl>(list.titleView());
    }
    // Clicks a segment of the switcher in the bar.
    void chooseSegment(const ToDoListViewController& list, int segment)
    {
        auto control = switcher(list);
        ASSERT_TRUE(control);
        CGRect frame = HeadlessHarness::frameInWindow(control);
        // The segment's rectangle is in the control's own coordinates, so the control's origin in
        // the window is added to its middle. For a control at x 100 and a segment from 80 to 160,
        // the click lands at 100 + 120 = 220.
        CGRect part = control->rectForSegmentAtIndex(segment);
        harness.tapAt(CGPointMake(frame.origin.x + CGRectGetMidX(part), frame.origin.y + CGRectGetMidY(part)));
        harness.finishAnimations();
    }
    // Asks the data source and not the drawn headers, so sections scrolled out of view are covered
    // too. A section without a title gives "(none)", which keeps it apart from one whose title is
    // empty.
    std::vector<std::string> headers(UITableView& table)
    {
        std::vector<std::string> titles;
        for (std::size_t s = 0; s < table.numberOfSections(); ++s) {
            auto title = table.dataSource()->titleForHeaderInSection(table, s);
            titles.push_back(title.value_or("(none)"));
        }
        return titles;
    }
    // The header text expected for the day of the named event, made by the cell class's own
    // function, so the tests hold no date format. The event must still be in the store. A missing
    // text becomes "", which does not match the "(none)" of headers(), so two missing titles
    // cannot pass as equal.
    static std::string dayOf(const std::string& title, const ToDoEventStore& store)
    {
        return ToDoTitleAndPriorityCell::titleForHeaderWithFirstSectionEvent(eventTitled(store, title)).value_or("");
    }
    // Swipes the row sideways and taps its Delete button.
    void swipeToDelete(UITableView& table, const std::string& title)
    {
        auto cell = cellTitled(table, title);
        ASSERT_TRUE(cell) << title;
        CGRect frame = HeadlessHarness::frameInWindow(cell);
        // From 20 points inside the right edge to 60 points inside the left one. On a row 320 wide
        // at x 0 that is a drag from 300 to 60, 240 points to the left at a constant height.
        harness.drag(CGPointMake(CGRectGetMaxX(frame) - 20, CGRectGetMidY(frame)),
                     CGPointMake(CGRectGetMinX(frame) + 60, CGRectGetMidY(frame)));
        harness.finishAnimations();
        ASSERT_TRUE(cell->showingDeleteConfirmation()) << "the swipe did not show Delete";
        ASSERT_TRUE(harness.tap(cell->deleteConfirmationButton()));
    }
};

TEST_F(EventListScreenTest, AllEventsListsEveryEventByDayUnderItsDayAndStartsInTheDateMode)
{
    auto list = openAll();
    ASSERT_TRUE(list);
    auto table = list->tableView();
    EXPECT_EQ(list->displayMode(), ToDoListDisplayModeByDate);
    EXPECT_EQ(switcher(*list)->selectedSegmentIndex(), 0);
    EXPECT_EQ(list->navigationItem()->titleView(), list->titleView()) << "the switcher is the bar's title";
    EXPECT_EQ(list->navigationItem()->rightBarButtonItem(), list->editButtonItem());
    EXPECT_FALSE(list->navigationItem()->leftBarButtonItem()) << "the back button's place";
    // The completed report is listed here, and so is the book that has no category: the date mode
    // over all events leaves nothing out.
    EXPECT_EQ(visibleTitles(*table),
              (Titles{{"Call the plumber", "Water the plants"}, {"Send the report"}, {"Read a book"}}));
    EXPECT_EQ(headers(*table), (std::vector<std::string>{dayOf("Call the plumber", *store),
                                                         dayOf("Send the report", *store),
                                                         dayOf("Read a book", *store)}));
    EXPECT_TRUE(table->headerViewForSection(0)) << "the day's header is drawn";
}

TEST_F(EventListScreenTest, ACategoryListsExactlyItsOwnCaseSensitiveCategory)
{
    // The row to open on the first screen and the titles its list must show. "Home" and "home"
    // hold one event each, so a comparison that ignored case would show two titles in both lists.
    struct Case {
        const char* row;
        Titles titles;
    };
    launch(makeStore(kWeek));
    for (const Case& c : {Case{"Home", {{"Call the plumber"}}}, Case{"home", {{"Water the plants"}}},
                          Case{"Work", {{"Send the report"}}}}) {
        SCOPED_TRACE(c.row);
        auto list = open(c.row);
        ASSERT_TRUE(list);
        EXPECT_EQ(visibleTitles(*list->tableView()), c.titles);
        // Back to the first screen, where the next round looks for its row.
        back();
    }
}

TEST_F(EventListScreenTest, TheSwitcherChangesTheModeAndItsShownSegmentReloadsNothing)
{
    auto list = openAll();
    ASSERT_TRUE(list);
    auto table = list->tableView();

    // Segment 1: the incomplete events by ascending priority, one section without header.
    chooseSegment(*list, 1);
    EXPECT_EQ(list->displayMode(), ToDoListDisplayModeByPriority);
    // Priorities 0.5, 1 and 2, in that order. The report, with priority 3, is completed and
    // therefore not listed.
    EXPECT_EQ(visibleTitles(*table), (Titles{{"Read a book", "Water the plants", "Call the plumber"}}));
    EXPECT_EQ(headers(*table), (std::vector<std::string>{"(none)"}));
    EXPECT_TRUE(table->visibleHeaderViews().empty());
    EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath(0, 0))->reuseIdentifier(), "ToDoPriorityCell");
    // The first row starts at the table's top: no header takes room above it.
    EXPECT_EQ(HeadlessHarness::frameInWindow(table->cellForRowAtIndexPath(NSIndexPath(0, 0))).origin.y,
              HeadlessHarness::frameInWindow(table).origin.y);
    // The click in the bar left the keyboard focus with the list, and its highlight on the event
    // it was on (the first by date, the last by priority): Up moves it at once.
    EXPECT_TRUE(table->isFirstResponder());
    // The plumber was row 0 of the first day and is now the last of the three rows, so the
    // highlight's index path changed while its event did not.
    EXPECT_EQ(table->indexPathForHighlightedRow(), NSIndexPath(0, 2));
    harness.pressKey(UIKey::Up);
    EXPECT_EQ(table->indexPathForHighlightedRow(), NSIndexPath(0, 1));

    // The shown segment again: no reload.
    table->highlightRowForKeyboard(NSIndexPath(0, 1));
    ASSERT_EQ(table->indexPathForHighlightedRow(), NSIndexPath(0, 1));
    // Taken before the click and compared after it: if the list had rebuilt its sections, the two
    // would differ, as they do after a store change in the notification test below.
    auto data = list->eventSectionData();
    chooseSegment(*list, 1);
    EXPECT_EQ(table->indexPathForHighlightedRow(), NSIndexPath(0, 1));
    EXPECT_EQ(list->eventSectionData(), data);

    // Segment 0 again: every event under its day, in the date mode's cells.
    chooseSegment(*list, 0);
    EXPECT_EQ(visibleTitles(*table),
              (Titles{{"Call the plumber", "Water the plants"}, {"Send the report"}, {"Read a book"}}));
    EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath(0, 0))->reuseIdentifier(), "ToDoTitleAndPriorityCell");

    // Any index but 0 and 1 (none selected) is the date mode.
    chooseSegment(*list, 1);
    // No click can leave the control without a selected segment, so the index is set in code and
    // the action is then called by hand with the switcher as its sender.
    switcher(*list)->setSelectedSegmentIndex(UISegmentedControlNoSegment);
    list->displayModeSwitcherAction(switcher(*list));
    EXPECT_EQ(list->displayMode(), ToDoListDisplayModeByDate);
    EXPECT_EQ(table->numberOfSections(), 3u);
}

TEST_F(EventListScreenTest, DeletingTheOnlyEventOfADayRemovesItsSectionSlidingLeftWithoutAReload)
{
    auto list = openAll();
    ASSERT_TRUE(list);
    auto table = list->tableView();
    // The header and the cell below are held from here on, so that they can still be examined once
    // the table has dropped or moved them.
    auto header = table->headerViewForSection(1);
    ASSERT_TRUE(header);
    CGRect before = header->presentationFrame();
    auto below = cellTitled(*table, "Read a book");
    ASSERT_TRUE(below);
    // Read before the deletion, as the frame will change when the section above goes.
    CGFloat belowY = below->frame().origin.y;
    std::size_t events = store->events().size();

    swipeToDelete(*table, "Send the report");
    // The event leaves the store on the tap itself; the clock has not been advanced yet, and only
    // the picture is still to catch up.
    EXPECT_EQ(store->events().size(), events - 1);
    EXPECT_FALSE(eventTitled(*store, "Send the report"));
    // Halfway: the section's header is still drawn, moved to the left; a reload would have
    // ended the animation at once.
    harness.advance(0.15);
    ASSERT_TRUE(header->superview()) << "the header went at once";
    // The margin of 20 points asks for a real slide. The unchanged y in the next check shows that
    // the movement is purely sideways.
    EXPECT_LT(header->presentationFrame().origin.x, before.origin.x - 20);
    EXPECT_EQ(header->presentationFrame().origin.y, before.origin.y);
    // Written to the temporary directory to be looked at; no check reads it.
    harness.renderPNG(::testing::TempDir() + "list-deleting-section.png", 2);
    harness.finishAnimations();
    EXPECT_FALSE(header->superview());

    EXPECT_EQ(table->numberOfSections(), 2u);
    EXPECT_EQ(visibleTitles(*table), (Titles{{"Call the plumber", "Water the plants"}, {"Read a book"}}));
    EXPECT_EQ(headers(*table), (std::vector<std::string>{dayOf("Call the plumber", *store), dayOf("Read a book", *store)}));
    // Compares the cells themselves and not their titles: a cell made anew with the same text
    // would fail here.
    EXPECT_EQ(cellTitled(*table, "Read a book"), below) << "the row below moved up, it was not made again";
    EXPECT_LT(below->frame().origin.y, belowY);

    // After the deletion, store changes reload the table again.
    store->addEvent(makeEvent({"Buy bread", "Home", fixtureDay(1, 8)}));
    EXPECT_EQ(visibleTitles(*table),
              (Titles{{"Call the plumber", "Water the plants"}, {"Buy bread"}, {"Read a book"}}));
}

TEST_F(EventListScreenTest, DeletingOneOfSeveralEventsOfADayRemovesJustItsRow)
{
    auto list = openAll();
    ASSERT_TRUE(list);
    auto table = list->tableView();
    auto header = table->headerViewForSection(0);
    // This row stays. Its frame is kept to show that deleting the row below it, in the same
    // section, does not move it.
    auto plumber = cellTitled(*table, "Call the plumber");
    ASSERT_TRUE(plumber);
    CGRect plumberFrame = plumber->frame();

    // Fetched before the swipe, because after the deletion the row can no longer be looked up by
    // its title while it slides out.
    auto plants = cellTitled(*table, "Water the plants");
    ASSERT_TRUE(plants);
    swipeToDelete(*table, "Water the plants");
    harness.advance(0.15);
    // The row slides out to the left (a reload would have taken it at once).
    ASSERT_TRUE(plants->superview());
    EXPECT_LT(plants->presentationFrame().origin.x, -20);
    EXPECT_EQ(table->headerViewForSection(0), header) << "the day's header stays";
    EXPECT_EQ(plumber->frame(), plumberFrame);
    harness.finishAnimations();
    EXPECT_EQ(visibleTitles(*table), (Titles{{"Call the plumber"}, {"Send the report"}, {"Read a book"}}));
    // Still three sections: the first day keeps the plumber, so its section must not go with the
    // row.
    EXPECT_EQ(table->numberOfSections(), 3u);
    EXPECT_FALSE(eventTitled(*store, "Water the plants"));
}

// After Delete and Return the keyboard's highlight is drawn on the row that took the deleted
// one's place, so the next Delete acts on a row the user sees highlighted.
TEST_F(EventListScreenTest, AfterAKeyboardDeletionTheRowThatMovesUpIsDrawnHighlighted)
{
    // One way to reach the first row and delete it. In each case doomed is the first row of the
    // mode and next is the second; by priority these are the book (0.5) and the plants (1).
    struct Case {
        const char* what;
        int segment;
        bool editing;
        std::string doomed, next;
    };
    const Case cases[] = {
        {"by date", 0, false, "Call the plumber", "Water the plants"},
        {"by priority", 1, false, "Read a book", "Water the plants"},
        {"editing", 0, true, "Call the plumber", "Water the plants"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh launch for each case: the third one deletes the plumber again, which the first
        // has already removed from its own store.
        auto list = openAll();
        ASSERT_TRUE(list);
        // For segment 0 this clicks the segment already shown, which changes nothing in the list.
        chooseSegment(*list, c.segment);
        if (c.editing) list->setEditing(true, false);
        auto table = list->tableView();
        // The click on the switcher comes first, so the table is given the focus explicitly before
        // the keys are sent to it.
        ASSERT_TRUE(table->becomeFirstResponder());
        table->highlightRowForKeyboard(NSIndexPath(0, 0));
        // Makes sure that the row about to be deleted is the one the case names, so that a wrong
        // order fails here and not in the checks after the deletion.
        ASSERT_EQ(table->cellForRowAtIndexPath(NSIndexPath(0, 0)), cellTitled(*table, c.doomed));
        auto next = cellTitled(*table, c.next);
        ASSERT_TRUE(next);
        // Delete alone asks for confirmation on the highlighted row; Return confirms it.
        harness.pressKey(UIKey::Delete);
        harness.pressKey(UIKey::Return);
        harness.finishAnimations();
        ASSERT_FALSE(eventTitled(*store, c.doomed));
        EXPECT_EQ(table->indexPathForHighlightedRow(), NSIndexPath(0, 0));
        EXPECT_EQ(table->cellForRowAtIndexPath(NSIndexPath(0, 0)), next) << "the row moved up into the place";

        // Drawn: the highlighted row is lit, the one below it is not.
        auto canvas = harness.render();
        CGRect lit = HeadlessHarness::frameInWindow(next);
        // Samples one pixel near the row's upper right corner, away from the title. Lit means
        // clearly blue: (50, 110, 220) passes, with 220 above 150 and 170 more blue than red,
        // while white fails because its blue and red are equal.
        auto isLit = [&](CGRect row) {
            PixelRGBA p = pixelAt(*canvas, CGRectGetMaxX(row) - 30, CGRectGetMinY(row) + 3);
            return p.b > 150 && p.b - p.r > 60;
        };
        EXPECT_TRUE(isLit(lit)) << describe(pixelAt(*canvas, CGRectGetMaxX(lit) - 30, CGRectGetMinY(lit) + 3));
        // The sample lies 24 + 3 = 27 points below the lit row's bottom edge. In the date mode a
        // header 22 points high comes between, which leaves it 5 points inside the next row; by
        // priority it is 27 points inside the row directly below.
        EXPECT_FALSE(isLit(CGRectOffset(lit, 0, lit.size.height + 24)));
    }
}

// Two events are in the category, but the completed one is hidden in the priority mode, so the
// single row shown is also the last one.
TEST_F(EventListScreenTest, InThePriorityModeDeletingTheLastRowLeavesNoSections)
{
    launch(makeStore({{"Only one", "Solo", fixtureDay(0), 1}, {"Done already", "Solo", fixtureDay(0), 2, true}}));
    auto list = open("Solo");
    ASSERT_TRUE(list);
    chooseSegment(*list, 1);
    auto table = list->tableView();
    ASSERT_EQ(visibleTitles(*table), (Titles{{"Only one"}}));
    // With the keyboard (the click on the switcher took the focus; the table takes it back).
    ASSERT_TRUE(table->becomeFirstResponder());
    table->highlightRowForKeyboard(NSIndexPath(0, 0));
    harness.pressKey(UIKey::Delete);
    // After the first key the row is merely waiting for confirmation; nothing is deleted until
    // Return.
    ASSERT_EQ(table->indexPathForDeleteConfirmation(), NSIndexPath(0, 0));
    harness.pressKey(UIKey::Return);
    harness.finishAnimations();
    // The section goes with its last row: the table must end with no section at all, not with one
    // empty section. The next check asks the list directly, so the table and its data source have
    // to agree.
    EXPECT_EQ(table->numberOfSections(), 0u);
    EXPECT_EQ(list->numberOfSectionsInTableView(*table), 0u);
    EXPECT_EQ(store->events().size(), 1u);
    EXPECT_TRUE(eventTitled(*store, "Done already")) << "the completed event was not listed, and stays";
}

TEST_F(EventListScreenTest, OnlyItsOwnStoresNotificationsRebuildTheList)
{
    auto list = openAll();
    ASSERT_TRUE(list);
    auto data = list->eventSectionData();
    // A second store with an event in the same category. Its change posts the same notification
    // with a different sender, and the post after it has no sender; neither may touch this list.
    auto other = makeStore({{"Elsewhere", "Home", fixtureDay(0)}});
    other->addEvent(makeEvent({"Also elsewhere", "Home", fixtureDay(0)}));
    NSNotificationCenter::defaultCenter().postNotificationName(ToDoEventStoreDidChangeNotification, nullptr);
    EXPECT_EQ(list->eventSectionData(), data) << "another sender, or none, is ignored";
    // Due at 12, between the plumber at 9 and the plants at 18 on the same day, so it must appear
    // as the middle row.
    store->addEvent(makeEvent({"Here", "Home", fixtureDay(0, 12)}));
    EXPECT_NE(list->eventSectionData(), data);
    EXPECT_EQ(visibleTitles(*list->tableView())[0],
              (std::vector<std::string>{"Call the plumber", "Here", "Water the plants"}));
}

TEST_F(EventListScreenTest, AddShowsOnlyWhileEditingAndOpensTheEditorOnANewEventOfTheCategory)
{
    launch(makeStore(kWeek));
    auto list = open("Work");
    ASSERT_TRUE(list);
    // Control-N, the shortcut for Add. It is pressed first with editing off, when it must open
    // nothing.
    UIKey add;
    add.characters = "n";
    add.control = true;
    harness.pressKey(add);
    harness.finishAnimations();
    EXPECT_FALSE(navigation->modalViewController()) << "no Add outside editing mode";

    ASSERT_TRUE(harness.tapBarButtonItem(navigation, list->editButtonItem()));
    EXPECT_TRUE(list->isEditing());
    auto addItem = list->navigationItem()->leftBarButtonItem();
    ASSERT_TRUE(addItem);
    EXPECT_EQ(addItem->systemItem(), UIBarButtonSystemItemAdd);
    ASSERT_TRUE(harness.tapBarButtonItem(navigation, addItem));
    harness.finishAnimations();

    auto modal = std::dynamic_pointer_cast<UINavigationController>(navigation->modalViewController());
    ASSERT_TRUE(modal);
    auto editor = std::dynamic_pointer_cast<EventDetailViewController>(modal->topViewController());
    ASSERT_TRUE(editor);
    // The event handed to the editor takes its category from the list it was added on and has an
    // empty title and no due date. It stays out of the store while the editor is open.
    auto event = editor->originalEvent();
    EXPECT_EQ(event->title(), "");
    EXPECT_EQ(event->category(), "Work");
    EXPECT_EQ(event->dueDate(), std::nullopt);
    EXPECT_FALSE(store->events().count(event)) << "not in the store";
    EXPECT_EQ(harness.application()->windowTitle(), "New Event");

    // Cancel: the store and the list as they were.
    std::size_t events = store->events().size();
    auto data = list->eventSectionData();
    // The left button of the editor's own bar is its Cancel.
    ASSERT_TRUE(harness.tapBarButtonItem(modal, modal->topViewController()->navigationItem()->leftBarButtonItem()));
    harness.finishAnimations();
    EXPECT_FALSE(navigation->modalViewController());
    EXPECT_EQ(store->events().size(), events);
    EXPECT_EQ(list->eventSectionData(), data);
    EXPECT_EQ(visibleTitles(*list->tableView()), (Titles{{"Send the report"}}));

    // Editing off: the Add button goes.
    ASSERT_TRUE(harness.tapBarButtonItem(navigation, list->editButtonItem()));
    EXPECT_FALSE(list->navigationItem()->leftBarButtonItem());

    // On the all-events list the new event has no category.
    back();
    auto all = open("All Events");
    ASSERT_TRUE(all);
    // The bar button was covered above, so editing is switched on and the action called directly
    // here.
    all->setEditing(true, false);
    all->addButtonAction();
    harness.finishAnimations();
    auto allModal = std::dynamic_pointer_cast<UINavigationController>(navigation->modalViewController());
    ASSERT_TRUE(allModal);
    EXPECT_EQ(std::dynamic_pointer_cast<EventDetailViewController>(allModal->topViewController())->originalEvent()->category(),
              std::nullopt);
}

TEST_F(EventListScreenTest, ARowOpensTheEditorOnThatVeryEventAndItsEndDismissesIt)
{
    auto list = openAll();
    ASSERT_TRUE(list);
    // Taken from the store before the tap, to be compared with what the editor received: it must
    // get the store's event, not a new one with the same values.
    auto event = eventTitled(*store, "Send the report");
    ASSERT_TRUE(harness.tap(cellTitled(*list->tableView(), "Send the report")));
    harness.finishAnimations();
    auto modal = std::dynamic_pointer_cast<UINavigationController>(navigation->modalViewController());
    ASSERT_TRUE(modal);
    auto editor = std::dynamic_pointer_cast<EventDetailViewController>(modal->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->originalEvent(), event);
    EXPECT_EQ(harness.application()->windowTitle(), "Event Details");

    // The delegate call dismisses, animated, whatever it says.
    for (bool hadChanges : {false, true}) {
        if (!navigation->modalViewController()) {
            list->tableView()->selectRowAtIndexPath(std::nullopt, false, UITableViewScrollPositionNone);
            ASSERT_TRUE(harness.tap(cellTitled(*list->tableView(), "Send the report")));
            harness.finishAnimations();
        }
        auto shown = std::dynamic_pointer_cast<UINavigationController>(navigation->modalViewController());
        ASSERT_TRUE(shown);
        list->eventDetailController(*std::dynamic_pointer_cast<EventDetailViewController>(shown->topViewController()),
                                    hadChanges);
        // Shortly after the call the editor's view must still be in the window; a dismissal
        // without animation would have removed it already.
        harness.advance(0.1);
        EXPECT_TRUE(shown->view()->window()) << "the editor slides down";
        harness.finishAnimations();
        EXPECT_FALSE(navigation->modalViewController());
    }
}

TEST_F(EventListScreenTest, AfterAMemoryWarningTheListIsRebuiltOnTheNextChangeOrAppearance)
{
    auto list = openAll();
    ASSERT_TRUE(list);
    // The list is on screen here, and yet its section data goes. Until something rebuilds it, the
    // data source reports no sections.
    harness.sendMemoryWarning();
    EXPECT_FALSE(list->eventSectionData());
    EXPECT_EQ(list->numberOfSectionsInTableView(*list->tableView()), 0u);
    store->addEvent(makeEvent({"Buy bread", "Home", fixtureDay(0, 12)}));
    ASSERT_TRUE(list->eventSectionData()) << "rebuilt at once by the change";
    EXPECT_EQ(visibleTitles(*list->tableView())[0],
              (std::vector<std::string>{"Call the plumber", "Buy bread", "Water the plants"}));

    // Covered by the editor, a warning drops it; the editor's Cancel shows the list rebuilt.
    ASSERT_TRUE(harness.tap(cellTitled(*list->tableView(), "Buy bread")));
    harness.finishAnimations();
    auto modal = std::dynamic_pointer_cast<UINavigationController>(navigation->modalViewController());
    ASSERT_TRUE(modal);
    // This time the list is covered and the store does not change, so what rebuilds the data is
    // the list's reappearance after Cancel.
    harness.sendMemoryWarning();
    EXPECT_FALSE(list->eventSectionData());
    ASSERT_TRUE(harness.tapBarButtonItem(modal, modal->topViewController()->navigationItem()->leftBarButtonItem()));
    harness.finishAnimations();
    ASSERT_TRUE(list->eventSectionData());
    EXPECT_EQ(visibleTitles(*list->tableView()).size(), 3u);
}

// A memory warning while the list shows drops its section data; whatever the user does next
// works on the events as shown: the picture and the store end as they would without the warning.
struct AfterWarningCase {
    const char* name;
    // Pressed in this order, each one after the animations of the one before have ended.
    std::vector<UIKey> keys;
    Titles titles;
    bool headers;                     // the day's header drawn at the top
    std::optional<std::string> gone;  // the event the keys deleted
};

// Lets gtest print a case by its name in failure messages; without it gtest would dump the bytes
// of the structure.
void PrintTo(const AfterWarningCase& c, std::ostream* out) { *out << c.name; }

// Uses WithParamInterface and not TestWithParam because the fixture already derives from gtest's
// Test, and TestWithParam would bring in a second Test base.
class ListAfterMemoryWarningTest : public EventListScreenTest, public ::testing::WithParamInterface<AfterWarningCase> {};

TEST_P(ListAfterMemoryWarningTest, WhatTheKeysDoNextShowsAndKeepsEveryEvent)
{
    const AfterWarningCase& c = GetParam();
    auto list = openAll();
    ASSERT_TRUE(list);
    auto table = list->tableView();
    ASSERT_TRUE(table->isFirstResponder());
    harness.sendMemoryWarning();
    for (const UIKey& key : c.keys) {
        harness.pressKey(key);
        harness.finishAnimations();
    }

    EXPECT_EQ(visibleTitles(*table), c.titles);
    if (c.gone) {
        EXPECT_FALSE(eventTitled(*store, *c.gone)) << "the confirmed deletion did nothing";
        EXPECT_EQ(store->events().size(), kWeek.size() - 1);
    } else {
        EXPECT_EQ(store->events().size(), kWeek.size());
    }
    // Drawn: the first row's title, under its day's grey header in the date mode.
    auto canvas = harness.render();
    CGRect top = HeadlessHarness::frameInWindow(table);
    CGFloat rowTop = top.origin.y + (c.headers ? 22 : 0);
    PixelRGBA header = pixelAt(*canvas, 3, top.origin.y + 11);
    EXPECT_EQ(c.headers, header.r > 80 && header.r < 140 && std::abs(header.r - header.b) < 40) << describe(header);
    Color tint = table->backgroundColor()->color();
    int ink = countPixels(*canvas, CGRectMake(40, rowTop + 6, 180, 32), [&](PixelRGBA p) {
        return std::abs(p.r - tint.r * 255) + std::abs(p.g - tint.g * 255) + std::abs(p.b - tint.b * 255) > 120;
    });
    EXPECT_GT(ink, 40) << "no title drawn in the first row";
}

// The full week as the date mode shows it.
const Titles kByDay = {{"Call the plumber", "Water the plants"}, {"Send the report"}, {"Read a book"}};

// Control-2 and control-1 switch to the modes of segments 1 and 0. The last argument makes the
// test names from the case names, which must therefore be unique and consist of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Keys, ListAfterMemoryWarningTest,
    ::testing::Values(
        AfterWarningCase{"ByPriority", {controlKey("2")}, {{"Read a book", "Water the plants", "Call the plumber"}}, false, std::nullopt},
        AfterWarningCase{"ByPriorityAndBack", {controlKey("2"), controlKey("1")}, kByDay, true, std::nullopt},
        // The first row has the keyboard's highlight since the screen appeared.
        AfterWarningCase{"DeleteTheHighlightedRow",
                         {plainKey(UIKey::Delete), plainKey(UIKey::Return)},
                         {{"Water the plants"}, {"Send the report"}, {"Read a book"}},
                         true,
                         "Call the plumber"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(EventListScreenTest, EveryOpeningStartsInTheDateMode)
{
    auto list = openAll();
    ASSERT_TRUE(list);
    chooseSegment(*list, 1);
    EXPECT_EQ(list->displayMode(), ToDoListDisplayModeByPriority);
    back();
    auto again = open("All Events");
    ASSERT_TRUE(again);
    // The first list is still held by its pointer, so the new one cannot have been given the same
    // address: a difference here does mean a new controller.
    EXPECT_NE(again, list);
    EXPECT_EQ(again->displayMode(), ToDoListDisplayModeByDate);
    EXPECT_EQ(switcher(*again)->selectedSegmentIndex(), 0);
    EXPECT_EQ(again->tableView()->numberOfSections(), 3u);
}

TEST(EventListSettingsTest, TheSettingsTableAndItsFallback)
{
    struct Case {
        std::int32_t mode;
        DisplayModeSettings settings;
    };
    const DisplayModeSettings byDate{.order = ToDoEventOrderByDate,
                                     .groupIntoSections = true,
                                     .hideCompletedEvents = false,
                                     .editable = true,
                                     .reorderable = false,
                                     .cellClass = "ToDoTitleAndPriorityCell"};
    const DisplayModeSettings byPriority{.order = ToDoEventOrderByPriority,
                                         .groupIntoSections = false,
                                         .hideCompletedEvents = true,
                                         .editable = true,
                                         .reorderable = true,
                                         .cellClass = "ToDoPriorityCell"};
    const Case cases[] = {{0, byDate}, {1, byPriority}, {7, byDate}, {-1, byDate}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        auto s = ToDoListViewController::sectionSettingsForDisplayMode(c.mode);
        EXPECT_EQ(s.order, c.settings.order);
        EXPECT_EQ(s.groupIntoSections, c.settings.groupIntoSections);
        EXPECT_EQ(s.hideCompletedEvents, c.settings.hideCompletedEvents);
        EXPECT_EQ(s.editable, c.settings.editable);
        EXPECT_EQ(s.reorderable, c.settings.reorderable);
        EXPECT_STREQ(s.cellClass, c.settings.cellClass);
    }
    // Before the first application: every field zero and no cell class.
    auto list = ToDoListViewController::initEventStore(nullptr, std::nullopt, "All Events");
    EXPECT_EQ(list->displayModeSettings().cellClass, nullptr);
    EXPECT_EQ(list->displayModeCellClass(), nullptr);
    EXPECT_FALSE(list->eventSectionData()) << "nothing loaded before the view";
    EXPECT_EQ(list->title(), "All Events");
}

TEST_F(EventListScreenTest, ALongListKeepsTheSavedEventHighlightedAndInViewWhereverItMoves)
{
    // Eighty events over forty days, at equal priorities: saving one deep in the list, renamed
    // or moved to another day, leaves it highlighted and on screen, not the top of the list.
    std::vector<FixtureEvent> fixtures;
    for (int i = 0; i < 80; ++i) fixtures.push_back({"Event " + std::to_string(i), "Home", fixtureDay(i / 2, 9 + i % 2), 1});
    launch(makeStore(fixtures));
    auto list = open("All Events");
    ASSERT_TRUE(list);
    auto table = list->tableView();
    auto expectHighlightedAndShown = [&](const std::string& title) {
        auto row = table->indexPathForHighlightedRow();
        ASSERT_TRUE(row);
        auto cell = table->cellForRowAtIndexPath(*row);
        ASSERT_TRUE(cell) << "the highlighted row is on screen";
        EXPECT_EQ(shownTitle(*cell), title);
        CGRect r = table->rectForRowAtIndexPath(*row);
        EXPECT_GE(r.origin.y, table->bounds().origin.y);
        EXPECT_LE(CGRectGetMaxY(r), CGRectGetMaxY(table->bounds()));
    };
    auto edit = [&](const std::function<void(EventDetailViewController&)>& change) {
        harness.pressKey(UIKey::Return);
        harness.finishAnimations();
        auto modal = std::dynamic_pointer_cast<UINavigationController>(navigation->modalViewController());
        auto editor = modal ? std::dynamic_pointer_cast<EventDetailViewController>(modal->topViewController()) : nullptr;
        ASSERT_TRUE(editor);
        change(*editor);
        harness.pressKey(controlKey("s"));
        harness.finishAnimations();
        ASSERT_FALSE(navigation->modalViewController()) << "saved";
    };
    harness.pressKey(UIKey::End);
    harness.pressKey(UIKey::PageUp);
    harness.finishAnimations();
    std::string title = shownTitle(*table->cellForRowAtIndexPath(*table->indexPathForHighlightedRow()));
    edit([&](EventDetailViewController&) {
        harness.pressKey(UIKey::End);
        harness.typeText(" renamed");
    });
    expectHighlightedAndShown(title + " renamed");
    // To the first day, as the picker sets it: the list follows it up.
    edit([](EventDetailViewController& editor) {
        editor.datePicker()->setDate(fixtureDay(0, 8));
        editor.datePicker()->sendActionsForControlEvents(UIControlEventValueChanged);
    });
    expectHighlightedAndShown(title + " renamed");
    EXPECT_EQ(table->indexPathForHighlightedRow(), NSIndexPath(0, 0));
}

}  // namespace

TEST_F(EventListScreenTest, FramesDrawnAsTheWindowDrawsThemMatchTheWholeScreenDrawnAgain)
{
    // Eighty events: the harness's frames draw only what each step changes, into the canvas it
    // keeps, as the window does: a slide in, fractional touchpad scrolls (pixels moved and
    // strips drawn), a deletion sliding out and a slide back leave what a whole redraw shows.
    std::vector<FixtureEvent> fixtures;
    for (int i = 0; i < 80; ++i) fixtures.push_back({"Event " + std::to_string(i), "Home", fixtureDay(i / 2, 9 + i % 2), 1});
    launch(makeStore(fixtures));
    harness.render(2);
    auto list = open("All Events");
    ASSERT_TRUE(list);
    auto compare = [&](const char* moment) {
        SCOPED_TRACE(moment);
        auto incremental = harness.render(2);
        auto whole = harness.renderFromScratch(2);
        EXPECT_EQ(mirelda::test::differingPixels(*incremental, *whole, 2), 0);
    };
    compare("opened");
    for (int i = 0; i < 12; ++i) {
        harness.scrollPrecisely(CGPointMake(160, 300), CGPointMake(0, 13.37));
        harness.advance(1.0 / 60);
    }
    harness.advance(0.5);
    compare("scrolled by fractions");
    auto table = list->tableView();
    auto rows = table->indexPathsForVisibleRows();
    ASSERT_FALSE(rows.empty());
    table->highlightRowForKeyboard(rows[rows.size() / 2]);
    ASSERT_TRUE(table->becomeFirstResponder());
    harness.pressKey(UIKey::Delete);
    harness.pressKey(UIKey::Return);
    harness.advance(0.15);
    compare("a row sliding out");
    harness.finishAnimations();
    harness.tapBackButton(navigation);
    harness.advance(0.2);
    compare("sliding back");
    harness.finishAnimations();
    compare("back");
}
