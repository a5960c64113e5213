#pragma once
// What a view tells assistive technologies (screen readers, test tools) about itself, and how it
// says that something changed. The toolkit only describes: the views answer
// UIView::accessibilityDescription() when asked, and post UIAccessibility notifications; the
// platform's accessibility bridge (Platform/Accessibility, started by the window host) asks and
// publishes. With no bridge installed a notification is one test of a null pointer.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class UIView;

// What a view is. None: a plain container, left out of the published tree (its children are
// published in its place).
enum class UIAccessibilityRole {
    None,
    Window,
    Panel,
    Label,
    Image,
    Button,
    ToggleButton,
    RadioButton,
    RadioGroup,
    ToolBar,
    Table,
    List,
    ListItem,
    Header,
    TextField,
    // A text field that shows no text but a bullet for each character (a password).
    PasswordText,
    DateEditor,
    SpinButton,
    ScrollPane,
    // A message that comes by itself (a notice along the window's bottom): readers speak it as it shows.
    Notification,
    // A question the application waits for (a modal sheet): readers speak its title and message.
    Alert,
    // A popup menu and its commands.
    Menu,
    MenuItem,
    // A screen presented over the others that must be finished first (the editor).
    Dialog,
    // A month's days, a table of weeks by weekday (its cells TableCells); readers speak the day
    // the focus moves to, where in a Table they read the whole row.
    Calendar,
    // One cell of a Table or a Calendar.
    TableCell,
};

// What state it is in (bits).
enum UIAccessibilityState : unsigned {
    UIAccessibilityStateEnabled = 1 << 0,
    UIAccessibilityStateFocusable = 1 << 1,
    UIAccessibilityStateFocused = 1 << 2,
    UIAccessibilityStateSelectable = 1 << 3,
    UIAccessibilityStateSelected = 1 << 4,
    UIAccessibilityStateCheckable = 1 << 5,
    UIAccessibilityStateChecked = 1 << 6,
    UIAccessibilityStateEditable = 1 << 7,
    UIAccessibilityStatePressed = 1 << 8,
    UIAccessibilityStateExpandable = 1 << 9,
    UIAccessibilityStateExpanded = 1 << 10,
    UIAccessibilityStateActive = 1 << 11,
    // A dialog that keeps the rest of the window from being used while it shows.
    UIAccessibilityStateModal = 1 << 12,
};

// A number it shows that can be read and set (a date picker's part, a slider).
struct UIAccessibilityValue {
    double current = 0;
    double minimum = 0;
    double maximum = 0;
    double step = 1;
    std::string text;  // the value as shown
};

// Text it shows that can be read by range, with its caret and selection (byte offsets into text,
// on character boundaries); editable when the view takes accessibilityReplaceText.
struct UIAccessibilityText {
    std::string text;
    std::size_t caret = 0;
    std::size_t selectionStart = 0;
    std::size_t selectionEnd = 0;
    bool editable = false;
};

// A table's or a calendar's rows and columns: its cells are its accessibility children, row by
// row.
struct UIAccessibilityTable {
    std::size_t rows = 0;
    std::size_t columns = 0;
    std::vector<std::string> columnNames;  // what each column holds ("Mo"), as its header shows
};

struct UIAccessibilityDescription {
    UIAccessibilityRole role = UIAccessibilityRole::None;
    std::string name;
    std::string description;  // what the name does not say ("completed", "overdue", a hint)
    unsigned states = UIAccessibilityStateEnabled;
    // Action names ("press", "toggle", "activate"); UIView::accessibilityPerformAction runs one.
    std::vector<std::string> actions;
    std::optional<UIAccessibilityValue> value;
    std::optional<UIAccessibilityText> text;
    std::optional<UIAccessibilityTable> table;
};

enum class UIAccessibilityNotification {
    // The view's description may have changed (name, states, value, text, caret).
    DescriptionChanged,
    // Its accessibility children may have changed.
    ChildrenChanged,
    // The window's first responder changed (the view is the window).
    FocusChanged,
};

class UIAccessibilityObserver {
public:
    virtual ~UIAccessibilityObserver() = default;
    virtual void accessibilityNotification(UIAccessibilityNotification notification, UIView& view) = 0;
};

class UIAccessibility {
public:
    // The bridge installs itself while it runs (none: notifications go nowhere).
    static void setObserver(UIAccessibilityObserver* observer) { observer_ = observer; }
    static bool isObserved() { return observer_ != nullptr; }
    static void post(UIAccessibilityNotification notification, UIView& view)
    {
        if (observer_) observer_->accessibilityNotification(notification, view);
    }
    // The texts of the labels inside view, in reading order (top to bottom, then left to right),
    // joined by ", ": the name of a row or a group that has no name of its own.
    static std::string joinedLabelTexts(const UIView& view);

private:
    static inline UIAccessibilityObserver* observer_ = nullptr;
};
