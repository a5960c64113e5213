#pragma once
// The modal editor of one event: title, category, completion, due date and priority.
//
// Every edit goes to a working copy, made by the first change (a keystroke in either field or
// any control's handler); Save is enabled from then on. Save takes the event out of the store,
// writes the copy's title, category, completion and due date into it and puts it back, so the
// store announces a removal (old values) and then an insertion (new values) of the same event;
// then the delegate is told. Cancel only tells the delegate. The editor never dismisses itself.
//
// Its view comes from the interface file "EventDetailViewController", which connects the five
// outlets, makes the editor the delegate of both text fields, and wires the four handlers: each
// text field sends its handler when it ends editing (so also when it gives up the focus), the
// picker when its value changes, the button when tapped.
//
// An event without due date gets, on Save, the date the picker showed it with (now plus a day,
// when the controls were filled): the working copy takes it when it is made.
//
// Keyboard: the title field has the focus when the editor appears; Tab goes on to the category
// field, the completion button (Space toggles it), the picker's parts and the priority (Left and
// Right pick the level); Ctrl+S saves, Escape
// cancels (the navigation bar's shortcuts for Save and Cancel).

#include "ToDoEvent.h"
#include "ToDoEventStore.h"
#include "UITextField.h"
#include "UIViewController.h"

#include <memory>
#include <optional>
#include <string>

class EventDetailViewController;
class UIButton;
class UIDatePicker;
class UIImage;
class UINavigationController;
class UIScrollView;
class UISegmentedControl;
class UIView;

// Told once per decision of the user: Cancel (false) or Save (whether a working copy was made,
// which Save then committed). The delegate dismisses the editor.
class EventDetailViewControllerDelegate {
public:
    virtual ~EventDetailViewControllerDelegate() = default;
    virtual void eventDetailController(EventDetailViewController& controller, bool hadChanges) = 0;
};

class EventDetailViewController : public UIViewController, public UITextFieldDelegate {
public:
    EventDetailViewController() = default;
    ~EventDetailViewController() override;

    // A navigation controller whose only screen is a new editor of the event, in editing mode
    // (Cancel and a disabled Save in its bar). The caller presents it modally.
    static std::shared_ptr<UINavigationController> modalViewControllerForEvent(
        std::shared_ptr<ToDoEvent> event, std::shared_ptr<ToDoEventStore> eventStore,
        std::weak_ptr<EventDetailViewControllerDelegate> delegate);
    // The editor of the event (held, not copied) committing into the store. Titled "Event
    // Details" when the store holds the event, else "New Event".
    static std::shared_ptr<EventDetailViewController> initWithToDoEvent(std::shared_ptr<ToDoEvent> event,
                                                                        std::shared_ptr<ToDoEventStore> eventStore);
    std::optional<std::string> nibName() const override { return "EventDetailViewController"; }

    std::weak_ptr<EventDetailViewControllerDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<EventDetailViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    std::shared_ptr<ToDoEvent> originalEvent() const { return originalEvent_; }
    // The working copy: none until the first change.
    std::shared_ptr<ToDoEvent> changedEvent() const { return changedEvent_; }
    bool hasChanges() const { return changedEvent_ != nullptr; }
    // Changes with a title that is more than spaces, counting what the title field holds while
    // it is edited: what Save is enabled for. An event is never saved without a title.
    bool canSave() const;
    // Whether a title is empty or only white space.
    static bool isBlankTitle(const std::string& title);
    // "Complete" / "Incomplete": the state the button shows, not what a tap does. To assistive
    // tools the button is a toggle named "Completed", checked while the event is.
    static std::string completedButtonTitleForState(bool completed);
    // The images "CompletionState-Complete.png" / "CompletionState-Incomplete.png" (none when missing).
    static std::shared_ptr<UIImage> completedImageForState(bool completed);

    // Makes the working copy on the first call and shows the enabled Save; later calls do nothing.
    void startChanges();
    // Changes kept from an earlier run (a draft): when the editor appears, the working copy takes
    // these values, the controls show them and Save is enabled.
    void restoreChanges(const ToDoEventValues& values);
    // Installs new Cancel (left) and Save (right, enabled exactly while a working copy exists) items.
    void updateNavigationButtons();
    void setEditing(bool editing, bool animated) override;

    // The interface file's handlers, each sent by its control.
    void titleFieldChanged(const std::shared_ptr<NSObject>& sender);
    // Each edit of the title field: Save follows whether the title is blank.
    void titleFieldEditingChanged(const std::shared_ptr<NSObject>& sender);
    void categoryFieldChange(const std::shared_ptr<NSObject>& sender);
    void datePickerValueChanged(const std::shared_ptr<NSObject>& sender);
    void completeButtonClicked(const std::shared_ptr<NSObject>& sender);
    // The priority control's segment picked: the working copy gets that level's priority
    // (ToDoEvent::priorityForLevel). Until then the event's own value stays, whatever level the
    // control shows for it.
    void priorityControlChanged(const std::shared_ptr<NSObject>& sender);

    // Text field delegate: every edit is allowed and starts the changes; Return gives up the focus.
    bool shouldChangeCharactersInRange(UITextField& textField, NSRange range, const std::string& replacementString) override;
    bool textFieldShouldReturn(UITextField& textField) override;

    // Both fields give up the focus, so the one being edited sends its handler.
    void finishActiveEdits();
    // The bar's items.
    void cancelAction();
    void doneAction();

    // Fills the controls from the event under edit (never from the working copy) and focuses the title.
    void viewWillAppear(bool animated) override;
    // The form is a column as wide as the interface file drew it (narrower in a narrower window),
    // centred, inside a scroll view whose content is the controls' extent: a window too short
    // for it scrolls (wheel, drag, keys, and Tab scrolls the focused control into view).
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewDidAppear(bool animated) override;
    // Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y outside a text field do nothing here: the app-wide undo
    // waits until the editor is gone rather than changing the store under it.
    std::vector<std::shared_ptr<UIKeyCommand>> keyCommands() override;

    // Outlets.
    std::shared_ptr<UITextField> titleField() const { return titleField_; }
    void setTitleField(std::shared_ptr<UITextField> field) { titleField_ = std::move(field); }
    std::shared_ptr<UITextField> categoryField() const { return categoryField_; }
    void setCategoryField(std::shared_ptr<UITextField> field) { categoryField_ = std::move(field); }
    std::shared_ptr<UIButton> completeStateButton() const { return completeStateButton_; }
    void setCompleteStateButton(std::shared_ptr<UIButton> button) { completeStateButton_ = std::move(button); }
    std::shared_ptr<UIDatePicker> datePicker() const { return datePicker_; }
    void setDatePicker(std::shared_ptr<UIDatePicker> picker) { datePicker_ = std::move(picker); }
    // High / Normal / Low, showing the level nearest the event's priority; to assistive tools a
    // group "Priority" of radio buttons.
    std::shared_ptr<UISegmentedControl> priorityControl() const { return priorityControl_; }
    void setPriorityControl(std::shared_ptr<UISegmentedControl> control) { priorityControl_ = std::move(control); }
    std::shared_ptr<UIView> backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<UIView> view) { backgroundView_ = std::move(view); }

private:
    void updateSaveEnabled();
    void showCompletion(bool completed);
    void focusTitleField();
    // The column holding the controls, and the scroll view around it (none when the interface
    // file has none).
    std::shared_ptr<UIView> form() const;
    std::shared_ptr<UIScrollView> formScrollView() const;

    std::weak_ptr<EventDetailViewControllerDelegate> delegate_;
    std::shared_ptr<ToDoEventStore> eventStore_;
    std::shared_ptr<ToDoEvent> originalEvent_;
    std::shared_ptr<ToDoEvent> changedEvent_;
    std::optional<ToDoEventValues> restoredChanges_;
    std::shared_ptr<UITextField> titleField_;
    std::shared_ptr<UITextField> categoryField_;
    std::shared_ptr<UIButton> completeStateButton_;
    std::shared_ptr<UIDatePicker> datePicker_;
    std::shared_ptr<UISegmentedControl> priorityControl_;
    std::shared_ptr<UIView> backgroundView_;
    // The form's width as the interface file gave it.
    CGFloat formWidth_ = 0;
};
