#pragma once
// The root screen: a table of "All Events" and, below it, the distinct non-empty categories of the
// store's events, sorted by localizedCompare. Choosing a row pushes the event list of every event
// or of that category.
//
// The titles are worked out on demand and cached. Every change (the store's change notification,
// a replacement of its whole collection, a change of an observed event's category) drops the
// cache and reloads the table when the screen is visible; while it is covered, the reload waits
// for its next appearance, and then happens once.
//
// Its bar's Accounts button pushes the Accounts screen. With an account set up, the sync's state
// shows in one line below the categories ("Synced 2 minutes ago", "Syncing…", "Not synced:
// <reason>"), following the sync and moving on each minute.

#include "NSNotification.h"
#include "NSObject.h"
#include "ToDoEventStore.h"
#include "ToDoSyncStatus.h"
#include "UITableViewController.h"

#include <memory>

class NSTimer;
#include <optional>
#include <string>
#include <vector>

class CategoriesViewController : public UITableViewController, public NSKeyValueObserver {
public:
    CategoriesViewController() = default;
    ~CategoriesViewController() override;

    std::shared_ptr<ToDoEventStore> eventStore() const { return eventStore_; }
    // Holds the store (or none); the same store again changes nothing. Moves every observation
    // from the old store to the new one; neither drops the cached titles nor reloads the table.
    void setEventStore(std::shared_ptr<ToDoEventStore> eventStore);

    // --- Category titles ---
    // The cache, worked out first when there is none.
    const std::vector<std::string>& eventCategoryTitles();
    void calculateCategoryTitles();
    bool needsTableReload() const { return !eventCategoryTitles_; }
    // Drops the cache; reloads the table when the screen is visible.
    void reloadData();
    void reloadTableIfNecessary();
    // "All Events" for section 0, else the category of the row.
    std::string groupTitleForIndexPath(const NSIndexPath& indexPath);
    // Pushes the event list of the group (none: every event), titled so.
    void pushViewControllerForEventGroup(const std::optional<std::string>& group, const std::string& categoryTitle);

    // --- Sync ---
    // The sync the Accounts screen and the state line show (not held).
    void setSyncSource(std::weak_ptr<ToDoSyncStatusSource> source);
    // The state line; empty (and not shown) without an account.
    std::string syncStateLine() const;
    // The bar's Accounts button: pushes the Accounts screen.
    void showAccounts();

    // --- Table ---
    // A third section, of no rows, shows the sync's state line as its title.
    std::size_t numberOfSectionsInTableView(UITableView& tableView) override { return syncLine_.empty() ? 2 : 3; }
    std::optional<std::string> titleForHeaderInSection(UITableView& tableView, std::size_t section) override;
    std::size_t numberOfRowsInSection(UITableView& tableView, std::size_t section) override;
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) override;
    void didSelectRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) override;

    // --- Appearance and memory ---
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;

    // --- Observation ---
    void registerEventStoreNotifications();
    void unregisterEventStoreNotifications();
    void registerEventStoreEventsNotifications(const ToDoEventArray& events);
    void unregisterEventStoreEventsNotifications(const ToDoEventArray& events);
    // The same for the store's set itself, walked where it is rather than copied to a list first.
    void registerEventStoreEventsNotifications(const ToDoEventSet& events);
    void unregisterEventStoreEventsNotifications(const ToDoEventSet& events);
    // The one entry of every key-value observation: the context names the handler to run.
    void observeValueForKeyPath(const std::string& keyPath, NSObject& object, const NSKeyValueChange& change,
                                void* context) override;
    void eventStoreEventsDidChange(const NSKeyValueChange& change);
    void eventStoreEventCategoryDidChange(const NSKeyValueChange& change);
    void eventStoreDidChange(const NSNotification& notification);

    bool isVisible() const { return isVisible_; }

    static constexpr const char* CellIdentifier = "Cell";

private:
    // The keyboard's highlight names a group, not a row: the titles it was among are about to be
    // dropped, so the group is noted first (unless one already waits), and the reload highlights
    // the group's new row (or, when it is gone, the nearest row, as the table keeps it).
    struct HighlightedGroup {
        std::optional<std::string> category;  // none: "All Events"
    };
    void rememberHighlightedGroup();
    void reloadTableKeepingHighlight(UITableView& table);

    std::shared_ptr<ToDoEventStore> eventStore_;
    std::optional<std::vector<std::string>> eventCategoryTitles_;
    std::optional<HighlightedGroup> highlightedGroup_;
    bool isVisible_ = false;
    void syncStateMayHaveChanged();
    std::weak_ptr<ToDoSyncStatusSource> syncSource_;
    std::string syncLine_;
    std::shared_ptr<NSTimer> syncLineTimer_;
};
