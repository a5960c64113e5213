#include "ToDoListViewController.h"

#include "NSClassRegistry.h"
#include "NSException.h"
#include "NSLog.h"
#include "NSNotificationCenter.h"
#include "ToDoCellClass.h"
#include "UIBarButtonItem.h"
#include "UIKeyCommand.h"
#include "UIMenuItem.h"
#include "UIMenuView.h"
#include "UIWindow.h"
#include "UINavigationController.h"
#include "UINavigationItem.h"
#include "UISegmentedControl.h"

#include <functional>
#include <utility>

MIRELDA_REGISTER_SUBCLASS(ToDoListViewController, UITableViewController);
MIRELDA_REGISTER_OUTLET(ToDoListViewController, titleView_, UIView, setTitleView);
MIRELDA_REGISTER_ACTION(ToDoListViewController, displayModeSwitcherAction);

namespace {

// Indexed by ToDoListDisplayMode.
constexpr DisplayModeSettings defaultDisplayModeSettings[] = {
    {.order = ToDoEventOrderByDate,
     .groupIntoSections = true,
     .hideCompletedEvents = false,
     .editable = true,
     .reorderable = false,
     .cellClass = "ToDoTitleAndPriorityCell"},
    {.order = ToDoEventOrderByPriority,
     .groupIntoSections = false,
     .hideCompletedEvents = true,
     .editable = true,
     .reorderable = true,
     .cellClass = "ToDoPriorityCell"},
};

// The switcher's segment 1 is the priority mode; every other index, none included, the date mode.
ToDoListDisplayMode displayModeForSegment(int segment)
{
    return segment == 1 ? ToDoListDisplayModeByPriority : ToDoListDisplayModeByDate;
}

}  // namespace

std::shared_ptr<ToDoListViewController> ToDoListViewController::initEventStore(std::shared_ptr<ToDoEventStore> eventStore,
                                                                               std::optional<std::string> filterGroup,
                                                                               std::string categoryTitle)
{
    // No file name given: nibName() names the screen's interface file.
    auto screen = UIViewController::initWithNibName<ToDoListViewController>(std::nullopt);
    if (!screen) return nullptr;
    screen->eventStore_ = std::move(eventStore);
    screen->eventCategoryFilter_ = std::move(filterGroup);
    screen->categoryTitle_ = std::move(categoryTitle);
    screen->setTitle(screen->categoryTitle_);
    NSNotificationCenter::defaultCenter().addObserver(screen, &ToDoListViewController::eventStoreDidChange,
                                                      std::string(ToDoEventStoreDidChangeNotification), nullptr);
    return screen;
}

ToDoListViewController::~ToDoListViewController()
{
    NSNotificationCenter::defaultCenter().removeObserver(this, std::string(ToDoEventStoreDidChangeNotification));
}

// ---- display modes --------------------------------------------------------------------------

DisplayModeSettings ToDoListViewController::sectionSettingsForDisplayMode(std::int32_t displayMode)
{
    // Only 0 and 1 have a row; anything else would read past the table, so it gets the date mode's.
    if (displayMode != ToDoListDisplayModeByPriority) displayMode = ToDoListDisplayModeByDate;
    return defaultDisplayModeSettings[displayMode];
}

void ToDoListViewController::setDisplayMode(ToDoListDisplayMode displayMode)
{
    if (displayMode == displayMode_) return;
    displayMode_ = displayMode;
    updateDisplayModeDependentDataAndReloadTable(true);
}

const ToDoCellClass* ToDoListViewController::displayModeCellClass() const
{
    if (!displayModeSettings_.cellClass) return nullptr;
    return ToDoCellClass::classNamed(displayModeSettings_.cellClass);
}

void ToDoListViewController::updateDisplayModeDependentDataAndReloadTable(bool reload)
{
    auto highlighted = reload ? highlightedEvent() : nullptr;
    displayModeSettings_ = sectionSettingsForDisplayMode(displayMode_);
    if (eventSectionData_) {
        eventSectionData_->setOrder(displayModeSettings_.order);
        eventSectionData_->setGroupIntoSections(displayModeSettings_.groupIntoSections);
        eventSectionData_->setHideCompletedEvents(displayModeSettings_.hideCompletedEvents);
    }
    if (reload) reloadTable(highlighted);
}

// ---- loading --------------------------------------------------------------------------------

bool ToDoListViewController::shouldDisplayEvent(const ToDoEvent& event) const
{
    if (!eventCategoryFilter_ || eventCategoryFilter_->empty()) return true;
    return event.category() == eventCategoryFilter_;
}

void ToDoListViewController::loadEventData()
{
    eventSectionData_.reset();
    ToDoEventArray events;
    if (eventStore_) {
        events.reserve(eventStore_->events().size());
        for (const auto& event : eventStore_->events())
            if (event && shouldDisplayEvent(*event)) events.push_back(event);
    }
    // Built for the section data alone: handed over, not copied once more.
    eventSectionData_ = ToDoEventSectionData::initWithSourceEvents(std::move(events));
    updateDisplayModeDependentDataAndReloadTable(false);
}

void ToDoListViewController::loadEventDataIfNecessary()
{
    if (!eventSectionData_) loadEventData();
}

void ToDoListViewController::reloadData()
{
    auto highlighted = highlightedEvent();
    loadEventData();
    reloadTable(highlighted);
}

void ToDoListViewController::reloadTable(const std::shared_ptr<ToDoEvent>& highlighted)
{
    if (disableTableReload_ || !isViewLoaded()) return;
    // A memory warning may have dropped the section data while the list showed: a reload (a
    // mode switch) must not empty the list, so the data is rebuilt before the table asks.
    loadEventDataIfNecessary();
    auto table = tableView();
    if (!table) return;
    table->reloadData();
    if (highlighted) highlightEvent(*highlighted);
}

std::shared_ptr<ToDoEvent> ToDoListViewController::highlightedEvent()
{
    auto table = isViewLoaded() ? tableView() : nullptr;
    auto row = table ? table->indexPathForHighlightedRow() : std::nullopt;
    return row && eventSectionData_ ? eventSectionData_->eventAtIndexPath(*row) : nullptr;
}

bool ToDoListViewController::highlightEvent(const ToDoEvent& event)
{
    auto table = isViewLoaded() ? tableView() : nullptr;
    auto data = table ? shownSectionData() : nullptr;
    auto row = data ? data->indexPathForEvent(event) : std::nullopt;
    if (!row) return false;
    table->highlightRowForKeyboard(row);
    table->scrollToRowAtIndexPath(*row, UITableViewScrollPositionNone, false);
    return true;
}

std::shared_ptr<ToDoEventSectionData> ToDoListViewController::shownSectionData()
{
    // The table's rows were made from the data a memory warning dropped since; the store has
    // not changed meanwhile (a change would have rebuilt it), so the rebuilt data has the same rows.
    loadEventDataIfNecessary();
    return eventSectionData_;
}

// ---- table ----------------------------------------------------------------------------------

std::size_t ToDoListViewController::numberOfSectionsInTableView(UITableView&)
{
    return eventSectionData_ ? eventSectionData_->countOfSections() : 0;
}

std::size_t ToDoListViewController::numberOfRowsInSection(UITableView&, std::size_t section)
{
    return eventSectionData_ ? eventSectionData_->countOfEventsInSection(section) : 0;
}

std::shared_ptr<UITableViewCell> ToDoListViewController::cellForRowAtIndexPath(UITableView& tableView,
                                                                               const NSIndexPath& indexPath)
{
    auto data = shownSectionData();
    auto event = data ? data->eventAtIndexPath(indexPath) : nullptr;
    const ToDoCellClass* cellClass = displayModeCellClass();
    std::shared_ptr<ToDoCell> cell;
    if (cellClass) {
        std::string identifier = cellClass->reuseIdentifier();
        cell = std::dynamic_pointer_cast<ToDoCell>(tableView.dequeueReusableCellWithIdentifier(identifier));
        if (!cell) cell = cellClass->initWithReuseIdentifier(identifier);
    }
    if (!cell) {
        // The table asked for a row this screen cannot draw (no cell class by that name): an
        // empty row rather than none.
        NSLog("No event cell class for the list's display mode; the row is left empty");
        return UITableViewCell::initWithStyle(UITableViewCellStyleDefault, std::nullopt);
    }
    cell->setToDoEvent(event);
    return cell;
}

std::optional<std::string> ToDoListViewController::titleForHeaderInSection(UITableView&, std::size_t section)
{
    const ToDoCellClass* cellClass = displayModeCellClass();
    auto data = shownSectionData();
    if (!cellClass || !data) return std::nullopt;
    auto first = data->eventAtIndexPath(NSIndexPath::indexPathForRow(0, section));
    return cellClass->titleForHeaderWithFirstSectionEvent(first);
}

bool ToDoListViewController::canMoveRowAtIndexPath(UITableView&, const NSIndexPath&)
{
    return displayModeSettings_.reorderable;
}

void ToDoListViewController::commitEditingStyle(UITableView& tableView, UITableViewCellEditingStyle,
                                                const NSIndexPath& indexPath)
{
    auto data = shownSectionData();
    if (!data || !eventStore_) return;
    auto event = data->eventAtIndexPath(indexPath);
    if (!event) return;
    std::size_t eventsInSection = data->countOfEventsInSection(indexPath.section());

    // The store's notification rebuilds the section data inside removeEvent; the table is told
    // of the one row or section instead of reloading.
    disableTableReload_ = true;
    try {
        eventStore_->deleteEvent(event, "Delete");
        if (eventsInSection == 1)
            tableView.deleteSections({indexPath.section()}, UITableViewRowAnimationLeft);
        else
            tableView.deleteRowsAtIndexPaths({indexPath}, UITableViewRowAnimationLeft);
    } catch (const NSException& exception) {
        // The counts did not match what one deletion leaves (the table has reloaded itself to
        // match the data again); the event is gone from the store either way.
        NSLog("The list could not animate a deletion: " + exception.description());
    }
    disableTableReload_ = false;
}

void ToDoListViewController::didSelectRowAtIndexPath(UITableView&, const NSIndexPath& indexPath)
{
    auto data = shownSectionData();
    auto event = data ? data->eventAtIndexPath(indexPath) : nullptr;
    if (event) presentEditorForEvent(event);
}

void ToDoListViewController::presentEditorForEvent(const std::shared_ptr<ToDoEvent>& event)
{
    auto self = std::static_pointer_cast<ToDoListViewController>(shared_from_this());
    auto editor = EventDetailViewController::modalViewControllerForEvent(
        event, eventStore_, std::static_pointer_cast<EventDetailViewControllerDelegate>(self));
    if (!editor) return;
    editedEvent_ = event;
    presentModalViewController(editor, true);
}

// ---- screen life ----------------------------------------------------------------------------

void ToDoListViewController::viewDidLoad()
{
    UITableViewController::viewDidLoad();
    navigationItem()->setTitleView(titleView_);
    navigationItem()->setRightBarButtonItem(editButtonItem());
    reloadData();
}

void ToDoListViewController::viewWillAppear(bool animated)
{
    loadEventDataIfNecessary();
    UITableViewController::viewWillAppear(animated);
}

void ToDoListViewController::setEditing(bool editing, bool animated)
{
    if (editing) {
        auto self = std::static_pointer_cast<ToDoListViewController>(shared_from_this());
        navigationItem()->setLeftBarButtonItem(UIBarButtonItem::initWithBarButtonSystemItem(
            UIBarButtonSystemItemAdd, self, &ToDoListViewController::addButtonAction));
    } else {
        navigationItem()->setLeftBarButtonItem(nullptr);
    }
    UITableViewController::setEditing(editing, animated);
}

void ToDoListViewController::didReceiveMemoryWarning()
{
    eventSectionData_.reset();
    UITableViewController::didReceiveMemoryWarning();
}

std::vector<std::shared_ptr<UIKeyCommand>> ToDoListViewController::keyCommands()
{
    // Only while the screen shows (its view leaves the window under the editor).
    if (!isViewLoaded() || !view()->window()) return {};
    std::weak_ptr<ToDoListViewController> weakSelf = std::static_pointer_cast<ToDoListViewController>(shared_from_this());
    auto choose = [weakSelf](int segment) {
        return [weakSelf, segment] {
            if (auto self = weakSelf.lock()) self->chooseDisplayModeWithKeyboard(segment);
        };
    };
    auto onHighlighted = [weakSelf](void (ToDoListViewController::*action)(const NSIndexPath&)) {
        return [weakSelf, action] {
            auto self = weakSelf.lock();
            auto row = self ? self->tableView()->indexPathForHighlightedRow() : std::nullopt;
            if (row) ((*self).*action)(*row);
        };
    };
    auto menu = [weakSelf] {
        if (auto self = weakSelf.lock()) self->contextMenuRequested(std::nullopt);
    };
    return {UIKeyCommand::keyCommandWithInput(UIKey::Character, "1", UIKeyModifierControl, choose(0)),
            UIKeyCommand::keyCommandWithInput(UIKey::Character, "2", UIKeyModifierControl, choose(1)),
            UIKeyCommand::keyCommandWithInput(UIKey::Character, "d", UIKeyModifierControl,
                                              onHighlighted(&ToDoListViewController::toggleCompletionOfEventAtIndexPath)),
            UIKeyCommand::keyCommandWithInput(UIKey::Menu, "", 0, menu),
            UIKeyCommand::keyCommandWithInput(UIKey::F10, "", UIKeyModifierShift, menu)};
}

void ToDoListViewController::toggleCompletionOfEventAtIndexPath(const NSIndexPath& indexPath)
{
    auto data = shownSectionData();
    auto event = data ? data->eventAtIndexPath(indexPath) : nullptr;
    if (!event || !eventStore_) return;
    ToDoEventValues values = event->values();
    values.completed = !values.completed;
    eventStore_->updateEvent(event, values, values.completed ? "Mark Completed" : "Mark Not Completed");
    // The highlight stays with the event (in the priority list a completed one leaves: the
    // nearest row keeps it).
    highlightEvent(*event);
}

void ToDoListViewController::contextMenuRequested(std::optional<CGPoint> locationInWindow)
{
    auto table = isViewLoaded() ? tableView() : nullptr;
    if (!table || !table->window()) return UITableViewController::contextMenuRequested(locationInWindow);
    std::optional<NSIndexPath> row;
    if (locationInWindow)
        row = table->indexPathForRowAtPoint(table->convertPointFromView(*locationInWindow, nullptr));
    else
        row = table->indexPathForHighlightedRow();
    if (!row || !shownSectionData()->eventAtIndexPath(*row)) return;
    CGRect target;
    if (locationInWindow) {
        target = CGRectMake(locationInWindow->x, locationInWindow->y, 0, 0);
    } else {
        // By the keys: below the row (or above it), a little in from its left.
        CGRect rect = table->convertRectToView(table->rectForRowAtIndexPath(*row), nullptr);
        target = CGRectMake(CGRectGetMinX(rect) + 24, CGRectGetMinY(rect), 0, rect.size.height);
    }
    showContextMenuForRow(*row, target, !locationInWindow);
}

void ToDoListViewController::showContextMenuForRow(const NSIndexPath& indexPath, CGRect target, bool byKeyboard)
{
    auto table = tableView();
    auto event = shownSectionData()->eventAtIndexPath(indexPath);
    table->highlightRowForKeyboard(indexPath);
    if (!table->isFirstResponder()) table->becomeFirstResponder();
    std::weak_ptr<ToDoListViewController> weakSelf = std::static_pointer_cast<ToDoListViewController>(shared_from_this());
    std::weak_ptr<ToDoEvent> weakEvent = event;
    // Each item acts on the event, wherever its row is by then.
    using RowAction = std::function<void(ToDoListViewController&, const NSIndexPath&)>;
    auto onEvent = [weakSelf, weakEvent](RowAction action) {
        return [weakSelf, weakEvent, action = std::move(action)] {
            auto self = weakSelf.lock();
            auto shown = weakEvent.lock();
            auto data = self ? self->shownSectionData() : nullptr;
            auto row = data && shown ? data->indexPathForEvent(*shown) : std::nullopt;
            if (row) action(*self, *row);
        };
    };
    std::vector<std::shared_ptr<UIMenuItem>> items{
        UIMenuItem::initWithTitle("Open", onEvent([](ToDoListViewController& self, const NSIndexPath& row) {
                                      self.didSelectRowAtIndexPath(*self.tableView(), row);
                                  })),
        UIMenuItem::initWithTitle(event->isCompleted() ? "Mark Not Completed" : "Mark Completed",
                                  onEvent([](ToDoListViewController& self, const NSIndexPath& row) {
                                      self.toggleCompletionOfEventAtIndexPath(row);
                                  })),
        UIMenuItem::initWithTitle("Delete", onEvent([](ToDoListViewController& self, const NSIndexPath& row) {
                                      self.commitEditingStyle(*self.tableView(), UITableViewCellEditingStyleDelete, row);
                                  })),
    };
    auto undo = eventStore_ ? eventStore_->undoManager() : nullptr;
    if (undo && undo->canUndo()) {
        std::weak_ptr<NSUndoManager> weakUndo = undo;
        items.push_back(UIMenuItem::initWithTitle(undo->undoMenuItemTitle(), [weakUndo] {
            if (auto manager = weakUndo.lock()) manager->undo();
        }));
    }
    UIMenuView::initWithItems(std::move(items))->showInWindow(table->window(), target, byKeyboard);
}

void ToDoListViewController::chooseDisplayModeWithKeyboard(int segment)
{
    // The switcher shows the choice, and the mode follows the switcher, as after a click.
    if (auto switcher = displayModeSwitcher()) {
        switcher->setSelectedSegmentIndex(segment);
        displayModeSwitcherAction(switcher);
        return;
    }
    setDisplayMode(displayModeForSegment(segment));
}

std::shared_ptr<UISegmentedControl> ToDoListViewController::displayModeSwitcher() const
{
    if (auto control = std::dynamic_pointer_cast<UISegmentedControl>(titleView_)) return control;
    if (titleView_)
        for (const auto& subview : titleView_->subviews())
            if (auto control = std::dynamic_pointer_cast<UISegmentedControl>(subview)) return control;
    return nullptr;
}

// ---- actions --------------------------------------------------------------------------------

void ToDoListViewController::addButtonAction()
{
    auto event = ToDoEvent::initWithTitle(std::string());
    event->setCategory(eventCategoryFilter_);
    event->setDueDate(std::nullopt);
    presentEditorForEvent(event);
}

void ToDoListViewController::displayModeSwitcherAction(const std::shared_ptr<NSObject>& sender)
{
    auto switcher = std::dynamic_pointer_cast<UISegmentedControl>(sender);
    setDisplayMode(displayModeForSegment(switcher ? switcher->selectedSegmentIndex() : UISegmentedControlNoSegment));
}

void ToDoListViewController::eventStoreDidChange(const NSNotification& notification)
{
    if (!eventStore_ || notification.object.get() != eventStore_.get()) return;
    reloadData();
    // An event an undo or a redo brings back (or changes) is where the person looks next.
    auto undo = eventStore_->undoManager();
    if (!undo || !(undo->isUndoing() || undo->isRedoing()) || !notification.userInfo) return;
    auto inserted = notification.userInfo->find(ToDoEventStoreChangeInsertionKey);
    if (inserted == notification.userInfo->end()) return;
    if (const auto* events = std::any_cast<ToDoEventArray>(&inserted->second); events && !events->empty())
        highlightEvent(*events->front());
}

void ToDoListViewController::eventDetailController(EventDetailViewController&, bool)
{
    // Saving took the event out of the store and put it back: the list follows it to its new
    // place (a new event is highlighted once added), so the keys go on where the person was.
    if (auto edited = std::exchange(editedEvent_, nullptr)) highlightEvent(*edited);
    dismissModalViewControllerAnimated(true);
}
