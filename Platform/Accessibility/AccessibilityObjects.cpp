#include "AccessibilityObjects.h"

#include "AccessibilityTextSegments.h"

#include "UIAccessibility.h"
#include "UIApplication.h"
#include "UIView.h"
#include "UIWindow.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// What an object last reported, to send events for differences only.
struct Snapshot {
    std::string name;
    std::string description;
    unsigned states = 0;
    bool hasText = false;
    std::string text;
    std::size_t caret = 0;
    std::size_t selectionStart = 0, selectionEnd = 0;
    std::optional<double> value;
    std::vector<const UIView*> children;
    std::vector<std::size_t> childIndexes;  // each child's index among the counted children
};

struct ObjectData {
    std::weak_ptr<UIView> view;
    bool isRoot = false;
    // Made for a child a view counts but shows no view for (a table's row out of sight): it
    // goes quietly when its element does.
    bool quiet = false;
    AtkRole quietRole = ATK_ROLE_INVALID;  // such an element's role, which does not change
    Snapshot reported;
    // Strings handed out to ATK, which keeps pointers to them until the next question.
    std::string name, description, actionName, valueText, columnName;
};

// The AtkObject comes first so that a pointer to either can be cast to the other, as dataOf()
// does.
struct MireldaAccessible {
    AtkObject parent;
    // Null between g_object_new() and the assignment in makeObject(), and again once finalize()
    // has deleted it, so callbacks that can run then check it.
    ObjectData* data;
};

struct MireldaAccessibleClass {
    AtkObjectClass parent;
};

// Which of the optional interfaces a type implements.
enum InterfaceBits : unsigned { ActionBit = 1, TextBit = 2, EditableTextBit = 4, ValueBit = 8, TableBit = 16, SelectionBit = 32 };

struct Registry {
    UIApplication* application = nullptr;
    std::string applicationName;
    AccessibilityObjects::Geometry geometry;
    AtkObject* root = nullptr;
    std::unordered_map<const UIView*, AtkObject*> objects;
    // The object last told focused.
    AtkObject* focused = nullptr;
    // How many quiet objects there are: those of elements let go are collected at every turn.
    std::size_t quietObjects = 0;
};
Registry* registry = nullptr;

GType baseType = 0;
std::array<GType, 64> types{};
AtkObjectClass* parentClass = nullptr;

ObjectData* dataOf(AtkObject* object) { return reinterpret_cast<MireldaAccessible*>(object)->data; }
ObjectData* dataOf(gpointer object) { return dataOf(static_cast<AtkObject*>(object)); }
// Null for the root, for an object without data and for one whose view has died; callers treat
// these alike.
std::shared_ptr<UIView> viewOf(gpointer object)
{
    auto* data = dataOf(object);
    return data ? data->view.lock() : nullptr;
}

// A missing view yields a default description, which spares the callers a null check before
// reading fields.
UIAccessibilityDescription describe(const std::shared_ptr<UIView>& view)
{
    return view ? view->accessibilityDescription() : UIAccessibilityDescription{};
}

// The published children: the view's accessibility children, with plain containers (role None)
// replaced by their own published children.
void appendPublishedChildren(const UIView& view, std::vector<std::shared_ptr<UIView>>& out)
{
    for (auto& child : view.accessibilityChildren()) {
        if (child->accessibilityDescription().role == UIAccessibilityRole::None)
            appendPublishedChildren(*child, out);
        else
            out.push_back(child);
    }
}

std::vector<std::shared_ptr<UIView>> publishedChildren(gpointer object)
{
    std::vector<std::shared_ptr<UIView>> children;
    auto* data = dataOf(object);
    if (!data) return children;
    if (data->isRoot) {
        // The root has no view; its children are the windows visible at the moment of asking.
        for (auto& window : UIWindow::visibleWindows()) children.push_back(window);
        return children;
    }
    if (auto view = data->view.lock()) appendPublishedChildren(*view, children);
    return children;
}

// The nearest ancestor that is published (the root for a window).
AtkObject* publishedParent(const std::shared_ptr<UIView>& view)
{
    // The climb skips the same role None containers that appendPublishedChildren() flattens, so a
    // child's parent is the object that lists it. A window ends the climb whatever its role.
    if (!view) return nullptr;
    if (dynamic_cast<UIWindow*>(view.get())) return registry ? registry->root : nullptr;
    for (auto ancestor = view->accessibilityContainer(); ancestor; ancestor = ancestor->accessibilityContainer())
        if (dynamic_cast<UIWindow*>(ancestor.get()) || ancestor->accessibilityDescription().role != UIAccessibilityRole::None)
            return AccessibilityObjects::objectForView(ancestor);
    return nullptr;
}

AtkRole atkRole(UIAccessibilityRole role)
{
    switch (role) {
    case UIAccessibilityRole::None: return ATK_ROLE_PANEL;
    case UIAccessibilityRole::Window: return ATK_ROLE_FRAME;
    case UIAccessibilityRole::Panel: return ATK_ROLE_PANEL;
    case UIAccessibilityRole::Label: return ATK_ROLE_LABEL;
    case UIAccessibilityRole::Image: return ATK_ROLE_IMAGE;
    case UIAccessibilityRole::Button: return ATK_ROLE_PUSH_BUTTON;
    case UIAccessibilityRole::ToggleButton: return ATK_ROLE_TOGGLE_BUTTON;
    case UIAccessibilityRole::RadioButton: return ATK_ROLE_RADIO_BUTTON;
    case UIAccessibilityRole::RadioGroup: return ATK_ROLE_GROUPING;
    case UIAccessibilityRole::ToolBar: return ATK_ROLE_TOOL_BAR;
    case UIAccessibilityRole::Table: return ATK_ROLE_TABLE;
    case UIAccessibilityRole::List: return ATK_ROLE_LIST;
    case UIAccessibilityRole::ListItem: return ATK_ROLE_LIST_ITEM;
    case UIAccessibilityRole::Header: return ATK_ROLE_HEADING;
    case UIAccessibilityRole::TextField: return ATK_ROLE_ENTRY;
    case UIAccessibilityRole::PasswordText: return ATK_ROLE_PASSWORD_TEXT;
    case UIAccessibilityRole::DateEditor: return ATK_ROLE_DATE_EDITOR;
    case UIAccessibilityRole::SpinButton: return ATK_ROLE_SPIN_BUTTON;
    case UIAccessibilityRole::ScrollPane: return ATK_ROLE_SCROLL_PANE;
    case UIAccessibilityRole::Notification: return ATK_ROLE_NOTIFICATION;
    case UIAccessibilityRole::Alert: return ATK_ROLE_ALERT;
    case UIAccessibilityRole::Menu: return ATK_ROLE_MENU;
    case UIAccessibilityRole::MenuItem: return ATK_ROLE_MENU_ITEM;
    case UIAccessibilityRole::Dialog: return ATK_ROLE_DIALOG;
    case UIAccessibilityRole::Calendar: return ATK_ROLE_CALENDAR;
    case UIAccessibilityRole::TableCell: return ATK_ROLE_TABLE_CELL;
    }
    return ATK_ROLE_UNKNOWN;
}

constexpr std::pair<UIAccessibilityState, AtkStateType> stateMap[] = {
    {UIAccessibilityStateFocusable, ATK_STATE_FOCUSABLE},   {UIAccessibilityStateFocused, ATK_STATE_FOCUSED},
    {UIAccessibilityStateSelectable, ATK_STATE_SELECTABLE}, {UIAccessibilityStateSelected, ATK_STATE_SELECTED},
    {UIAccessibilityStateCheckable, ATK_STATE_CHECKABLE},   {UIAccessibilityStateChecked, ATK_STATE_CHECKED},
    {UIAccessibilityStateEditable, ATK_STATE_EDITABLE},     {UIAccessibilityStatePressed, ATK_STATE_PRESSED},
    {UIAccessibilityStateExpandable, ATK_STATE_EXPANDABLE}, {UIAccessibilityStateExpanded, ATK_STATE_EXPANDED},
    {UIAccessibilityStateActive, ATK_STATE_ACTIVE},       {UIAccessibilityStateModal, ATK_STATE_MODAL},
};

// Byte offsets of a UTF-8 text to ATK's character offsets and back (clamped to the text).
gint characterOffset(const std::string& text, std::size_t byte)
{
    // In "héllo" the é takes two bytes, so byte 3 is character 2. A byte beyond the end counts as
    // the end.
    byte = std::min(byte, text.size());
    return static_cast<gint>(g_utf8_pointer_to_offset(text.c_str(), text.c_str() + byte));
}
// The reverse: in "héllo", offset 2 gives byte 3, while -1 and 9 both give 6, the size of the
// text.
std::size_t byteOffset(const std::string& text, gint offset)
{
    if (offset < 0) return text.size();  // -1: the end
    glong length = g_utf8_strlen(text.c_str(), static_cast<gssize>(text.size()));
    if (offset >= length) return text.size();
    return static_cast<std::size_t>(g_utf8_offset_to_pointer(text.c_str(), offset) - text.c_str());
}

std::optional<UIAccessibilityText> textOf(gpointer object) { return describe(viewOf(object)).text; }

// ---- AtkObject -------------------------------------------------------------------------------

const gchar* getName(AtkObject* object)
{
    auto* data = dataOf(object);
    if (!data) return nullptr;
    // The string is stored in the object's data because the caller gets a bare pointer; the next
    // call for the same object replaces it.
    data->name = data->isRoot ? registry->applicationName : describe(data->view.lock()).name;
    return data->name.c_str();
}

const gchar* getDescription(AtkObject* object)
{
    auto* data = dataOf(object);
    if (!data || data->isRoot) return nullptr;
    data->description = describe(data->view.lock()).description;
    return data->description.c_str();
}

AtkRole getRole(AtkObject* object)
{
    auto* data = dataOf(object);
    if (!data) return ATK_ROLE_INVALID;
    if (data->isRoot) return ATK_ROLE_APPLICATION;
    if (data->quiet) return data->quietRole;
    return atkRole(describe(data->view.lock()).role);
}

// The returned parent is borrowed, with no reference added for the caller. It may be made by this
// very call if nobody has asked about it before.
AtkObject* getParent(AtkObject* object)
{
    auto* data = dataOf(object);
    if (!data || data->isRoot) return nullptr;
    return publishedParent(data->view.lock());
}

AtkObject* makeObjectForView(const std::shared_ptr<UIView>& view, bool quiet);

// A view that counts more children than it has views for (a table's rows out of sight).
std::optional<std::size_t> countedChildren(gpointer object)
{
    auto* data = dataOf(object);
    auto view = data && !data->isRoot ? data->view.lock() : nullptr;
    return view ? view->accessibilityChildCount() : std::nullopt;
}

gint getNChildren(AtkObject* object)
{
    if (auto count = countedChildren(object)) return static_cast<gint>(std::min<std::size_t>(*count, G_MAXINT));
    return static_cast<gint>(publishedChildren(object).size());
}

// A counted child's object, made now if need be; quiet when it is an element made for the asking.
AtkObject* countedChild(const std::shared_ptr<UIView>& view, std::size_t index)
{
    auto child = view->accessibilityChildAtIndex(index);
    if (!child) return nullptr;
    if (AtkObject* object = AccessibilityObjects::existingObject(child.get())) return object;
    return makeObjectForView(child, child->superview().get() != view.get());
}

AtkObject* refChild(AtkObject* object, gint index)
{
    if (countedChildren(object)) {
        if (index < 0) return nullptr;
        AtkObject* child = countedChild(viewOf(object), static_cast<std::size_t>(index));
        return child ? static_cast<AtkObject*>(g_object_ref(child)) : nullptr;
    }
    auto children = publishedChildren(object);
    if (index < 0 || static_cast<std::size_t>(index) >= children.size()) return nullptr;
    AtkObject* child = AccessibilityObjects::objectForView(children[static_cast<std::size_t>(index)]);
    return child ? static_cast<AtkObject*>(g_object_ref(child)) : nullptr;
}

gint getIndexInParent(AtkObject* object)
{
    auto* data = dataOf(object);
    if (!data || data->isRoot) return -1;
    auto view = data->view.lock();
    AtkObject* parent = publishedParent(view);
    if (!parent) return -1;
    if (auto container = viewOf(parent); container && container->accessibilityChildCount()) {
        auto index = container->accessibilityIndexOfChild(*view);
        return index ? static_cast<gint>(*index) : -1;
    }
    auto siblings = publishedChildren(parent);
    auto it = std::find(siblings.begin(), siblings.end(), view);
    return it == siblings.end() ? -1 : static_cast<gint>(it - siblings.begin());
}

// The view's rectangle in its window's points (an element that is not a subview, a segment, has
// its frame in its container's coordinates).
CGRect windowRect(const std::shared_ptr<UIView>& view)
{
    auto container = view->accessibilityContainer();
    return !view->superview() && container ? container->convertRectToView(view->frame(), nullptr)
                                           : view->convertRectToView(view->bounds(), nullptr);
}

// Drawn: in a window, neither it nor a container hidden or transparent, and inside the window
// (a row's delete control out of editing mode, a Delete button not shown, are not).
bool isShowing(const std::shared_ptr<UIView>& view)
{
    if (!view) return false;
    std::shared_ptr<UIView> v = view;
    for (; v && !v->window(); v = v->accessibilityContainer()) {
    }
    if (!v) return false;
    auto window = v->window();
    for (v = view; v; v = v->accessibilityContainer())
        if (v->isHidden() || v->alpha() <= 0) return false;
    if (dynamic_cast<UIWindow*>(view.get())) return true;
    CGRect rect = windowRect(view);
    return rect.size.width > 0 && rect.size.height > 0 && CGRectIntersectsRect(rect, window->bounds());
}

AtkStateSet* refStateSet(AtkObject* object)
{
    AtkStateSet* set = atk_state_set_new();
    auto* data = dataOf(object);
    if (!data) return set;
    if (data->isRoot) return set;
    auto view = data->view.lock();
    if (!view) {
        atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
        return set;
    }
    unsigned states = view->accessibilityDescription().states;
    if (states & UIAccessibilityStateEnabled) {
        atk_state_set_add_state(set, ATK_STATE_ENABLED);
        atk_state_set_add_state(set, ATK_STATE_SENSITIVE);
    }
    for (auto [ours, theirs] : stateMap)
        if (states & ours) atk_state_set_add_state(set, theirs);
    if (isShowing(view)) {
        atk_state_set_add_state(set, ATK_STATE_VISIBLE);
        atk_state_set_add_state(set, ATK_STATE_SHOWING);
    }
    auto description = view->accessibilityDescription();
    if (description.text) atk_state_set_add_state(set, ATK_STATE_SINGLE_LINE);
    // Its children are made as they are asked for: a tool does not walk them all.
    if (view->accessibilityChildCount()) atk_state_set_add_state(set, ATK_STATE_MANAGES_DESCENDANTS);
    // An element made for the asking tells no changes and goes quietly: not to be cached (the
    // ATK bridge's cache would hold it for ever).
    if (data->quiet) atk_state_set_add_state(set, ATK_STATE_TRANSIENT);
    return set;
}

// A control and the label that names it on the screen, both ways.
AtkRelationSet* refRelationSet(AtkObject* object)
{
    AtkRelationSet* set = atk_relation_set_new();
    auto view = viewOf(object);
    if (!view) return set;
    auto relate = [&](const std::shared_ptr<UIView>& other, AtkRelationType type) {
        AtkObject* target = other && (other->window() || (other->accessibilityContainer() && other->accessibilityContainer()->window())) ? AccessibilityObjects::objectForView(other) : nullptr;
        if (target) atk_relation_set_add_relation_by_type(set, type, target);
    };
    relate(view->accessibilityLabelledBy(), ATK_RELATION_LABELLED_BY);
    relate(view->accessibilityLabelFor(), ATK_RELATION_LABEL_FOR);
    // A radio button is a member of its group's radio buttons, itself included, as GTK's are.
    auto container = view->accessibilityContainer();
    if (container && describe(view).role == UIAccessibilityRole::RadioButton &&
        container->accessibilityDescription().role == UIAccessibilityRole::RadioGroup)
        for (auto& member : container->accessibilityChildren())
            if (member->accessibilityDescription().role == UIAccessibilityRole::RadioButton)
                relate(member, ATK_RELATION_MEMBER_OF);
    return set;
}

// The caller frees the list along with its strings, so the constants are copied.
AtkAttributeSet* getAttributes(AtkObject* object)
{
    auto* attribute = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
    attribute->name = g_strdup("toolkit");
    attribute->value = g_strdup("Mirelda");
    return g_slist_append(nullptr, attribute);
}

// Runs when the last reference goes. The data is cleared before chaining up, so a callback reached
// from the parent's finalizer would find null and not freed memory.
void finalize(GObject* object)
{
    delete dataOf(object);
    reinterpret_cast<MireldaAccessible*>(object)->data = nullptr;
    G_OBJECT_CLASS(parentClass)->finalize(object);
}

void classInit(gpointer klass, gpointer)
{
    parentClass = ATK_OBJECT_CLASS(g_type_class_peek_parent(klass));
    auto* atkClass = ATK_OBJECT_CLASS(klass);
    atkClass->get_name = getName;
    atkClass->get_description = getDescription;
    atkClass->get_role = getRole;
    atkClass->get_parent = getParent;
    atkClass->get_n_children = getNChildren;
    atkClass->ref_child = refChild;
    atkClass->get_index_in_parent = getIndexInParent;
    atkClass->ref_state_set = refStateSet;
    atkClass->get_attributes = getAttributes;
    atkClass->ref_relation_set = refRelationSet;
    G_OBJECT_CLASS(klass)->finalize = finalize;
    // The window events the bridge listens for ("window:activate" and the like).
    for (const char* signal : {"create", "destroy", "activate", "deactivate"})
        g_signal_new(signal, G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
}

// ---- AtkComponent ----------------------------------------------------------------------------

// A rectangle of the window (points) in ATK's pixels: of the screen, or of the window.
AtkTextRectangle toPixels(CGRect rect, AtkCoordType type)
{
    double scale = registry->geometry.pixelsPerPoint ? registry->geometry.pixelsPerPoint() : 1;
    CGPoint origin = type == ATK_XY_WINDOW || !registry->geometry.windowOrigin ? CGPointZero : registry->geometry.windowOrigin();
    return {static_cast<gint>(origin.x + rect.origin.x * scale), static_cast<gint>(origin.y + rect.origin.y * scale),
            static_cast<gint>(rect.size.width * scale), static_cast<gint>(rect.size.height * scale)};
}

// A point in ATK's pixels as a point of the window.
CGPoint fromPixels(gint x, gint y, AtkCoordType type)
{
    double scale = registry->geometry.pixelsPerPoint ? registry->geometry.pixelsPerPoint() : 1;
    CGPoint origin = type == ATK_XY_WINDOW || !registry->geometry.windowOrigin ? CGPointZero : registry->geometry.windowOrigin();
    return CGPointMake(static_cast<CGFloat>((x - origin.x) / scale), static_cast<CGFloat>((y - origin.y) / scale));
}

void getExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType type)
{
    *x = *y = *width = *height = 0;
    auto view = viewOf(component);
    if (!view) return;
    AtkTextRectangle pixels = toPixels(windowRect(view), type);
    *x = pixels.x;
    *y = pixels.y;
    *width = pixels.width;
    *height = pixels.height;
}

// FALSE when the view has died or declines to become first responder.
gboolean grabFocus(AtkComponent* component)
{
    auto view = viewOf(component);
    return view && view->becomeFirstResponder();
}

void componentInit(gpointer iface, gpointer)
{
    auto* component = static_cast<AtkComponentIface*>(iface);
    component->get_extents = getExtents;
    component->grab_focus = grabFocus;
}

// ---- AtkAction -------------------------------------------------------------------------------

// The actions as published, each with the view's action it runs: a button's, toggle's or radio
// button's press is "click" first, as GTK names it, its own name kept after it.
std::vector<std::pair<std::string, std::string>> publishedActions(const UIAccessibilityDescription& description)
{
    std::vector<std::pair<std::string, std::string>> actions;
    bool clickable = description.role == UIAccessibilityRole::Button || description.role == UIAccessibilityRole::ToggleButton ||
                     description.role == UIAccessibilityRole::RadioButton;
    if (clickable)
        for (const auto& action : description.actions)
            if (action == "press" || action == "toggle") {
                actions.emplace_back("click", action);
                break;
            }
    for (const auto& action : description.actions) actions.emplace_back(action, action);
    return actions;
}

gint getNActions(AtkAction* action) { return static_cast<gint>(publishedActions(describe(viewOf(action))).size()); }

const gchar* getActionName(AtkAction* action, gint index)
{
    auto actions = publishedActions(describe(viewOf(action)));
    if (index < 0 || static_cast<std::size_t>(index) >= actions.size()) return nullptr;
    dataOf(action)->actionName = actions[static_cast<std::size_t>(index)].first;
    return dataOf(action)->actionName.c_str();
}

gboolean doAction(AtkAction* action, gint index)
{
    auto view = viewOf(action);
    auto actions = publishedActions(describe(view));
    // What is not drawn cannot be pressed, as a click could not reach it.
    if (!view || !isShowing(view) || index < 0 || static_cast<std::size_t>(index) >= actions.size()) return FALSE;
    return view->accessibilityPerformAction(actions[static_cast<std::size_t>(index)].second);
}

void actionInit(gpointer iface, gpointer)
{
    auto* action = static_cast<AtkActionIface*>(iface);
    action->get_n_actions = getNActions;
    action->get_name = getActionName;
    action->do_action = doAction;
}

// ---- AtkText ---------------------------------------------------------------------------------

gchar* getText(AtkText* object, gint start, gint end)
{
    auto text = textOf(object);
    if (!text) return g_strdup("");
    // In "héllo", characters 1 to 3 are bytes 1 to 4, which gives "él". An end of -1 takes the
    // rest of the text.
    std::size_t from = byteOffset(text->text, start), to = byteOffset(text->text, end);
    // An end before the start gives an empty string; without this the unsigned subtraction would
    // wrap to a huge length.
    if (to < from) to = from;
    return g_strndup(text->text.c_str() + from, to - from);
}

gint getCharacterCount(AtkText* object)
{
    auto text = textOf(object);
    return text ? characterOffset(text->text, text->text.size()) : 0;
}

gint getCaretOffset(AtkText* object)
{
    auto text = textOf(object);
    return text ? characterOffset(text->text, text->caret) : 0;
}

// Zero stands for no character: the end of the text, an offset past it or an object without text.
gunichar getCharacterAtOffset(AtkText* object, gint offset)
{
    auto text = textOf(object);
    if (!text) return 0;
    std::size_t at = byteOffset(text->text, offset);
    return at < text->text.size() ? g_utf8_get_char(text->text.c_str() + at) : 0;
}

using Segments = AccessibilityTextSegments;

Segments::Boundary boundaryOf(AtkTextBoundary boundary)
{
    switch (boundary) {
    case ATK_TEXT_BOUNDARY_CHAR: return Segments::Boundary::Character;
    case ATK_TEXT_BOUNDARY_WORD_START: return Segments::Boundary::WordStart;
    case ATK_TEXT_BOUNDARY_WORD_END: return Segments::Boundary::WordEnd;
    case ATK_TEXT_BOUNDARY_SENTENCE_START: return Segments::Boundary::SentenceStart;
    case ATK_TEXT_BOUNDARY_SENTENCE_END: return Segments::Boundary::SentenceEnd;
    case ATK_TEXT_BOUNDARY_LINE_START: return Segments::Boundary::LineStart;
    case ATK_TEXT_BOUNDARY_LINE_END: return Segments::Boundary::LineEnd;
    }
    return Segments::Boundary::Character;
}

Segments::Boundary boundaryOf(AtkTextGranularity granularity)
{
    switch (granularity) {
    case ATK_TEXT_GRANULARITY_CHAR: return Segments::Boundary::Character;
    case ATK_TEXT_GRANULARITY_WORD: return Segments::Boundary::WordStart;
    case ATK_TEXT_GRANULARITY_SENTENCE: return Segments::Boundary::SentenceStart;
    case ATK_TEXT_GRANULARITY_LINE:
    case ATK_TEXT_GRANULARITY_PARAGRAPH: return Segments::Boundary::LineStart;
    }
    return Segments::Boundary::Character;
}

// The segment's text, with its character offsets.
gchar* textSegment(AtkText* object, gint offset, Segments::Boundary boundary, Segments::Place place, gint* start, gint* end)
{
    auto text = textOf(object);
    std::string s = text ? text->text : std::string();
    auto segment = Segments::segment(Segments::decode(s), offset, boundary, place);
    if (start) *start = static_cast<gint>(segment.start);
    if (end) *end = static_cast<gint>(segment.end);
    std::size_t a = byteOffset(s, static_cast<gint>(segment.start)), b = byteOffset(s, static_cast<gint>(segment.end));
    return g_strndup(s.c_str() + a, b - a);
}

gchar* getStringAtOffset(AtkText* object, gint offset, AtkTextGranularity granularity, gint* start, gint* end)
{
    return textSegment(object, offset, boundaryOf(granularity), Segments::Place::At, start, end);
}

gchar* getTextAtOffset(AtkText* object, gint offset, AtkTextBoundary boundary, gint* start, gint* end)
{
    return textSegment(object, offset, boundaryOf(boundary), Segments::Place::At, start, end);
}

gchar* getTextBeforeOffset(AtkText* object, gint offset, AtkTextBoundary boundary, gint* start, gint* end)
{
    return textSegment(object, offset, boundaryOf(boundary), Segments::Place::Before, start, end);
}

gchar* getTextAfterOffset(AtkText* object, gint offset, AtkTextBoundary boundary, gint* start, gint* end)
{
    return textSegment(object, offset, boundaryOf(boundary), Segments::Place::After, start, end);
}

// Where [start, end) (character offsets) is drawn, in the window's points (the union of its line
// runs); none when the view does not say.
std::optional<CGRect> textRangeRect(AtkText* object, gint start, gint end)
{
    auto view = viewOf(object);
    auto text = describe(view).text;
    if (!view || !text) return std::nullopt;
    std::size_t a = byteOffset(text->text, start), b = byteOffset(text->text, end);
    auto rects = view->accessibilityTextRects(std::min(a, b), std::max(a, b));
    if (rects.empty()) return std::nullopt;
    CGRect united = rects.front();
    for (const auto& rect : rects) united = CGRectUnion(united, rect);
    return view->convertRectToView(united, nullptr);
}

void getCharacterExtents(AtkText* object, gint offset, gint* x, gint* y, gint* width, gint* height, AtkCoordType type)
{
    AtkTextRectangle pixels{-1, -1, 0, 0};
    if (auto rect = textRangeRect(object, offset, offset + 1)) pixels = toPixels(*rect, type);
    if (x) *x = pixels.x;
    if (y) *y = pixels.y;
    if (width) *width = pixels.width;
    if (height) *height = pixels.height;
}

void getRangeExtents(AtkText* object, gint start, gint end, AtkCoordType type, AtkTextRectangle* rectangle)
{
    *rectangle = {-1, -1, 0, 0};
    if (auto rect = textRangeRect(object, start, end)) *rectangle = toPixels(*rect, type);
}

// The character drawn at the point, -1 where there is none.
gint getOffsetAtPoint(AtkText* object, gint x, gint y, AtkCoordType type)
{
    auto view = viewOf(object);
    auto text = describe(view).text;
    if (!view || !text) return -1;
    CGPoint point = view->convertPointFromView(fromPixels(x, y, type), nullptr);
    if (!CGRectContainsPoint(view->bounds(), point)) return -1;
    auto index = view->accessibilityTextIndexAtPoint(point);
    if (!index || text->text.empty()) return -1;
    // The view gives the nearest caret position: the character is the one before it where that
    // one is under the point.
    std::size_t at = std::min(*index, text->text.size());
    if (at > 0) {
        std::size_t before = static_cast<std::size_t>(g_utf8_find_prev_char(text->text.c_str(), text->text.c_str() + at) - text->text.c_str());
        for (const auto& rect : view->accessibilityTextRects(before, at))
            if (point.x >= CGRectGetMinX(rect) && point.x < CGRectGetMaxX(rect)) at = before;
    }
    return std::min(characterOffset(text->text, at), characterOffset(text->text, text->text.size()) - 1);
}

// A view has at most one selection, so the answer is 0 or 1 and the functions below accept no
// index but 0.
gint getNSelections(AtkText* object)
{
    auto text = textOf(object);
    return text && text->selectionEnd > text->selectionStart ? 1 : 0;
}

gchar* getSelection(AtkText* object, gint index, gint* start, gint* end)
{
    auto text = textOf(object);
    *start = *end = 0;
    if (!text || index != 0 || text->selectionEnd <= text->selectionStart) return nullptr;
    *start = characterOffset(text->text, text->selectionStart);
    *end = characterOffset(text->text, text->selectionEnd);
    // The description's selection is already in bytes, so it cuts the text directly; the offsets
    // handed out are in characters.
    return g_strndup(text->text.c_str() + text->selectionStart, text->selectionEnd - text->selectionStart);
}

gboolean setSelection(AtkText* object, gint index, gint start, gint end)
{
    auto view = viewOf(object);
    auto text = describe(view).text;
    if (!text || index != 0) return FALSE;
    std::size_t a = byteOffset(text->text, start), b = byteOffset(text->text, end);
    // Ordered after the conversion to bytes, because -1 is the smallest number yet means the end:
    // from -1 to 2 selects from character 2 to the end.
    return view->accessibilitySetSelection(std::min(a, b), std::max(a, b));
}

gboolean addSelection(AtkText* object, gint start, gint end) { return setSelection(object, 0, start, end); }

// Collapses the selection onto the caret, which leaves the text as it is.
gboolean removeSelection(AtkText* object, gint index)
{
    auto view = viewOf(object);
    auto text = describe(view).text;
    if (!text || index != 0) return FALSE;
    return view->accessibilitySetSelection(text->caret, text->caret);
}

// The caret is moved by selecting an empty range at its new place.
gboolean setCaretOffset(AtkText* object, gint offset)
{
    auto view = viewOf(object);
    auto text = describe(view).text;
    if (!text) return FALSE;
    std::size_t at = byteOffset(text->text, offset);
    return view->accessibilitySetSelection(at, at);
}

// The text is of one style throughout: a single run, with no attributes of its own.
AtkAttributeSet* getRunAttributes(AtkText* object, gint offset, gint* start, gint* end)
{
    *start = 0;
    *end = getCharacterCount(object);
    return nullptr;
}

void textInit(gpointer iface, gpointer)
{
    auto* text = static_cast<AtkTextIface*>(iface);
    text->get_text = getText;
    text->get_character_count = getCharacterCount;
    text->get_caret_offset = getCaretOffset;
    text->get_character_at_offset = getCharacterAtOffset;
    text->get_string_at_offset = getStringAtOffset;
    text->get_text_at_offset = getTextAtOffset;
    text->get_text_before_offset = getTextBeforeOffset;
    text->get_text_after_offset = getTextAfterOffset;
    text->get_character_extents = getCharacterExtents;
    text->get_range_extents = getRangeExtents;
    text->get_offset_at_point = getOffsetAtPoint;
    text->get_run_attributes = getRunAttributes;
    text->get_n_selections = getNSelections;
    text->get_selection = getSelection;
    text->set_selection = setSelection;
    text->add_selection = addSelection;
    text->remove_selection = removeSelection;
    text->set_caret_offset = setCaretOffset;
}

// ---- AtkEditableText -------------------------------------------------------------------------

void replaceCharacters(AtkEditableText* object, gint start, gint end, const std::string& replacement)
{
    auto view = viewOf(object);
    auto text = describe(view).text;
    // Text that is not editable stays as it is. Nothing is returned to tell the caller, which is
    // why insertText() compares the text before and after.
    if (!text || !text->editable) return;
    // -1 is the end, so the offsets are ordered as bytes.
    std::size_t a = byteOffset(text->text, start), b = byteOffset(text->text, end);
    view->accessibilityReplaceText(std::min(a, b), std::max(a, b), replacement);
}

// From 0 to -1 covers the whole text, and a null string clears it.
void setTextContents(AtkEditableText* object, const gchar* string)
{
    replaceCharacters(object, 0, -1, string ? string : "");
}

void insertText(AtkEditableText* object, const gchar* string, gint length, gint* position)
{
    if (!string || !position) return;
    // The length is in bytes (-1: all of it); a length that cuts a character keeps what is whole
    // before it, and bytes that are not UTF-8 insert nothing.
    std::size_t available = std::strlen(string);
    // The length is capped at the string's real size, so a caller's larger number does not read
    // past the terminator.
    std::string inserted(string, length < 0 ? available : std::min(available, static_cast<std::size_t>(length)));
    const gchar* validEnd = nullptr;
    // On failure validEnd points at the first byte that is not valid. For "aé" with a length of 2,
    // the bytes are "a" and half of é, so one byte is whole and "a" is inserted.
    if (!g_utf8_validate(inserted.c_str(), static_cast<gssize>(inserted.size()), &validEnd)) {
        std::size_t whole = static_cast<std::size_t>(validEnd - inserted.c_str());
        // With a length of -1 no cut can explain the bad bytes. Neither can it when more than four
        // bytes follow the valid part, since a UTF-8 character is no longer than that.
        if (length < 0 || whole + 4 < inserted.size()) return;
        inserted.resize(whole);
    }
    auto before = textOf(object);
    replaceCharacters(object, *position, *position, inserted);
    auto after = textOf(object);
    // The view may refuse or ignore the edit, so the position moves on only if the text really
    // changed. It counts characters: inserting "é" adds 1, not 2.
    if (before && after && after->text != before->text)
        *position += static_cast<gint>(g_utf8_strlen(inserted.c_str(), static_cast<gssize>(inserted.size())));
}

void deleteText(AtkEditableText* object, gint start, gint end) { replaceCharacters(object, start, end, ""); }

void editableTextInit(gpointer iface, gpointer)
{
    auto* editable = static_cast<AtkEditableTextIface*>(iface);
    editable->set_text_contents = setTextContents;
    editable->insert_text = insertText;
    editable->delete_text = deleteText;
}

// ---- AtkValue --------------------------------------------------------------------------------

void getValueAndText(AtkValue* object, gdouble* value, gchar** text)
{
    auto shown = describe(viewOf(object)).value;
    if (value) *value = shown ? shown->current : 0;
    if (text) *text = g_strdup(shown ? shown->text.c_str() : "");
}

// The caller owns the new range; an object with no value has none.
AtkRange* getRange(AtkValue* object)
{
    auto shown = describe(viewOf(object)).value;
    return shown ? atk_range_new(shown->minimum, shown->maximum, nullptr) : nullptr;
}

gdouble getIncrement(AtkValue* object)
{
    auto shown = describe(viewOf(object)).value;
    return shown ? shown->step : 0;
}

void setValue(AtkValue* object, gdouble value)
{
    if (auto view = viewOf(object)) view->accessibilitySetValue(value);
}

void valueInit(gpointer iface, gpointer)
{
    auto* value = static_cast<AtkValueIface*>(iface);
    value->get_value_and_text = getValueAndText;
    value->get_range = getRange;
    value->get_increment = getIncrement;
    value->set_value = setValue;
}

// ---- AtkTable --------------------------------------------------------------------------------

// A table's cells are its published children, row by row.
std::optional<UIAccessibilityTable> tableOf(gpointer object) { return describe(viewOf(object)).table; }

gint getNRows(AtkTable* object)
{
    auto table = tableOf(object);
    return table ? static_cast<gint>(table->rows) : 0;
}

gint getNColumns(AtkTable* object)
{
    auto table = tableOf(object);
    return table ? static_cast<gint>(table->columns) : 0;
}

gint getIndexAt(AtkTable* object, gint row, gint column)
{
    auto table = tableOf(object);
    if (!table || row < 0 || column < 0 || static_cast<std::size_t>(row) >= table->rows ||
        static_cast<std::size_t>(column) >= table->columns)
        return -1;
    return row * static_cast<gint>(table->columns) + column;
}

AtkObject* refAt(AtkTable* object, gint row, gint column)
{
    gint index = getIndexAt(object, row, column);
    return index < 0 ? nullptr : refChild(ATK_OBJECT(object), index);
}

gint getRowAtIndex(AtkTable* object, gint index)
{
    auto table = tableOf(object);
    return table && table->columns && index >= 0 && static_cast<std::size_t>(index) < table->rows * table->columns
               ? index / static_cast<gint>(table->columns)
               : -1;
}

gint getColumnAtIndex(AtkTable* object, gint index)
{
    auto table = tableOf(object);
    return table && table->columns && index >= 0 && static_cast<std::size_t>(index) < table->rows * table->columns
               ? index % static_cast<gint>(table->columns)
               : -1;
}

const gchar* getColumnDescription(AtkTable* object, gint column)
{
    auto table = tableOf(object);
    if (!table || column < 0 || static_cast<std::size_t>(column) >= table->columnNames.size()) return nullptr;
    dataOf(object)->columnName = table->columnNames[static_cast<std::size_t>(column)];
    return dataOf(object)->columnName.c_str();
}

gboolean isCellSelected(AtkTable* object, gint row, gint column)
{
    gint index = getIndexAt(object, row, column);
    auto children = publishedChildren(object);
    return index >= 0 && static_cast<std::size_t>(index) < children.size() &&
           (children[static_cast<std::size_t>(index)]->accessibilityDescription().states & UIAccessibilityStateSelected);
}

void tableInit(gpointer iface, gpointer)
{
    auto* table = static_cast<AtkTableIface*>(iface);
    table->ref_at = refAt;
    table->get_index_at = getIndexAt;
    table->get_row_at_index = getRowAtIndex;
    table->get_column_at_index = getColumnAtIndex;
    table->get_n_rows = getNRows;
    table->get_n_columns = getNColumns;
    table->get_column_description = getColumnDescription;
    table->is_selected = isCellSelected;
}

// ---- AtkSelection ----------------------------------------------------------------------------

std::vector<std::size_t> selectedIndexes(gpointer object)
{
    auto view = viewOf(object);
    return view ? view->accessibilitySelectedChildIndexes() : std::vector<std::size_t>{};
}

gint getSelectionCount(AtkSelection* object) { return static_cast<gint>(selectedIndexes(object).size()); }

AtkObject* refSelection(AtkSelection* object, gint i)
{
    auto selected = selectedIndexes(object);
    if (i < 0 || static_cast<std::size_t>(i) >= selected.size()) return nullptr;
    return refChild(ATK_OBJECT(object), static_cast<gint>(selected[static_cast<std::size_t>(i)]));
}

gboolean isChildSelected(AtkSelection* object, gint i)
{
    auto selected = selectedIndexes(object);
    return i >= 0 && std::find(selected.begin(), selected.end(), static_cast<std::size_t>(i)) != selected.end();
}

// The selection follows the keys and the app: tools read it, they do not change it.
gboolean refuseSelection(AtkSelection*, gint) { return FALSE; }
gboolean refuseSelectionChange(AtkSelection*) { return FALSE; }

void selectionInit(gpointer iface, gpointer)
{
    auto* selection = static_cast<AtkSelectionIface*>(iface);
    selection->get_selection_count = getSelectionCount;
    selection->ref_selection = refSelection;
    selection->is_child_selected = isChildSelected;
    selection->add_selection = refuseSelection;
    selection->remove_selection = refuseSelection;
    selection->clear_selection = refuseSelectionChange;
    selection->select_all_selection = refuseSelectionChange;
}

// ---- types -----------------------------------------------------------------------------------

GType typeFor(unsigned bits)
{
    if (types[bits]) return types[bits];
    GTypeInfo info{};
    info.class_size = sizeof(MireldaAccessibleClass);
    info.instance_size = sizeof(MireldaAccessible);
    if (!baseType) {
        info.class_init = classInit;
        baseType = g_type_register_static(ATK_TYPE_OBJECT, "MireldaAccessible", &info, GTypeFlags(0));
        GInterfaceInfo component{componentInit, nullptr, nullptr};
        g_type_add_interface_static(baseType, ATK_TYPE_COMPONENT, &component);
    }
    if (bits == 0) return types[0] = baseType;
    GTypeInfo derived{};
    derived.class_size = sizeof(MireldaAccessibleClass);
    derived.instance_size = sizeof(MireldaAccessible);
    std::string name = "MireldaAccessible" + std::to_string(bits);
    GType type = g_type_register_static(baseType, name.c_str(), &derived, GTypeFlags(0));
    auto add = [&](unsigned bit, GType iface, GInterfaceInitFunc init) {
        if (!(bits & bit)) return;
        GInterfaceInfo interfaceInfo{init, nullptr, nullptr};
        g_type_add_interface_static(type, iface, &interfaceInfo);
    };
    add(ActionBit, ATK_TYPE_ACTION, actionInit);
    add(TextBit, ATK_TYPE_TEXT, textInit);
    add(EditableTextBit, ATK_TYPE_EDITABLE_TEXT, editableTextInit);
    add(ValueBit, ATK_TYPE_VALUE, valueInit);
    add(TableBit, ATK_TYPE_TABLE, tableInit);
    add(SelectionBit, ATK_TYPE_SELECTION, selectionInit);
    return types[bits] = type;
}

// Returns an object with one reference, which the caller has to keep or release. The data is
// attached before atk_object_initialize(), so code run from there finds it.
AtkObject* makeObject(unsigned bits, std::shared_ptr<UIView> view, bool isRoot)
{
    auto* object = static_cast<AtkObject*>(g_object_new(typeFor(bits), nullptr));
    auto* data = new ObjectData;
    data->view = view;
    data->isRoot = isRoot;
    reinterpret_cast<MireldaAccessible*>(object)->data = data;
    atk_object_initialize(object, nullptr);
    return object;
}

Snapshot snapshotOf(AtkObject* object)
{
    Snapshot snapshot;
    auto* data = dataOf(object);
    auto view = data->isRoot ? nullptr : data->view.lock();
    bool counted = view && view->accessibilityChildCount();
    for (auto& child : publishedChildren(object)) {
        snapshot.children.push_back(child.get());
        auto index = counted ? view->accessibilityIndexOfChild(*child) : std::nullopt;
        snapshot.childIndexes.push_back(index ? *index : snapshot.children.size() - 1);
    }
    if (data->isRoot) return snapshot;
    if (!view) return snapshot;
    auto description = view->accessibilityDescription();
    snapshot.name = description.name;
    snapshot.description = description.description;
    snapshot.states = description.states | (isShowing(view) ? 1u << 31 : 0);
    if (description.text) {
        snapshot.hasText = true;
        snapshot.text = description.text->text;
        snapshot.caret = description.text->caret;
        snapshot.selectionStart = description.text->selectionStart;
        snapshot.selectionEnd = description.text->selectionEnd;
    }
    if (description.value) snapshot.value = description.value->current;
    return snapshot;
}

void emitTextChange(AtkObject* object, const std::string& before, const std::string& after)
{
    // The changed middle: what the common start and end leave (on character boundaries).
    std::size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) ++prefix;
    while (prefix > 0 && (static_cast<unsigned char>(before[prefix]) & 0xC0) == 0x80) --prefix;
    // The suffix may not reach into the prefix. From "aa" to "aaa" the prefix takes 2, the suffix
    // gets no room, and one "a" is reported as inserted at 2. From "cat" to "cart" the prefix is 2
    // and the suffix 1, so "r" is inserted at 2.
    std::size_t suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    while (suffix > 0 && (static_cast<unsigned char>(before[before.size() - suffix]) & 0xC0) == 0x80) --suffix;
    // The prefix is the same in both texts, so one character position serves the removal and the
    // insertion. The removal is sent first, which leaves the insertion's position valid.
    gint position = characterOffset(before, prefix);
    std::string removed = before.substr(prefix, before.size() - prefix - suffix);
    std::string inserted = after.substr(prefix, after.size() - prefix - suffix);
    if (!removed.empty())
        g_signal_emit_by_name(object, "text-remove", position,
                              static_cast<gint>(g_utf8_strlen(removed.c_str(), static_cast<gssize>(removed.size()))), removed.c_str());
    if (!inserted.empty())
        g_signal_emit_by_name(object, "text-insert", position,
                              static_cast<gint>(g_utf8_strlen(inserted.c_str(), static_cast<gssize>(inserted.size()))), inserted.c_str());
}

// A new object for the view, of the type its interfaces need. A quiet one (an element made for the
// asking) has none of them, reports nothing later, so it takes no snapshot, and keeps its role,
// told without its name (which may need a cell made).
// Drops the registry's object (defunct to the tools, but quietly for an element's).
std::unordered_map<const UIView*, AtkObject*>::iterator forgetObject(std::unordered_map<const UIView*, AtkObject*>::iterator it)
{
    if (dataOf(it->second)->quiet) --registry->quietObjects;
    else atk_object_notify_state_change(it->second, ATK_STATE_DEFUNCT, TRUE);
    if (registry->focused == it->second) registry->focused = nullptr;
    g_object_unref(it->second);
    return registry->objects.erase(it);
}

AtkObject* makeObjectForView(const std::shared_ptr<UIView>& view, bool quiet)
{
    // A view made where a dead one was is another view.
    if (auto it = registry->objects.find(view.get()); it != registry->objects.end()) forgetObject(it);
    if (quiet) {
        AtkObject* object = makeObject(0, view, false);
        registry->objects.emplace(view.get(), object);
        dataOf(object)->quiet = true;
        dataOf(object)->quietRole = atkRole(view->accessibilityRoleAlone());
        ++registry->quietObjects;
        return object;
    }
    auto description = view->accessibilityDescription();
    unsigned bits = 0;
    if (!description.actions.empty()) bits |= ActionBit;
    if (description.text) bits |= TextBit | (description.text->editable ? unsigned(EditableTextBit) : 0u);
    if (description.value) bits |= ValueBit;
    if (description.table) bits |= TableBit;
    if (view->accessibilityChildCount()) bits |= SelectionBit;
    AtkObject* object = makeObject(bits, view, false);
    registry->objects.emplace(view.get(), object);
    dataOf(object)->reported = snapshotOf(object);
    return object;
}

}  // namespace

// Must run before any other function here can make an object, and be matched by tearDown() before
// it runs again.
void AccessibilityObjects::setUp(UIApplication& application, std::string applicationName, Geometry geometry)
{
    registry = new Registry;
    registry->application = &application;
    registry->applicationName = std::move(applicationName);
    registry->geometry = std::move(geometry);
    // Every type made now, so that the interfaces' signals exist before the bridge looks them up.
    for (unsigned bits = 0; bits < types.size(); ++bits) g_type_class_unref(g_type_class_ref(typeFor(bits)));
    // The root is held apart from the map, because it has no view to be found by. It is made after
    // the registry is filled in, since its name is read from there.
    registry->root = makeObject(0, nullptr, true);
}

// Drops the registry's references; an object that something else still holds lives on until that
// reference goes. With no registry it does nothing, so it can be called twice.
void AccessibilityObjects::tearDown()
{
    if (!registry) return;
    for (auto& [view, object] : registry->objects) g_object_unref(object);
    g_object_unref(registry->root);
    delete registry;
    registry = nullptr;
}

AtkObject* AccessibilityObjects::root() { return registry ? registry->root : nullptr; }

// Looks up without making anything, so reporting changes costs nothing for views nobody asked
// about.
AtkObject* AccessibilityObjects::existingObject(const UIView* view)
{
    if (!registry || !view) return nullptr;
    auto it = registry->objects.find(view);
    if (it == registry->objects.end()) return nullptr;
    // A view made where a dead one was is another view.
    if (dataOf(it->second)->view.expired()) return nullptr;
    return it->second;
}

AtkObject* AccessibilityObjects::objectForView(const std::shared_ptr<UIView>& view)
{
    if (!registry || !view) return nullptr;
    auto it = registry->objects.find(view.get());
    if (it != registry->objects.end()) {
        auto held = dataOf(it->second)->view.lock();
        if (held == view) return it->second;
    }
    return makeObjectForView(view, false);
}

void AccessibilityObjects::refresh(AtkObject* object)
{
    auto* data = dataOf(object);
    if (!data || data->quiet) return;
    Snapshot now = snapshotOf(object);
    Snapshot& before = data->reported;
    if (now.name != before.name) g_object_notify(G_OBJECT(object), "accessible-name");
    // A row's "Delete confirmation shown" is heard as it comes.
    if (now.description != before.description) g_object_notify(G_OBJECT(object), "accessible-description");
    unsigned changed = now.states ^ before.states;
    if (changed & UIAccessibilityStateEnabled) {
        atk_object_notify_state_change(object, ATK_STATE_ENABLED, (now.states & UIAccessibilityStateEnabled) != 0);
        atk_object_notify_state_change(object, ATK_STATE_SENSITIVE, (now.states & UIAccessibilityStateEnabled) != 0);
    }
    if (changed & (1u << 31)) atk_object_notify_state_change(object, ATK_STATE_SHOWING, (now.states & (1u << 31)) != 0);
    for (auto [ours, theirs] : stateMap)
        if (changed & ours) atk_object_notify_state_change(object, theirs, (now.states & ours) != 0);
    if (changed & now.states & UIAccessibilityStateFocused) registry->focused = object;
    if (now.hasText && before.hasText) {
        if (now.text != before.text) emitTextChange(object, before.text, now.text);
        if (now.caret != before.caret || now.text != before.text)
            g_signal_emit_by_name(object, "text-caret-moved", characterOffset(now.text, now.caret));
        // A selection made, changed or gone (an empty one at the caret is none).
        bool selected = now.selectionEnd > now.selectionStart, wasSelected = before.selectionEnd > before.selectionStart;
        if ((selected || wasSelected) &&
            (now.selectionStart != before.selectionStart || now.selectionEnd != before.selectionEnd || now.text != before.text))
            g_signal_emit_by_name(object, "text-selection-changed");
    }
    if (now.value && before.value && *now.value != *before.value) {
        auto view = data->view.lock();
        std::string text = view ? view->accessibilityDescription().value.value_or(UIAccessibilityValue{}).text : "";
        g_signal_emit_by_name(object, "value-changed", *now.value, text.c_str());
        // The bridge passes values on as the object's value property changing.
        g_object_notify(G_OBJECT(object), "accessible-value");
    }
    if (now.children != before.children) {
        // Removals from the last first (the indexes stay those of the old list), then additions.
        for (std::size_t i = before.children.size(); i-- > 0;) {
            if (std::find(now.children.begin(), now.children.end(), before.children[i]) != now.children.end()) continue;
            auto it = registry->objects.find(before.children[i]);
            if (it != registry->objects.end())
                g_signal_emit_by_name(object, "children-changed::remove", static_cast<guint>(before.childIndexes[i]), it->second);
        }
        auto children = publishedChildren(object);
        for (std::size_t i = 0; i < children.size(); ++i) {
            if (std::find(before.children.begin(), before.children.end(), children[i].get()) != before.children.end()) continue;
            if (AtkObject* child = objectForView(children[i]))
                g_signal_emit_by_name(object, "children-changed::add", static_cast<guint>(now.childIndexes[i]), child);
        }
    }
    data->reported = std::move(now);
}

void AccessibilityObjects::collectGarbage(bool onlyQuiet)
{
    if (!registry || (onlyQuiet && registry->quietObjects == 0)) return;
    for (auto it = registry->objects.begin(); it != registry->objects.end();) {
        auto* data = dataOf(it->second);
        if (!data->view.expired() || (onlyQuiet && !data->quiet)) {
            ++it;
            continue;
        }
        it = forgetObject(it);
    }
}

void AccessibilityObjects::announceFocus(AtkObject* object)
{
    if (!registry) return;
    if (!object) {
        registry->focused = nullptr;
        return;
    }
    if (object == registry->focused) return;
    registry->focused = object;
    dataOf(object)->reported.states |= UIAccessibilityStateFocused;
    atk_object_notify_state_change(object, ATK_STATE_FOCUSED, TRUE);
}

// The signal has to be one of those classInit() registers. A null object is ignored, so callers
// can pass the result of a lookup as it is.
void AccessibilityObjects::emitWindowSignal(AtkObject* window, const char* signal)
{
    if (window) g_signal_emit_by_name(window, signal);
}
