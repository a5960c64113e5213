#pragma once
// The list of the events of one category, or of every event: a table in one of two display
// modes, chosen with the two-segment switcher that stands in the navigation bar as its title view.
// - The date mode lists every event by due date and time, one section per day, headed by the day.
// - The priority mode lists the events not completed, by priority, in one section without header.
// Deleting a row removes its event from the store (the row, or its section when it was the
// section's only one, slides out to the left); a row opens the event in the modal editor; in
// editing mode an Add button opens the editor on a new event. Every change the store announces
// rebuilds the list from the whole store and reloads the table, except the deletion the screen
// is making itself, which it animates instead.
//
// What differs per mode comes from a constant settings table, which names each mode's cell class.

#include "EventDetailViewController.h"
#include "NSNotification.h"
#include "ToDoEventSectionData.h"
#include "ToDoEventStore.h"
#include "UITableViewController.h"
#include "UITableViewEditingDataSource.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class ToDoCellClass;
class UISegmentedControl;
class UITextField;

enum ToDoListDisplayMode : std::int32_t {
    ToDoListDisplayModeByDate = 0,
    ToDoListDisplayModeByPriority = 1,
};

// One display mode's row of the settings table.
struct DisplayModeSettings {
    ToDoEventOrder order = ToDoEventOrderByDate;
    bool groupIntoSections = false;
    bool hideCompletedEvents = false;
    bool editable = false;  // true in both modes; rows can be deleted in both
    bool reorderable = false;
    // The name of the class that draws the mode's rows; none before a mode was first applied.
    const char* cellClass = nullptr;
};

class ToDoListViewController : public UITableViewController,
                               public UITableViewEditingDataSource,
                               public EventDetailViewControllerDelegate {
public:
    ToDoListViewController() = default;
    ~ToDoListViewController() override;

    // A list of the events whose category is exactly filterGroup (every event when it is none
    // or empty), titled categoryTitle. It listens to change notifications from now on; the
    // events are loaded with its view.
    static std::shared_ptr<ToDoListViewController> initEventStore(std::shared_ptr<ToDoEventStore> eventStore,
                                                                  std::optional<std::string> filterGroup,
                                                                  std::string categoryTitle);

    std::optional<std::string> nibName() const override { return "ToDoListViewController"; }

    ToDoListDisplayMode displayMode() const { return displayMode_; }
    // The mode shown already changes nothing; another is applied and the table reloads.
    void setDisplayMode(ToDoListDisplayMode displayMode);
    // The mode's row of the settings table (the date mode's for anything but 0 or 1).
    static DisplayModeSettings sectionSettingsForDisplayMode(std::int32_t displayMode);
    const DisplayModeSettings& displayModeSettings() const { return displayModeSettings_; }
    // The class named by the current settings; none before a mode was applied, or when no event
    // cell class has that name.
    const ToDoCellClass* displayModeCellClass() const;

    // --- Loading ---
    void loadEventData();
    void loadEventDataIfNecessary();
    void reloadData();
    // Reloads the table unless a deletion of the screen's own is under way. The keyboard's
    // highlight follows the event it was on (the one given: the highlighted event before the
    // data was rebuilt) to its new row; an event no longer shown leaves it at the nearest row.
    // Either way the highlighted row is scrolled into view, in full.
    void reloadTable(const std::shared_ptr<ToDoEvent>& highlighted = nullptr);
    void updateDisplayModeDependentDataAndReloadTable(bool reloadTable);
    bool shouldDisplayEvent(const ToDoEvent& event) const;

    std::shared_ptr<ToDoEventStore> eventStore() const { return eventStore_; }
    const std::optional<std::string>& eventCategoryFilter() const { return eventCategoryFilter_; }
    // None before the first load and after a memory warning.
    std::shared_ptr<ToDoEventSectionData> eventSectionData() const { return eventSectionData_; }

    // --- Table ---
    std::size_t numberOfSectionsInTableView(UITableView& tableView) override;
    std::size_t numberOfRowsInSection(UITableView& tableView, std::size_t section) override;
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) override;
    std::optional<std::string> titleForHeaderInSection(UITableView& tableView, std::size_t section) override;
    bool canMoveRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) override;
    void commitEditingStyle(UITableView& tableView, UITableViewCellEditingStyle editingStyle,
                            const NSIndexPath& indexPath) override;
    void didSelectRowAtIndexPath(UITableView& tableView, const NSIndexPath& indexPath) override;

    // --- Screen life ---
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void setEditing(bool editing, bool animated) override;
    void didReceiveMemoryWarning() override;
    // Ctrl+1 and Ctrl+2 pick the date and the priority mode, as the switcher's segments do;
    // Ctrl+D marks the highlighted event completed or not; the Menu key and Shift+F10 open the
    // highlighted row's context menu.
    std::vector<std::shared_ptr<UIKeyCommand>> keyCommands() override;
    // A right click on a row (or the keys, on the highlighted row) highlights it and opens its
    // menu: Open, Mark Completed or Mark Not Completed, Delete, and the undo of the last change
    // when there is one.
    void contextMenuRequested(std::optional<CGPoint> locationInWindow) override;

    // The event on the row marked completed, or not completed when it is, through the store as
    // the editor's Save goes (removal, change, insertion: one step of undo).
    void toggleCompletionOfEventAtIndexPath(const NSIndexPath& indexPath);

    // --- Find ---
    // Ctrl+F, or a letter typed while the list has the focus, shows a find field along the
    // list's top; the list narrows, in either mode, to the events whose title or category holds
    // the text, whatever its case and accents in the user's collation (localizedSearchKey), its
    // sections and headers following. Up and Down still move in the list, Return opens the
    // highlighted event, and Escape clears and closes the field. Deleting, undoing and opening
    // work on the narrowed list; a change of the store narrows the rebuilt list again.
    void showFind();
    void closeFind();
    bool isFinding() const { return findBar_ != nullptr; }
    std::shared_ptr<UITextField> findField() const { return findField_; }
    void findFieldChanged(const std::shared_ptr<NSObject>& sender);
    void findFieldReturned(const std::shared_ptr<NSObject>& sender);
    // Text typed while the list has the focus starts a find with it.
    void insertText(const std::string& utf8) override;
    void viewDidLayoutSubviews() override;
    void viewWillDisappear(bool animated) override;

    // --- Actions ---
    void addButtonAction();
    void displayModeSwitcherAction(const std::shared_ptr<NSObject>& sender);
    void eventStoreDidChange(const NSNotification& notification);
    void eventDetailController(EventDetailViewController& controller, bool hadChanges) override;

    // The interface file's title view (the switcher itself, or a view that holds it).
    std::shared_ptr<UIView> titleView() const { return titleView_; }
    void setTitleView(std::shared_ptr<UIView> view) { titleView_ = std::move(view); }

private:
    // The section data the table's rows show, rebuilt first when a memory warning dropped it:
    // cells, headers, selections and deletions act on the events as shown. (The counts alone
    // report none while it is dropped.)
    std::shared_ptr<ToDoEventSectionData> shownSectionData();
    void presentEditorForEvent(const std::shared_ptr<ToDoEvent>& event);
    // The switcher in the title view, if it has one.
    std::shared_ptr<UISegmentedControl> displayModeSwitcher() const;
    void chooseDisplayModeWithKeyboard(int segment);
    void showContextMenuForRow(const NSIndexPath& indexPath, CGRect target, bool byKeyboard);
    // At the window's bottom for about 5 s, or until the next deletion replaces it: 'Deleted
    // "Pay rent"' with an Undo button (Tab reaches it); a screen reader announces it.
    void showDeletionNoticeForEvent(const ToDoEvent& event);
    // The event on the table's highlighted row, from the section data as it is.
    std::shared_ptr<ToDoEvent> highlightedEvent();
    // Highlights the event's row and scrolls it into view; false when the list does not show it.
    bool highlightEvent(const ToDoEvent& event);

    // Narrows allEventsSectionData_ to the find's text into eventSectionData_ (the same object
    // when nothing is being found).
    void applyFind();
    void placeFindBar();
    struct FindKeys {
        std::string title;
        std::optional<std::string> category;
        std::u16string titleKey, categoryKey;
    };
    const FindKeys& findKeysFor(const ToDoEvent& event);

    std::shared_ptr<ToDoEventStore> eventStore_;
    std::optional<std::string> eventCategoryFilter_;
    std::string categoryTitle_;
    bool disableTableReload_ = false;
    std::shared_ptr<ToDoEventSectionData> eventSectionData_;
    ToDoListDisplayMode displayMode_ = ToDoListDisplayModeByDate;
    DisplayModeSettings displayModeSettings_;
    std::shared_ptr<UIView> titleView_;
    // The event the editor shows, highlighted once the editor goes (a new one once saved).
    std::shared_ptr<ToDoEvent> editedEvent_;
    // The list before a find narrows it (eventSectionData_ itself while none does).
    std::shared_ptr<ToDoEventSectionData> allEventsSectionData_;
    std::shared_ptr<UIView> findBar_;
    std::shared_ptr<UITextField> findField_;
    std::u16string findKey_;
    // Search keys by event, kept while the title and category stay as they were keyed, and the
    // same lined up with allEventsSectionData_'s ordered events (made once per rebuilt list, so
    // a keystroke is a scan).
    std::unordered_map<const ToDoEvent*, FindKeys> findKeyCache_;
    std::vector<const FindKeys*> alignedFindKeys_;
    bool alignedFindKeysValid_ = false;
};
