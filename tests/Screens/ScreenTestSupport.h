#pragma once
// Helpers of the screens' tests: events and stores made in a line, the app's navigation stack
// with the categories screen at its root in a headless harness, and rows found by what they show.

#include "CategoriesViewController.h"
#include "HeadlessHarness.h"
#include "NSDate.h"
#include "TestSupport.h"
#include "ToDoEvent.h"
#include "ToDoEventStore.h"
#include "ToDoListViewController.h"
#include "UINavigationController.h"
#include "UITableView.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mirelda::test {

// 2026-03-02 00:00 UTC, a Monday: the days of the fixtures count from here.
inline NSDate fixtureDay(int day, double hour = 9)
{
    return NSDate::dateWithTimeIntervalSince1970(1772409600.0 + day * 86400.0 + hour * 3600.0);
}

struct FixtureEvent {
    FixtureEvent(std::string title_, std::optional<std::string> category_ = std::nullopt,
              std::optional<NSDate> dueDate_ = std::nullopt, float priority_ = 0, bool completed_ = false)
        : title(std::move(title_)), category(std::move(category_)), dueDate(dueDate_), priority(priority_),
          completed(completed_)
    {
    }
    std::string title;
    std::optional<std::string> category;
    std::optional<NSDate> dueDate;
    float priority;
    bool completed;
};

inline std::shared_ptr<ToDoEvent> makeEvent(const FixtureEvent& fixture)
{
    auto event = ToDoEvent::initWithTitle(fixture.title, fixture.dueDate);
    event->setCategory(fixture.category);
    event->setPriority(fixture.priority);
    event->setCompleted(fixture.completed);
    return event;
}

inline std::shared_ptr<ToDoEventStore> makeStore(const std::vector<FixtureEvent>& fixtures)
{
    auto store = std::make_shared<ToDoEventStore>();
    ToDoEventSet events;
    for (const auto& fixture : fixtures) events.insert(makeEvent(fixture));
    store->setEvents(events);
    return store;
}

inline std::shared_ptr<ToDoEvent> eventTitled(const ToDoEventStore& store, const std::string& title)
{
    for (const auto& event : store.events())
        if (event->title() == title) return event;
    return nullptr;
}

// What a row's title label shows once laid out (event cells fill their labels in a layout pass).
inline std::string shownTitle(UITableViewCell& cell)
{
    cell.layoutIfNeeded();
    return cell.textLabel()->text();
}

// The titles of the rows a table shows now, section by section (visible rows only).
inline std::vector<std::vector<std::string>> visibleTitles(const UITableView& table)
{
    std::vector<std::vector<std::string>> sections(table.numberOfSections());
    for (const auto& indexPath : table.indexPathsForVisibleRows())
        if (auto cell = table.cellForRowAtIndexPath(indexPath)) sections[indexPath.section()].push_back(shownTitle(*cell));
    return sections;
}

inline std::shared_ptr<UITableViewCell> cellTitled(const UITableView& table, const std::string& title)
{
    for (const auto& cell : table.visibleCells())
        if (shownTitle(*cell) == title) return cell;
    return nullptr;
}

// The categories screen, counting its table's reloads (each asks the number of sections once).
class CountingCategoriesViewController : public CategoriesViewController {
public:
    int reloads = 0;
    std::size_t numberOfSectionsInTableView(UITableView& tableView) override
    {
        ++reloads;
        return CategoriesViewController::numberOfSectionsInTableView(tableView);
    }
};

// The app's stack: a navigation controller whose root is the categories screen (a grouped
// table, titled as the main interface file does), shown in a harness with the store.
class ScreensFixture : public ::testing::Test {
protected:
    void launch(std::shared_ptr<ToDoEventStore> eventStore)
    {
        store = std::move(eventStore);
        categories = UITableViewController::initWithStyle<CountingCategoriesViewController>(UITableViewStyleGrouped);
        categories->setTitle("Mirelda");
        categories->setEventStore(store);
        navigation = UINavigationController::initWithRootViewController(categories);
        harness.launchWithRootViewController(navigation);
    }

    // Taps the root's row showing the title and waits for the list to slide in.
    std::shared_ptr<ToDoListViewController> open(const std::string& title)
    {
        auto cell = cellTitled(*categories->tableView(), title);
        EXPECT_TRUE(cell) << "no row " << title;
        if (!cell || !harness.tap(cell)) return nullptr;
        harness.finishAnimations();
        return std::dynamic_pointer_cast<ToDoListViewController>(navigation->topViewController());
    }

    void back()
    {
        EXPECT_TRUE(harness.tapBackButton(navigation));
        harness.finishAnimations();
    }

    // Day sections and overdue tests follow the zone: one for every machine.
    ScopedEnvironment zone{"TZ", "UTC"};
    HeadlessHarness harness;
    std::shared_ptr<ToDoEventStore> store;
    std::shared_ptr<CountingCategoriesViewController> categories;
    std::shared_ptr<UINavigationController> navigation;
};

}  // namespace mirelda::test
