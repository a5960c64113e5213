// The root screen: "All Events" and the sorted distinct categories, pushing the event list of
// the row chosen; kept current by the store's notification and by observing the events'
// categories, with reloads put off while the screen is covered.

#include "ScreenTestSupport.h"

#include "NSNotificationCenter.h"
#include "UIApplication.h"
#include "UINavigationItem.h"
#include "UIWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using namespace mirelda::test;

namespace {

using Titles = std::vector<std::vector<std::string>>;

// Launches the app on a given store and checks the root screen by the titles its table shows and
// by its reload counter. Changes reach the screen by two routes: the store's notification, and
// observation of the store's "events" and of its events' categories. While another screen covers
// it, changes wait for one reload on return. Many cases therefore take the counter just before the
// step they measure. Other cases compare observation and registration counts, so that nothing is
// left behind when the store changes or the screen goes.
class CategoriesScreenTest : public ScreensFixture {};

struct TitlesCase {
    // Becomes the end of the generated test name, so it must be unique and made of letters and
    // digits.
    const char* name;
    // One event is made per entry: nullopt leaves the category absent, an empty string sets an
    // empty one.
    std::vector<std::optional<std::string>> categories;
    std::vector<std::string> rows;  // section 1
};

class CategoryTitles : public ScreensFixture, public ::testing::WithParamInterface<TitlesCase> {};

TEST_P(CategoryTitles, RowsAreAllEventsThenTheDistinctNonEmptyCategoriesInLocalizedOrder)
{
    std::vector<FixtureEvent> fixtures;
    for (const auto& category : GetParam().categories) fixtures.push_back({"event", category});
    launch(makeStore(fixtures));
    auto table = categories->tableView();
    ASSERT_EQ(table->numberOfSections(), 2u);
    EXPECT_EQ(visibleTitles(*table), (Titles{{"All Events"}, GetParam().rows}));
    EXPECT_EQ(categories->eventCategoryTitles(), GetParam().rows);
    for (const auto& cell : table->visibleCells())
        EXPECT_EQ(cell->accessoryType(), UITableViewCellAccessoryDisclosureIndicator);
    EXPECT_FALSE(table->headerViewForSection(0)) << "no headers";
    EXPECT_FALSE(table->headerViewForSection(1)) << "no headers";
}

// The order is not that of the bytes: those would put "Home" before "home", and the accented name
// after "Zoo". For {"Work", "Home", "Work", ""} the duplicate and the empty entry drop out,
// leaving Home and Work.
INSTANTIATE_TEST_SUITE_P(
    Stores, CategoryTitles,
    ::testing::Values(TitlesCase{"NoEvents", {}, {}},
                      TitlesCase{"OnlyEmptyAndAbsentCategories", {std::string(), std::nullopt}, {}},
                      TitlesCase{"DuplicatesAndAnEmptyOne", {"Work", "Home", "Work", std::string()}, {"Home", "Work"}},
                      TitlesCase{"LetterCaseMakesTwo", {"Home", "home"}, {"home", "Home"}},
                      TitlesCase{"AccentsSortBesideTheirLetter", {"Zoo", "\u00C9picerie", "Errands"},
                                 {"\u00C9picerie", "Errands", "Zoo"}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(CategoriesScreenTest, ManyCategoriesOnManyEventsShowEachOnceSorted)
{
    // More categories than a screen holds, each on several events in no order, among events
    // without one.
    std::vector<FixtureEvent> fixtures;
    std::vector<std::string> expected;
    for (int i = 0; i < 300; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Project %03d", (i * 37) % 100);
        fixtures.push_back({"event", i % 7 == 0 ? std::optional<std::string>() : std::optional<std::string>(name)});
        if (i % 7 != 0 && std::find(expected.begin(), expected.end(), name) == expected.end()) expected.push_back(name);
    }
    std::sort(expected.begin(), expected.end());
    ASSERT_GT(expected.size(), 64u);
    launch(makeStore(fixtures));
    EXPECT_EQ(categories->eventCategoryTitles(), expected);
    EXPECT_EQ(categories->tableView()->numberOfRowsInSection(1), expected.size());
}

// A null store is a valid state: the fixed row stays, the category section is empty, and the list
// it opens has no sections at all.
TEST_F(CategoriesScreenTest, WithNoStoreOnlyAllEventsShowsAndOpensAnEmptyList)
{
    launch(nullptr);
    EXPECT_EQ(visibleTitles(*categories->tableView()), (Titles{{"All Events"}, {}}));
    auto list = open("All Events");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->tableView()->numberOfSections(), 0u);
}

TEST_F(CategoriesScreenTest, ChoosingARowPushesTheListOfThatGroupTitledSo)
{
    launch(makeStore({{"a", "Work"}, {"b", "Home"}}));
    struct Case {
        const char* row;
        std::optional<std::string> filter;
    };
    // "All Events" opens a list without a filter; a category row passes its own name as the
    // filter. An absent filter is thus different from a filter of any text.
    for (const Case& c : {Case{"All Events", std::nullopt}, Case{"Work", "Work"}}) {
        SCOPED_TRACE(c.row);
        auto list = open(c.row);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->eventCategoryFilter(), c.filter);
        EXPECT_EQ(list->title(), c.row);
        EXPECT_EQ(list->eventStore(), store);
        EXPECT_EQ(harness.application()->windowTitle(), c.row) << "the window follows the top screen";
        // Returns to the root so that the next case can choose its row there.
        back();
        EXPECT_EQ(navigation->topViewController(), categories);
    }
}

TEST_F(CategoriesScreenTest, ChangesReloadAtOnceWhileVisibleAndOnceOnReappearingWhileCovered)
{
    launch(makeStore({{"a", "Work"}, {"b", "Home"}}));
    int reloads = categories->reloads;

    // Visible: every change reloads at once.
    store->addEvent(makeEvent({"c", "Garden"}));
    EXPECT_EQ(categories->reloads, reloads + 1);
    EXPECT_EQ(visibleTitles(*categories->tableView()), (Titles{{"All Events"}, {"Garden", "Home", "Work"}}));
    // This event was in the store at launch, so its category is observed. The reload comes from
    // that observation, since the store itself was not touched.
    eventTitled(*store, "a")->setCategory(std::string("Office"));  // an observed event
    EXPECT_EQ(categories->reloads, reloads + 2);
    EXPECT_EQ(visibleTitles(*categories->tableView()), (Titles{{"All Events"}, {"Garden", "Home", "Office"}}));

    // Covered: three changes, no reload; coming back reloads once, with all three.
    ASSERT_TRUE(open("Home"));
    // Taken after the push, so that anything the transition itself did is not counted.
    reloads = categories->reloads;
    store->removeEvent(eventTitled(*store, "c"));
    store->addEvent(makeEvent({"d", "Yard"}));
    // Also in the store since launch and still observed while the screen is covered, so all three
    // changes come by routes that reload at once when the screen is visible.
    eventTitled(*store, "b")->setCategory(std::string("House"));
    EXPECT_EQ(categories->reloads, reloads);
    back();
    EXPECT_EQ(categories->reloads, reloads + 1);
    // Garden left with its event, Yard came with the new one, and Home became House.
    EXPECT_EQ(visibleTitles(*categories->tableView()), (Titles{{"All Events"}, {"House", "Office", "Yard"}}));

    // Coming back reloads even when nothing changed meanwhile: the disappearance dropped the titles.
    ASSERT_TRUE(open("All Events"));
    reloads = categories->reloads;
    back();
    EXPECT_EQ(categories->reloads, reloads + 1);
}

TEST_F(CategoriesScreenTest, TheSameStoreAgainAddsNoObservationAndAnotherMovesThemAll)
{
    launch(makeStore({{"a", "Work"}, {"b", std::nullopt}}));
    auto a = eventTitled(*store, "a");
    auto& center = NSNotificationCenter::defaultCenter();
    // A baseline for the whole notification center, which may hold registrations other than this
    // screen's.
    std::size_t registrations = center.registrationCount();
    EXPECT_EQ(store->observationCount(), 1u);
    EXPECT_EQ(a->observationCount(), 1u);

    // Registering twice would deliver each change twice, so setting the same store must leave all
    // three counts alone.
    categories->setEventStore(store);
    EXPECT_EQ(store->observationCount(), 1u);
    EXPECT_EQ(a->observationCount(), 1u);
    EXPECT_EQ(center.registrationCount(), registrations);

    // A store whose collection is replaced: the new events are observed, the old ones no longer.
    int reloads = categories->reloads;
    auto other = makeStore({{"x", "Errands"}});
    categories->setEventStore(other);
    // Both the store and its events must be let go; an event still observed would go on reloading
    // the screen for a store it no longer shows.
    EXPECT_EQ(store->observationCount(), 0u);
    EXPECT_EQ(a->observationCount(), 0u);
    EXPECT_EQ(categories->reloads, reloads) << "setting a store reloads nothing by itself";
    auto replaced = eventTitled(*other, "x");
    EXPECT_EQ(replaced->observationCount(), 1u);
    auto replacement = makeEvent({"y", "Shopping"});
    // Replacing the set announces "events", which makes the screen move its observations from the
    // old events to the new ones and reload once.
    other->setEvents(ToDoEventSet{replacement});
    EXPECT_EQ(categories->reloads, reloads + 1);
    EXPECT_EQ(replaced->observationCount(), 0u) << "an event the store no longer holds is no longer observed";
    EXPECT_EQ(visibleTitles(*categories->tableView()), (Titles{{"All Events"}, {"Shopping"}}));
    // Shows that the replacement is really observed: its new category appears with no call on the
    // store.
    replacement->setCategory(std::string("Groceries"));
    EXPECT_EQ(visibleTitles(*categories->tableView()), (Titles{{"All Events"}, {"Groceries"}}));
    EXPECT_EQ(eventTitled(*other, "x"), nullptr);

    // The old store's notifications no longer reach the screen.
    reloads = categories->reloads;
    store->addEvent(makeEvent({"z", "Elsewhere"}));
    EXPECT_EQ(categories->reloads, reloads);
}

TEST_F(CategoriesScreenTest, AMemoryWarningDropsTheTitlesWithoutReloading)
{
    launch(makeStore({{"a", "Work"}}));
    int reloads = categories->reloads;
    EXPECT_FALSE(categories->needsTableReload());
    // The titles are dropped and the table is marked as needing a reload, but none is started.
    harness.sendMemoryWarning();
    EXPECT_EQ(categories->reloads, reloads);
    EXPECT_TRUE(categories->needsTableReload());
    // The table's next question works them out again.
    EXPECT_EQ(categories->numberOfRowsInSection(*categories->tableView(), 1), 1u);
    EXPECT_FALSE(categories->needsTableReload());
}

TEST_F(CategoriesScreenTest, ACategoryFirstUsedByAnEventAddedInTheEditorAppearsWhenTheRootIsNextShown)
{
    launch(makeStore({{"a", "Work", fixtureDay(0)}}));
    auto list = open("All Events");
    ASSERT_TRUE(list);
    ASSERT_TRUE(harness.tapBarButtonItem(navigation, list->editButtonItem()));
    // With the list in editing mode, its left bar button opens the editor. The animations have to
    // finish before typing, so that the keys reach the focused field.
    ASSERT_TRUE(harness.tapBarButtonItem(navigation, list->navigationItem()->leftBarButtonItem()));
    harness.finishAnimations();
    // The editor has the title field focused; Tab goes on to the category.
    harness.typeText("Plant tulips");
    harness.pressKey(UIKey::Tab);
    harness.typeText("Garden");
    // Control+S saves from the keyboard, without looking for the editor's button.
    UIKey save;
    save.characters = "s";
    save.control = true;
    harness.pressKey(save);
    harness.finishAnimations();
    auto added = eventTitled(*store, "Plant tulips");
    ASSERT_TRUE(added);
    EXPECT_EQ(added->category(), "Garden");
    // With no observation on the new event, its category has to reach the root by the reload on
    // return, which reads the store afresh.
    EXPECT_EQ(added->observationCount(), 0u) << "an event added later is not observed";
    ASSERT_TRUE(harness.tapBarButtonItem(navigation, list->editButtonItem()));  // Done: the back button returns
    back();
    EXPECT_EQ(visibleTitles(*categories->tableView()), (Titles{{"All Events"}, {"Garden", "Work"}}));
}

TEST_F(CategoriesScreenTest, TheScreenGoneLeavesNoObservationBehind)
{
    auto eventStore = makeStore({{"a", "Work"}});
    auto a = eventTitled(*eventStore, "a");
    // Taken before the screen exists, so the count after its end must come back to exactly this
    // number.
    std::size_t registrations = NSNotificationCenter::defaultCenter().registrationCount();
    {
        auto screen = UITableViewController::initWithStyle<CategoriesViewController>(UITableViewStylePlain);
        screen->setEventStore(eventStore);
        EXPECT_EQ(a->observationCount(), 1u);
        // The screen must cope at its end with a member it never observed, and remove its
        // observation from those it did.
        eventStore->addEvent(makeEvent({"late", "Home"}));  // never observed
    }
    EXPECT_EQ(eventStore->observationCount(), 0u);
    EXPECT_EQ(a->observationCount(), 0u);
    EXPECT_EQ(NSNotificationCenter::defaultCenter().registrationCount(), registrations);
    // Either of these two calls would reach a destroyed screen if an observation or registration
    // had been left behind.
    a->setCategory(std::string("After"));  // reaches nobody
    eventStore->removeEvent(a);
}

}  // namespace
