#include "ToDoListViewController.h"
#include "NSLocalizedString.h"

#include "NSClassRegistry.h"
#include "NSException.h"
#include "NSLog.h"
#include "NSNotificationCenter.h"
#include "NSStringCompare.h"
#include "ToDoCellClass.h"
#include "UIBarButtonItem.h"
#include "UIKeyCommand.h"
#include "UIMenuItem.h"
#include "UIMenuView.h"
#include "UINoticeBar.h"
#include "UIWindow.h"
#include "UINavigationController.h"
#include "UINavigationItem.h"
#include "UISegmentedControl.h"
#include "UITextField.h"
#include "UIColor.h"
#include "UIAccessibility.h"

#include <algorithm>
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

// How long the notice after a deletion stays.
constexpr double kDeletionNoticeSeconds = 5;

// The find bar along the list's top, and its field's inset in it.
constexpr CGFloat kFindBarHeight = 40;
constexpr CGFloat kFindFieldInset = 6;

// The find field: a text field whose Up, Down, Page Up and Page Down move in the list instead.
class ToDoFindField : public UITextField {
public:
    void keyDown(const UIKey& key) override
    {
        bool plain = !key.control && !key.alt && !key.meta && !key.shift;
        bool listKey = key.code == UIKey::Up || key.code == UIKey::Down || key.code == UIKey::PageUp ||
                       key.code == UIKey::PageDown;
        if (plain && listKey) {
            if (auto next = nextResponder()) next->keyDown(key);
            return;
        }
        UITextField::keyDown(key);
    }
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
    if (findBar_) findBar_->removeFromSuperview();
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
    // The settings go to the whole list, which a find then narrows.
    if (auto data = allEventsSectionData_ ? allEventsSectionData_ : eventSectionData_) {
        data->setOrder(displayModeSettings_.order);
        data->setGroupIntoSections(displayModeSettings_.groupIntoSections);
        data->setHideCompletedEvents(displayModeSettings_.hideCompletedEvents);
    }
    alignedFindKeysValid_ = false;
    applyFind();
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
    allEventsSectionData_ = eventSectionData_;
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
    if (!highlighted || highlightEvent(*highlighted)) return;
    // Its event is not listed now (a completed one in the priority mode): the row that took the
    // highlight is shown instead, not left wherever the old offset puts it.
    if (auto row = table->indexPathForHighlightedRow()) table->scrollToRowAtIndexPath(*row, UITableViewScrollPositionNone, false);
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
        eventStore_->deleteEvent(event, NSLocalizedString("Delete"));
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
    showDeletionNoticeForEvent(*event);
}

void ToDoListViewController::showDeletionNoticeForEvent(const ToDoEvent& event)
{
    auto window = isViewLoaded() ? tableView()->window() : nullptr;
    auto undo = eventStore_ ? eventStore_->undoManager() : nullptr;
    if (!window || !undo || !undo->canUndo()) return;
    // It takes the place of any notice shown (a save failing shows its own again at its next try).
    auto notice = UINoticeBar::noticeWithMessage(NSLocalizedStringWithArgument("Deleted \"%s\"", event.title()));
    std::weak_ptr<NSUndoManager> weakUndo = undo;
    notice->setButton(NSLocalizedString("Undo"), [weakUndo](UINoticeBar&) {
        if (auto manager = weakUndo.lock()) manager->undo();
    });
    notice->setTimeout(kDeletionNoticeSeconds);
    // Its Undo takes back the deletion only while that is the last step: any other step, an
    // undo or a redo (Ctrl+Z included) takes the notice away.
    std::weak_ptr<UINoticeBar> weakNotice = notice;
    for (const char* name : {NSUndoManagerDidCloseUndoGroupNotification, NSUndoManagerDidUndoChangeNotification,
                             NSUndoManagerDidRedoChangeNotification})
        NSNotificationCenter::defaultCenter().addObserver(
            notice,
            [weakNotice](const NSNotification&) {
                if (auto shown = weakNotice.lock()) shown->dismiss();
            },
            std::string(name), undo);
    notice->showInWindow(window);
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
    // The switcher takes the title's place: the category shown is said on a line above it.
    navigationItem()->setPrompt(categoryTitle_);
    navigationItem()->setRightBarButtonItem(editButtonItem());
    reloadData();
}

void ToDoListViewController::viewWillAppear(bool animated)
{
    loadEventDataIfNecessary();
    if (findBar_) findBar_->setHidden(false);
    UITableViewController::viewWillAppear(animated);
}

void ToDoListViewController::viewWillDisappear(bool animated)
{
    // The bar stands beside the list, not in it: it goes with the list's leaving.
    if (findBar_) findBar_->setHidden(true);
    UITableViewController::viewWillDisappear(animated);
}

void ToDoListViewController::viewDidLayoutSubviews()
{
    UITableViewController::viewDidLayoutSubviews();
    placeFindBar();
}

// ---- find -----------------------------------------------------------------------------------

void ToDoListViewController::showFind()
{
    auto table = isViewLoaded() ? tableView() : nullptr;
    if (!table || !table->superview()) return;
    if (!findBar_) {
        auto self = std::static_pointer_cast<ToDoListViewController>(shared_from_this());
        auto bar = std::make_shared<UIView>();
        bar->setupWithFrame(CGRectMake(0, 0, table->bounds().size.width, kFindBarHeight));
        bar->setBackgroundColor(UIColor::colorWithRed(0.82, 0.84, 0.88, 1));
        bar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        auto field = std::make_shared<ToDoFindField>();
        field->setupWithFrame(CGRectMake(kFindFieldInset, kFindFieldInset, bar->bounds().size.width - 2 * kFindFieldInset,
                                         kFindBarHeight - 2 * kFindFieldInset));
        field->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        field->setBorderStyle(UITextBorderStyleRoundedRect);
        field->setClearButtonMode(UITextFieldViewModeWhileEditing);
        field->setPlaceholder(NSLocalizedString("Find"));
        field->setAccessibilityLabel(NSLocalizedString("Find"));
        field->addTarget(self, &ToDoListViewController::findFieldChanged, UIControlEventEditingChanged);
        field->addTarget(self, &ToDoListViewController::findFieldReturned, UIControlEventEditingDidEndOnExit);
        bar->addSubview(field);
        // Keys the field does not take (Up, Down, Escape) go on to the list, as from the list itself.
        bar->setNextResponderOverride(table);
        findBar_ = bar;
        findField_ = field;
        table->superview()->addSubview(bar);
        bool atTop = table->exactContentOffset().y <= table->minimumContentOffset().y;
        table->setContentInset(UIEdgeInsetsMake(kFindBarHeight, 0, 0, 0));
        if (atTop) table->setExactContentOffset(table->minimumContentOffset());
        placeFindBar();
        if (auto w = table->window()) UIAccessibility::post(UIAccessibilityNotification::ChildrenChanged, *w);
    }
    findField_->becomeFirstResponder();
}

void ToDoListViewController::closeFind()
{
    if (!findBar_) return;
    auto table = tableView();
    findBar_->removeFromSuperview();
    findBar_.reset();
    findField_.reset();
    findKey_.clear();
    table->setContentInset(UIEdgeInsetsZero);
    if (table->exactContentOffset().y < table->minimumContentOffset().y)
        table->setExactContentOffset(table->minimumContentOffset());
    auto highlighted = highlightedEvent();
    applyFind();
    reloadTable(highlighted);
    if (table->window()) {
        table->becomeFirstResponder();
        UIAccessibility::post(UIAccessibilityNotification::ChildrenChanged, *table->window());
    }
}

void ToDoListViewController::placeFindBar()
{
    if (!findBar_ || !isViewLoaded()) return;
    CGRect table = tableView()->frame();
    findBar_->setFrame(CGRectMake(table.origin.x, table.origin.y, table.size.width, kFindBarHeight));
}

void ToDoListViewController::findFieldChanged(const std::shared_ptr<NSObject>&)
{
    if (!findField_) return;
    auto highlighted = highlightedEvent();
    findKey_ = localizedSearchKey(findField_->text());
    applyFind();
    reloadTable(highlighted);
    // The keys go on from a row of what is found.
    auto table = tableView();
    if (!table->indexPathForHighlightedRow() && eventSectionData_ && eventSectionData_->countOfSections() > 0)
        table->highlightRowForKeyboard(NSIndexPath(0, 0));
}

void ToDoListViewController::findFieldReturned(const std::shared_ptr<NSObject>&)
{
    auto table = tableView();
    if (auto row = table->indexPathForHighlightedRow())
        didSelectRowAtIndexPath(*table, *row);
    else
        table->becomeFirstResponder();
}

void ToDoListViewController::insertText(const std::string& utf8)
{
    // A letter typed into the focused list (not Space, which opens the row) starts a find.
    bool printable = std::any_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) > ' '; });
    auto table = isViewLoaded() ? tableView() : nullptr;
    if (printable && table && table->isFirstResponder()) {
        showFind();
        if (findField_ && findField_->isFirstResponder()) {
            findField_->insertText(utf8);
            return;
        }
    }
    UITableViewController::insertText(utf8);
}

const ToDoListViewController::FindKeys& ToDoListViewController::findKeysFor(const ToDoEvent& event)
{
    auto [it, made] = findKeyCache_.try_emplace(&event);
    FindKeys& keys = it->second;
    if (made || keys.title != event.title() || keys.category != event.category()) {
        std::string category = event.category().value_or(std::string());
        auto searchKeys = localizedSearchKeys({event.title(), category});
        keys = {event.title(), event.category(), std::move(searchKeys[0]), std::move(searchKeys[1])};
    }
    return keys;
}

void ToDoListViewController::applyFind()
{
    if (!allEventsSectionData_) return;
    if (findKey_.empty()) {
        eventSectionData_ = allEventsSectionData_;
        return;
    }
    const auto& events = allEventsSectionData_->orderedFilteredEvents();
    if (!alignedFindKeysValid_) {
        alignedFindKeys_.clear();
        alignedFindKeys_.reserve(events.size());
        for (const auto& event : events) alignedFindKeys_.push_back(&findKeysFor(*event));
        alignedFindKeysValid_ = true;
    }
    eventSectionData_ = allEventsSectionData_->sectionDataNarrowedTo([this](std::size_t i, const ToDoEvent&) {
        const FindKeys& keys = *alignedFindKeys_[i];
        return localizedSearchKeyContains(keys.titleKey, findKey_) || localizedSearchKeyContains(keys.categoryKey, findKey_);
    });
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
    allEventsSectionData_.reset();
    findKeyCache_.clear();
    alignedFindKeys_.clear();
    alignedFindKeysValid_ = false;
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
    auto find = [weakSelf] {
        auto self = weakSelf.lock();
        if (!self) return;
        self->showFind();
        // Ctrl+F again selects what was typed, to type over it.
        UIKey selectAll;
        selectAll.characters = "a";
        selectAll.control = true;
        if (auto field = self->findField()) field->keyDown(selectAll);
    };
    std::vector<std::shared_ptr<UIKeyCommand>> commands{
        UIKeyCommand::keyCommandWithInput(UIKey::Character, "f", UIKeyModifierControl, find)};
    if (isFinding())
        commands.push_back(UIKeyCommand::keyCommandWithInput(UIKey::Escape, "", 0, [weakSelf] {
            if (auto self = weakSelf.lock()) self->closeFind();
        }));
    for (auto& command : std::vector<std::shared_ptr<UIKeyCommand>>{UIKeyCommand::keyCommandWithInput(UIKey::Character, "1", UIKeyModifierControl, choose(0)),
            UIKeyCommand::keyCommandWithInput(UIKey::Character, "2", UIKeyModifierControl, choose(1)),
            UIKeyCommand::keyCommandWithInput(UIKey::Character, "d", UIKeyModifierControl,
                                              onHighlighted(&ToDoListViewController::toggleCompletionOfEventAtIndexPath)),
            UIKeyCommand::keyCommandWithInput(UIKey::Menu, "", 0, menu),
            UIKeyCommand::keyCommandWithInput(UIKey::F10, "", UIKeyModifierShift, menu)})
        commands.push_back(std::move(command));
    return commands;
}

void ToDoListViewController::toggleCompletionOfEventAtIndexPath(const NSIndexPath& indexPath)
{
    auto data = shownSectionData();
    auto event = data ? data->eventAtIndexPath(indexPath) : nullptr;
    if (!event || !eventStore_) return;
    ToDoEventValues values = event->values();
    values.completed = !values.completed;
    eventStore_->updateEvent(event, values, NSLocalizedString(values.completed ? "Mark Completed" : "Mark Not Completed"));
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
        // By the keys: below the row (or above it), a little in from its start (its left, or
        // right to left its right).
        CGRect rect = table->convertRectToView(table->rectForRowAtIndexPath(*row), nullptr);
        CGFloat x = table->isLaidOutRightToLeft() ? CGRectGetMaxX(rect) - 24 : CGRectGetMinX(rect) + 24;
        target = CGRectMake(x, CGRectGetMinY(rect), 0, rect.size.height);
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
        UIMenuItem::initWithTitle(NSLocalizedString("Open"), onEvent([](ToDoListViewController& self, const NSIndexPath& row) {
                                      self.didSelectRowAtIndexPath(*self.tableView(), row);
                                  })),
        UIMenuItem::initWithTitle(NSLocalizedString(event->isCompleted() ? "Mark Not Completed" : "Mark Completed"),
                                  onEvent([](ToDoListViewController& self, const NSIndexPath& row) {
                                      self.toggleCompletionOfEventAtIndexPath(row);
                                  })),
        UIMenuItem::initWithTitle(NSLocalizedString("Delete"), onEvent([](ToDoListViewController& self, const NSIndexPath& row) {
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
