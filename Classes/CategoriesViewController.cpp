#include "CategoriesViewController.h"
#include "NSLocalizedString.h"

#include "NSClassRegistry.h"
#include "NSNotificationCenter.h"
#include "NSStringCompare.h"
#include "AccountsViewController.h"
#include "NSTimer.h"
#include "ToDoListViewController.h"
#include "ToDoSyncController.h"
#include "UIBarButtonItem.h"
#include "UINavigationController.h"
#include "UINavigationItem.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

MIRELDA_REGISTER_SUBCLASS(CategoriesViewController, UITableViewController);

namespace {

constexpr const char* kAllEventsTitle = "All Events";

// A key-value observation's context names the screen's operation that handles it.
struct ObservationContext {
    void (CategoriesViewController::*handler)(const NSKeyValueChange&);
};
// A context is recognised by its address, which addObserver is given and observeValueForKeyPath
// compares. These objects are not const because that address travels as a plain void pointer.
ObservationContext eventStoreEventsDidChangeContext{&CategoriesViewController::eventStoreEventsDidChange};
ObservationContext eventStoreEventCategoryDidChangeContext{&CategoriesViewController::eventStoreEventCategoryDidChange};

// Every event's category, observed by the screen or no longer.
template <typename Events>
void addCategoryObservations(const Events& events, const std::shared_ptr<NSKeyValueObserver>& observer)
{
    addObserverToObjects(events, observer, "category", 0, &eventStoreEventCategoryDidChangeContext);
}

template <typename Events>
void removeCategoryObservations(const Events& events, const NSKeyValueObserver* observer)
{
    for (const auto& event : events)
        if (event) event->removeObserver(observer, "category");
}

// The events' categories, each once (equal strings are one; categories that differ in letter
// case are two), none for an event without one. A list has many events and few categories, so
// nearly every event finds its own already there: a small open table of the ones found, looked up
// by the name's hash, costs a fraction of a general-purpose set's lookup.
std::vector<std::string_view> distinctCategories(const ToDoEventSet& events)
{
    std::vector<std::string_view> found;
    std::vector<std::size_t> table(64, 0);  // 1 + an index into found; 0: empty
    std::hash<std::string_view> hash;
    auto place = [&](std::size_t index) {
        std::size_t mask = table.size() - 1, slot = hash(found[index]) & mask;
        while (table[slot]) slot = (slot + 1) & mask;
        table[slot] = index + 1;
    };
    for (const auto& event : events) {
        const std::optional<std::string>* category = event ? &event->category() : nullptr;
        if (!category || !*category || (*category)->empty()) continue;
        std::string_view name = **category;
        std::size_t mask = table.size() - 1, slot = hash(name) & mask;
        while (table[slot] && found[table[slot] - 1] != name) slot = (slot + 1) & mask;
        if (table[slot]) continue;
        found.push_back(name);
        table[slot] = found.size();
        // Kept at most half full, so that a lookup stops within a step or two.
        if (found.size() * 2 > table.size()) {
            table.assign(table.size() * 2, 0);
            for (std::size_t index = 0; index < found.size(); ++index) place(index);
        }
    }
    return found;
}

// Calls f with the collection a change record holds under one of its keys, when it holds one.
template <typename F>
void withEventsInChangeValue(const std::any& value, F f)
{
    // The pointer form of any_cast gives null for another type instead of throwing, so an empty
    // value leaves f uncalled. f has to accept both collection types.
    if (const auto* set = std::any_cast<ToDoEventSet>(&value)) f(*set);
    else if (const auto* array = std::any_cast<ToDoEventArray>(&value)) f(*array);
}

}  // namespace

CategoriesViewController::~CategoriesViewController()
{
    setEventStore(nullptr);
    if (syncLineTimer_) syncLineTimer_->invalidate();
    NSNotificationCenter::defaultCenter().removeObserver(this, std::string(ToDoSyncControllerStateDidChangeNotification));
}

void CategoriesViewController::setEventStore(std::shared_ptr<ToDoEventStore> eventStore)
{
    if (eventStore == eventStore_) return;
    // Unregistering reads eventStore_, so it has to run before the member is replaced; registering
    // reads it too and has to come after.
    if (eventStore_) unregisterEventStoreNotifications();
    eventStore_ = std::move(eventStore);
    if (eventStore_) registerEventStoreNotifications();
}

// ---- category titles ------------------------------------------------------------------------

const std::vector<std::string>& CategoriesViewController::eventCategoryTitles()
{
    if (!eventCategoryTitles_) calculateCategoryTitles();
    // The reference points into the cache and dangles once reloadData or a memory warning drops
    // it, so callers must not keep it.
    return *eventCategoryTitles_;
}

void CategoriesViewController::calculateCategoryTitles()
{
    std::vector<std::string> titles;
    if (eventStore_)
        for (std::string_view category : distinctCategories(eventStore_->events())) titles.emplace_back(category);
    // Titles the collation holds equal stay in one order from run to run: their bytes'.
    std::sort(titles.begin(), titles.end(), [](const std::string& a, const std::string& b) {
        int order = localizedCompare(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    eventCategoryTitles_ = std::move(titles);
}

void CategoriesViewController::reloadData()
{
    // The highlighted row can only be turned into a category name while the old titles are still
    // cached, so this precedes the reset.
    rememberHighlightedGroup();
    eventCategoryTitles_.reset();
    // On a covered screen the cache just stays empty, and several changes in a row cost one reload
    // at the next appearance.
    if (isVisible_ && isViewLoaded())
        if (auto table = tableView()) reloadTableKeepingHighlight(*table);
}

void CategoriesViewController::reloadTableIfNecessary()
{
    if (!needsTableReload() || !isViewLoaded()) return;
    if (auto table = tableView()) reloadTableKeepingHighlight(*table);
}

void CategoriesViewController::rememberHighlightedGroup()
{
    // The first group noted wins until a reload uses it up. Without cached titles a row number
    // could not be matched to a category.
    if (highlightedGroup_ || !eventCategoryTitles_ || !isViewLoaded()) return;
    auto table = tableView();
    auto row = table ? table->indexPathForHighlightedRow() : std::nullopt;
    if (!row) return;
    // A group without category stands for the first section's row, whereas an empty
    // highlightedGroup_ means there is nothing to restore.
    if (row->section() == 0)
        highlightedGroup_ = HighlightedGroup{};
    else if (row->row() < eventCategoryTitles_->size())
        highlightedGroup_ = HighlightedGroup{(*eventCategoryTitles_)[row->row()]};
}

void CategoriesViewController::reloadTableKeepingHighlight(UITableView& table)
{
    table.reloadData();
    // Taking the group out as it is read makes each noted highlight serve one reload only.
    auto group = std::exchange(highlightedGroup_, std::nullopt);
    if (!group) return;
    std::optional<NSIndexPath> row;
    if (!group->category) {
        row = NSIndexPath(0, 0);
    } else {
        const auto& titles = eventCategoryTitles();
        // With "Work" highlighted in Home, Work (row 1), a new "Errands" category gives Errands,
        // Home, Work; the search finds "Work" at offset 2, so the highlight moves to section 1,
        // row 2.
        auto found = std::find(titles.begin(), titles.end(), *group->category);
        if (found != titles.end()) row = NSIndexPath(1, static_cast<std::size_t>(found - titles.begin()));
    }
    if (!row) return;
    table.highlightRowForKeyboard(row);
    table.scrollToRowAtIndexPath(*row, UITableViewScrollPositionNone, false);
}

std::string CategoriesViewController::groupTitleForIndexPath(const NSIndexPath& indexPath)
{
    if (indexPath.section() == 0) return NSLocalizedString(kAllEventsTitle);
    const auto& titles = eventCategoryTitles();
    return indexPath.row() < titles.size() ? titles[indexPath.row()] : std::string();
}

void CategoriesViewController::pushViewControllerForEventGroup(const std::optional<std::string>& group,
                                                               const std::string& categoryTitle)
{
    auto list = ToDoListViewController::initEventStore(eventStore_, group, categoryTitle);
    if (!list) return;
    if (auto navigation = navigationController()) navigation->pushViewController(list, true);
}

// ---- table ----------------------------------------------------------------------------------

std::size_t CategoriesViewController::numberOfRowsInSection(UITableView&, std::size_t section)
{
    if (section == 0) return 1;
    return section == 1 ? eventCategoryTitles().size() : 0;
}

std::shared_ptr<UITableViewCell> CategoriesViewController::cellForRowAtIndexPath(UITableView& tableView,
                                                                                 const NSIndexPath& indexPath)
{
    auto cell = tableView.dequeueReusableCellWithIdentifier(CellIdentifier);
    if (!cell) cell = UITableViewCell::initWithStyle(UITableViewCellStyleDefault, std::string(CellIdentifier));
    cell->textLabel()->setText(groupTitleForIndexPath(indexPath));
    cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
    return cell;
}

void CategoriesViewController::didSelectRowAtIndexPath(UITableView&, const NSIndexPath& indexPath)
{
    std::string title = groupTitleForIndexPath(indexPath);
    std::optional<std::string> group;
    // The section decides the group, not the text: a category that is itself called "All Events"
    // still opens its own list, while section 0 passes no group.
    if (indexPath.section() != 0) group = title;
    pushViewControllerForEventGroup(group, title);
}

std::optional<std::string> CategoriesViewController::titleForHeaderInSection(UITableView&, std::size_t section)
{
    if (section == 2 && !syncLine_.empty()) return syncLine_;
    return std::nullopt;
}

// ---- sync -----------------------------------------------------------------------------------

void CategoriesViewController::setSyncSource(std::weak_ptr<ToDoSyncStatusSource> source)
{
    syncSource_ = std::move(source);
    auto self = std::static_pointer_cast<CategoriesViewController>(shared_from_this());
    auto& center = NSNotificationCenter::defaultCenter();
    center.removeObserver(this, std::string(ToDoSyncControllerStateDidChangeNotification));
    center.addObserver(
        std::static_pointer_cast<NSObject>(self), [this](const NSNotification&) { syncStateMayHaveChanged(); },
        std::string(ToDoSyncControllerStateDidChangeNotification), nullptr);
    // "Synced 2 minutes ago" moves on.
    if (syncLineTimer_) syncLineTimer_->invalidate();
    std::weak_ptr<CategoriesViewController> weak = self;
    syncLineTimer_ = NSTimer::scheduledTimerWithTimeInterval(60, true, [weak](NSTimer&) {
        if (auto screen = weak.lock()) screen->syncStateMayHaveChanged();
    });
    syncStateMayHaveChanged();
}

std::string CategoriesViewController::syncStateLine() const
{
    auto source = syncSource_.lock();
    return source ? source->syncStatus().line(NSDate::date()) : std::string();
}

void CategoriesViewController::syncStateMayHaveChanged()
{
    // Covered, the screen takes the line as it next appears, with its reload.
    if (!isVisible_ || !isViewLoaded()) return;
    std::string line = syncStateLine();
    if (line == syncLine_) return;
    syncLine_ = std::move(line);
    if (auto table = tableView()) {
        rememberHighlightedGroup();
        reloadTableKeepingHighlight(*table);
    }
}

void CategoriesViewController::showAccounts()
{
    auto navigation = navigationController();
    if (!navigation) return;
    auto accounts = std::make_shared<AccountsViewController>();
    accounts->setSyncSource(syncSource_);
    navigation->pushViewController(accounts, true);
}

// ---- appearance and memory ------------------------------------------------------------------

void CategoriesViewController::viewDidLoad()
{
    UITableViewController::viewDidLoad();
    auto self = std::static_pointer_cast<CategoriesViewController>(shared_from_this());
    navigationItem()->setRightBarButtonItem(UIBarButtonItem::initWithTitle(
        NSLocalizedString("Accounts"), UIBarButtonItemStyleBordered, self, &CategoriesViewController::showAccounts));
}

void CategoriesViewController::viewWillAppear(bool animated)
{
    isVisible_ = true;
    syncLine_ = syncStateLine();
    reloadTableIfNecessary();
    UITableViewController::viewWillAppear(animated);
}

void CategoriesViewController::viewDidDisappear(bool animated)
{
    // The flag is cleared first so that reloadData only notes the highlight and drops the titles;
    // the table itself is reloaded by viewWillAppear on return.
    isVisible_ = false;
    reloadData();
    UITableViewController::viewDidDisappear(animated);
}

void CategoriesViewController::didReceiveMemoryWarning()
{
    // The titles can be rebuilt from the store at the next lookup, so they are expendable.
    // Dropping them also makes the next appearance reload the table if nothing has asked for them
    // by then.
    eventCategoryTitles_.reset();
    UITableViewController::didReceiveMemoryWarning();
}

// ---- observation ----------------------------------------------------------------------------

void CategoriesViewController::registerEventStoreNotifications()
{
    // This needs an existing shared owner, so a store cannot be set from within a constructor.
    auto self = std::dynamic_pointer_cast<CategoriesViewController>(shared_from_this());
    // Old and new values are both requested because eventStoreEventsDidChange moves the category
    // observations from the one collection to the other.
    eventStore_->addObserver(std::static_pointer_cast<NSKeyValueObserver>(self), "events",
                             NSKeyValueObservingOptionNew | NSKeyValueObservingOptionOld,
                             &eventStoreEventsDidChangeContext);
    registerEventStoreEventsNotifications(eventStore_->events());
    NSNotificationCenter::defaultCenter().addObserver(self, &CategoriesViewController::eventStoreDidChange,
                                                      std::string(ToDoEventStoreDidChangeNotification), eventStore_);
}

void CategoriesViewController::unregisterEventStoreNotifications()
{
    eventStore_->removeObserver(this, "events");
    // This walks the events the store holds now. It matches the observations made earlier only
    // because eventStoreEventsDidChange adjusts them at each change of the collection.
    unregisterEventStoreEventsNotifications(eventStore_->events());
    NSNotificationCenter::defaultCenter().removeObserver(this, std::string(ToDoEventStoreDidChangeNotification),
                                                         eventStore_.get());
}

void CategoriesViewController::registerEventStoreEventsNotifications(const ToDoEventArray& events)
{
    addCategoryObservations(events, std::dynamic_pointer_cast<NSKeyValueObserver>(shared_from_this()));
}

void CategoriesViewController::registerEventStoreEventsNotifications(const ToDoEventSet& events)
{
    addCategoryObservations(events, std::dynamic_pointer_cast<NSKeyValueObserver>(shared_from_this()));
}

void CategoriesViewController::unregisterEventStoreEventsNotifications(const ToDoEventArray& events)
{
    removeCategoryObservations(events, this);
}

void CategoriesViewController::unregisterEventStoreEventsNotifications(const ToDoEventSet& events)
{
    removeCategoryObservations(events, this);
}

void CategoriesViewController::observeValueForKeyPath(const std::string&, NSObject&, const NSKeyValueChange& change,
                                                      void* context)
{
    // Only the screen's own contexts; anything else is not an observation it made.
    if (context != &eventStoreEventsDidChangeContext && context != &eventStoreEventCategoryDidChangeContext) return;
    (this->*(static_cast<ObservationContext*>(context)->handler))(change);
}

void CategoriesViewController::eventStoreEventsDidChange(const NSKeyValueChange& change)
{
    // Old events are released before new ones are registered, so an event in both collections
    // stays observed. Going from A, B to B, C, first A and B are dropped, then B and C added. A
    // side that holds no collection is skipped.
    withEventsInChangeValue(change.oldValue, [this](const auto& events) { unregisterEventStoreEventsNotifications(events); });
    withEventsInChangeValue(change.newValue, [this](const auto& events) { registerEventStoreEventsNotifications(events); });
    reloadData();
}

void CategoriesViewController::eventStoreEventCategoryDidChange(const NSKeyValueChange&) { reloadData(); }

void CategoriesViewController::eventStoreDidChange(const NSNotification&) { reloadData(); }
