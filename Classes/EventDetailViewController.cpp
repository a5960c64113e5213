#include "EventDetailViewController.h"
#include "NSLocalizedString.h"

#include "NSClassRegistry.h"
#include "UIBarButtonItem.h"
#include "UIButton.h"
#include "UIDatePicker.h"
#include "UIImage.h"
#include "UIKeyCommand.h"
#include "UINavigationController.h"
#include "UINavigationItem.h"
#include "UIScrollView.h"
#include "UISegmentedControl.h"
#include "UIView.h"
#include "UIWindow.h"

#include <algorithm>
#include <utility>
#include <cmath>

MIRELDA_REGISTER_SUBCLASS(EventDetailViewController, UIViewController);
MIRELDA_REGISTER_OUTLET(EventDetailViewController, titleField, UITextField, setTitleField);
MIRELDA_REGISTER_OUTLET(EventDetailViewController, categoryField, UITextField, setCategoryField);
MIRELDA_REGISTER_OUTLET(EventDetailViewController, completeStateButton, UIButton, setCompleteStateButton);
MIRELDA_REGISTER_OUTLET(EventDetailViewController, datePicker, UIDatePicker, setDatePicker);
MIRELDA_REGISTER_OUTLET(EventDetailViewController, priorityControl, UISegmentedControl, setPriorityControl);
MIRELDA_REGISTER_OUTLET(EventDetailViewController, backgroundView, UIView, setBackgroundView);
MIRELDA_REGISTER_ACTION(EventDetailViewController, titleFieldChanged);
MIRELDA_REGISTER_ACTION(EventDetailViewController, categoryFieldChange);
MIRELDA_REGISTER_ACTION(EventDetailViewController, datePickerValueChanged);
MIRELDA_REGISTER_ACTION(EventDetailViewController, completeButtonClicked);
MIRELDA_REGISTER_ACTION(EventDetailViewController, priorityControlChanged);

namespace {
// What the picker shows for an event without due date: a day from the moment it is filled.
constexpr NSTimeInterval kUndatedOffset = 86400.0;
// Room below the last control, as above the first.
constexpr CGFloat kFormBottomMargin = 20;
}  // namespace

// A working copy that was not saved is discarded here, and the delegate is not told.
EventDetailViewController::~EventDetailViewController()
{
    originalEvent_.reset();
    changedEvent_.reset();
    eventStore_.reset();
}

// ---- construction --------------------------------------------------------------------------------

std::shared_ptr<UINavigationController> EventDetailViewController::modalViewControllerForEvent(
    std::shared_ptr<ToDoEvent> event, std::shared_ptr<ToDoEventStore> eventStore,
    std::weak_ptr<EventDetailViewControllerDelegate> delegate)
{
    auto editor = initWithToDoEvent(std::move(event), std::move(eventStore));
    if (!editor) return nullptr;
    auto navigation = UINavigationController::initWithRootViewController(editor);
    editor->setDelegate(std::move(delegate));
    // Switching to editing installs Cancel and Save, which replaces the edit button that
    // initWithToDoEvent put on the right.
    editor->setEditing(true, false);
    return navigation;
}

std::shared_ptr<EventDetailViewController> EventDetailViewController::initWithToDoEvent(
    std::shared_ptr<ToDoEvent> event, std::shared_ptr<ToDoEventStore> eventStore)
{
    // Nothing to edit, or nowhere to commit: no editor rather than one that fails on Save.
    if (!event || !eventStore) return nullptr;
    auto editor = std::make_shared<EventDetailViewController>();
    editor->originalEvent_ = std::move(event);
    editor->eventStore_ = std::move(eventStore);
    bool stored = editor->eventStore_->events().count(editor->originalEvent_) > 0;
    editor->setTitle(NSLocalizedString(stored ? "Event Details" : "New Event"));
    editor->navigationItem()->setRightBarButtonItem(editor->editButtonItem());
    return editor;
}

// ---- queries ---------------------------------------------------------------------------------------

std::string EventDetailViewController::completedButtonTitleForState(bool completed)
{
    return NSLocalizedString(completed ? "Complete" : "Incomplete");
}

std::shared_ptr<UIImage> EventDetailViewController::completedImageForState(bool completed)
{
    return UIImage::imageNamed(completed ? "CompletionState-Complete.png" : "CompletionState-Incomplete.png");
}

// ---- change tracking -------------------------------------------------------------------------------

void EventDetailViewController::startChanges()
{
    // Every handler calls this before it writes. A second copy would start from the original again
    // and lose the edits gathered so far.
    if (changedEvent_) return;
    changedEvent_ = originalEvent_->copy();
    // A copy of an undated event is due at the moment of copying, which the user never saw; it
    // takes the date the picker shows instead.
    if (!originalEvent_->dueDate() && datePicker_) changedEvent_->setDueDate(datePicker_->date());
    // The copy has to exist by now, because Save takes its enabled state from hasChanges at the
    // moment it is built.
    updateNavigationButtons();
}

void EventDetailViewController::restoreChanges(const ToDoEventValues& values)
{
    restoredChanges_ = values;
    if (isViewLoaded() && view()->window()) {
        // Shown already: the controls follow at once.
        viewWillAppear(false);
    }
}

void EventDetailViewController::updateNavigationButtons()
{
    auto self = std::static_pointer_cast<EventDetailViewController>(shared_from_this());
    auto cancel = UIBarButtonItem::initWithBarButtonSystemItem(UIBarButtonSystemItemCancel, self,
                                                               &EventDetailViewController::cancelAction);
    auto save = UIBarButtonItem::initWithBarButtonSystemItem(UIBarButtonSystemItemSave, self,
                                                             &EventDetailViewController::doneAction);
    save->setEnabled(canSave());
    navigationItem()->setLeftBarButtonItem(cancel);
    navigationItem()->setRightBarButtonItem(save);
}

void EventDetailViewController::setEditing(bool editing, bool animated)
{
    UIViewController::setEditing(editing, animated);
    // The items are set after the base class has had its turn, so Cancel and Save are what remains
    // in the bar.
    updateNavigationButtons();
}

bool EventDetailViewController::isBlankTitle(const std::string& title)
{
    // ASCII white space and the no-break space (U+00A0) count as blank.
    for (std::size_t i = 0; i < title.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(title[i]);
        if (c == ' ' || (c >= '\t' && c <= '\r')) continue;
        if (c == 0xC2 && i + 1 < title.size() && static_cast<unsigned char>(title[i + 1]) == 0xA0) {
            ++i;
            continue;
        }
        return false;
    }
    return true;
}

bool EventDetailViewController::canSave() const
{
    if (!changedEvent_) return false;
    if (titleField_ && titleField_->isFirstResponder()) return !isBlankTitle(titleField_->text());
    return !isBlankTitle(changedEvent_->title());
}

void EventDetailViewController::updateSaveEnabled()
{
    auto save = navigationItem()->rightBarButtonItem();
    if (changedEvent_ && save && save->isEnabled() != canSave()) save->setEnabled(canSave());
}

// ---- handlers --------------------------------------------------------------------------------------

void EventDetailViewController::titleFieldEditingChanged(const std::shared_ptr<NSObject>&)
{
    startChanges();
    updateSaveEnabled();
}

void EventDetailViewController::titleFieldChanged(const std::shared_ptr<NSObject>& sender)
{
    auto field = std::dynamic_pointer_cast<UITextField>(sender);
    if (!field) return;
    startChanges();
    // An emptied title, or one of spaces only, is not taken: the field shows the title again.
    if (!isBlankTitle(field->text())) changedEvent_->setTitle(field->text());
    field->setText(changedEvent_->title());
    updateSaveEnabled();
}

void EventDetailViewController::categoryFieldChange(const std::shared_ptr<NSObject>& sender)
{
    auto field = std::dynamic_pointer_cast<UITextField>(sender);
    if (!field) return;
    startChanges();
    // An emptied category is passed on, unlike an emptied title. The field then shows what the
    // copy holds, or nothing when it has no category.
    changedEvent_->setCategory(field->text());
    field->setText(changedEvent_->category().value_or(std::string()));
}

void EventDetailViewController::datePickerValueChanged(const std::shared_ptr<NSObject>& sender)
{
    auto picker = std::dynamic_pointer_cast<UIDatePicker>(sender);
    if (!picker) return;
    startChanges();
    changedEvent_->setDueDate(picker->date());
}

void EventDetailViewController::completeButtonClicked(const std::shared_ptr<NSObject>&)
{
    startChanges();
    // The state is toggled on the copy, so taps add up: an incomplete event shows "Complete" after
    // one tap and "Incomplete" again after two, while the original keeps its value until Save.
    changedEvent_->setCompleted(!changedEvent_->isCompleted());
    showCompletion(changedEvent_->isCompleted());
}

void EventDetailViewController::priorityControlChanged(const std::shared_ptr<NSObject>& sender)
{
    auto control = std::dynamic_pointer_cast<UISegmentedControl>(sender);
    if (!control || control->selectedSegmentIndex() == UISegmentedControlNoSegment) return;
    startChanges();
    changedEvent_->setPriority(
        ToDoEvent::priorityForLevel(static_cast<ToDoEvent::PriorityLevel>(control->selectedSegmentIndex())));
}

void EventDetailViewController::showCompletion(bool completed)
{
    if (!completeStateButton_) return;
    completeStateButton_->setTitle(completedButtonTitleForState(completed), UIControlStateNormal);
    completeStateButton_->setImage(completedImageForState(completed), UIControlStateNormal);
    // To a screen reader the button is the check box it looks like: "Completed", checked or not.
    completeStateButton_->setAccessibilityRole(UIAccessibilityRole::ToggleButton);
    completeStateButton_->setAccessibilityLabel(NSLocalizedString("Completed"));
    completeStateButton_->setAccessibilityStates(completed ? unsigned(UIAccessibilityStateChecked) : 0u);
}

bool EventDetailViewController::shouldChangeCharactersInRange(UITextField&, NSRange, const std::string&)
{
    // This only creates the copy, so that Save is enabled from the first keystroke; the text
    // itself follows when the field ends editing.
    startChanges();
    return true;
}

bool EventDetailViewController::textFieldShouldReturn(UITextField& textField)
{
    // Giving up the focus ends the editing, which sends the field's handler and so stores the
    // text.
    textField.resignFirstResponder();
    return true;
}

// ---- leaving ---------------------------------------------------------------------------------------

void EventDetailViewController::finishActiveEdits()
{
    if (titleField_) titleField_->resignFirstResponder();
    if (categoryField_) categoryField_->resignFirstResponder();
}

void EventDetailViewController::cancelAction()
{
    // The delegate dismisses the presentation that holds this editor: keep it for the call.
    auto self = shared_from_this();
    // The original event has not been touched up to here, so cancelling needs no undo. If the
    // delegate no longer exists, nothing happens.
    if (auto delegate = delegate_.lock()) delegate->eventDetailController(*this, false);
}

void EventDetailViewController::doneAction()
{
    auto self = shared_from_this();
    finishActiveEdits();
    // Save is disabled then; a new event without a title is never added.
    if (changedEvent_ && isBlankTitle(changedEvent_->title())) return;
    if (changedEvent_) {
        // The event is out of the store while it changes: listeners of the removal see the old
        // values, listeners of the insertion the new ones.
        // One step of undo: every field back, or a new event gone again.
        bool stored = eventStore_->events().count(originalEvent_) > 0;
        eventStore_->updateEvent(originalEvent_, changedEvent_->values(), NSLocalizedString(stored ? "Edit" : "New Event"));
    }
    if (auto delegate = delegate_.lock()) delegate->eventDetailController(*this, hasChanges());
}

// ---- appearance ------------------------------------------------------------------------------------

void EventDetailViewController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    const auto& event = *originalEvent_;
    if (titleField_ && !event.title().empty()) titleField_->setText(event.title());
    if (categoryField_ && event.category() && !event.category()->empty()) categoryField_->setText(*event.category());
    showCompletion(event.isCompleted());
    if (datePicker_)
        datePicker_->setDate(event.dueDate().value_or(NSDate::dateWithTimeIntervalSinceNow(kUndatedOffset)), false);
    if (priorityControl_) {
        priorityControl_->setSelectedSegmentIndex(static_cast<int>(ToDoEvent::priorityLevelForPriority(event.priority())));
        priorityControl_->setAccessibilityLabel(NSLocalizedString("Priority"));
    }
    if (backgroundView_) backgroundView_->setAlpha(1.0);
    if (auto restored = std::exchange(restoredChanges_, std::nullopt)) {
        startChanges();
        changedEvent_->setValues(*restored);
        if (titleField_) titleField_->setText(restored->title);
        if (categoryField_) categoryField_->setText(restored->category.value_or(""));
        showCompletion(restored->completed);
        if (datePicker_ && restored->dueDate) datePicker_->setDate(*restored->dueDate, false);
        if (priorityControl_)
            priorityControl_->setSelectedSegmentIndex(
                static_cast<int>(ToDoEvent::priorityLevelForPriority(restored->priority)));
        updateSaveEnabled();
    }
    focusTitleField();
}

void EventDetailViewController::viewDidAppear(bool animated)
{
    UIViewController::viewDidAppear(animated);
    // The view may have reached the window only now; a focus the user gave meanwhile stays.
    if (titleField_ && titleField_->window() && !titleField_->window()->firstResponder()) focusTitleField();
}

std::shared_ptr<UIView> EventDetailViewController::form() const
{
    // The title field must sit directly in the column, since its immediate parent is taken as the
    // form.
    return titleField_ ? titleField_->superview() : nullptr;
}

std::shared_ptr<UIScrollView> EventDetailViewController::formScrollView() const
{
    auto column = form();
    return column ? std::dynamic_pointer_cast<UIScrollView>(column->superview()) : nullptr;
}

void EventDetailViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    if (auto column = form()) formWidth_ = column->frame().size.width;
    if (titleField_)
        titleField_->addTarget(std::static_pointer_cast<EventDetailViewController>(shared_from_this()),
                               &EventDetailViewController::titleFieldEditingChanged, UIControlEventEditingChanged);
}

void EventDetailViewController::viewDidLayoutSubviews()
{
    UIViewController::viewDidLayoutSubviews();
    auto scroller = formScrollView();
    // A scroll view is found only by way of the form, so once there is one, form() below is not
    // null.
    if (!scroller) return;
    auto column = form();
    CGFloat bottom = 0;
    // The lowest edge of the controls sets the height, whatever their order: if it lies at 380,
    // the margin of 20 makes both column and content 400 high.
    for (const auto& control : column->subviews()) bottom = std::max(bottom, CGRectGetMaxY(control->frame()));
    bottom += kFormBottomMargin;
    CGFloat available = scroller->bounds().size.width;
    // With a drawn width of 320, a view 501 wide gives a column of 320 at x = floor(90.5) = 90,
    // and a view 300 wide gives a column of 300 at x = 0. Rounding down keeps the left edge on a
    // whole coordinate.
    CGFloat width = std::min(formWidth_, available);
    column->setFrame(CGRectMake(std::floor((available - width) / 2), 0, width, bottom));
    // As wide as the view: the column narrows rather than scrolling sideways.
    scroller->setContentSize(CGSizeMake(available, bottom));
}

std::vector<std::shared_ptr<UIKeyCommand>> EventDetailViewController::keyCommands()
{
    auto nothing = [] {};
    return {UIKeyCommand::keyCommandWithInput(UIKey::Character, "z", UIKeyModifierControl, nothing),
            UIKeyCommand::keyCommandWithInput(UIKey::Character, "z", UIKeyModifierControl | UIKeyModifierShift, nothing),
            UIKeyCommand::keyCommandWithInput(UIKey::Character, "y", UIKeyModifierControl, nothing)};
}

void EventDetailViewController::focusTitleField()
{
    // Both callers may run before the view is in a window, and then the focus is left alone.
    if (titleField_ && titleField_->window()) titleField_->becomeFirstResponder();
}
