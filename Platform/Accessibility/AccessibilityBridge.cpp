#include "AccessibilityBridge.h"

#include "AccessibilityLibrary.h"
#include "AccessibilityObjects.h"

#include "NSLog.h"
#include "UIAccessibility.h"
#include "UIApplication.h"
#include "UIView.h"
#include "UIWindow.h"

#include <atk-bridge.h>
#include <atk/atk.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <string>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// ---- the utility class: the toolkit's name, the root, and event listeners --------------------

struct Listener {
    guint signalId;
    gulong hookId;
};
// Subscriptions by the id handed back to the caller. Ids start at 1 because
// addGlobalEventListener() returns 0 when nothing was added.
std::map<guint, Listener> listeners;
guint nextListenerId = 1;

// "Toolkit:Type:signal[:detail]" (an object's signal) or "window:signal" (the window events).
guint addGlobalEventListener(GSignalEmissionHook hook, const gchar* eventType)
{
    // At most four parts. "Gtk:AtkObject:state-change:focused" looks up state-change on AtkObject;
    // the toolkit's name and the detail play no part in the lookup.
    gchar** parts = g_strsplit(eventType, ":", 4);
    guint count = g_strv_length(parts);
    GType type = 0;
    const char* signalName = nullptr;
    if (count == 2 && std::strcmp(parts[0], "window") == 0) {
        type = g_type_from_name("MireldaAccessible");
        signalName = parts[1];
    } else if (count >= 3) {
        type = g_type_from_name(parts[1]);
        signalName = parts[2];
    }
    guint id = 0;
    // A type name that is not registered yet gives 0, and then no listener is added, so the object
    // types must be registered before the bridge subscribes.
    if (type) {
        guint signalId = g_signal_lookup(signalName, type);
        if (signalId) {
            // The hook's data is its own copy of the event string, which GLib frees with g_free
            // when the hook goes. Detail 0 attaches it to all details of the signal.
            gulong hookId = g_signal_add_emission_hook(signalId, 0, hook, g_strdup(eventType), g_free);
            id = nextListenerId++;
            listeners[id] = {signalId, hookId};
        }
    }
    g_strfreev(parts);
    return id;
}

void removeGlobalEventListener(guint id)
{
    auto it = listeners.find(id);
    if (it == listeners.end()) return;
    g_signal_remove_emission_hook(it->second.signalId, it->second.hookId);
    listeners.erase(it);
}

// Key snoopers (the ATK bridge's: it passes each key on to the screen reader and waits for its
// answer), offered every key before the application gets it.
struct KeyListener {
    AtkKeySnoopFunc function;
    gpointer data;
};
std::map<guint, KeyListener> keyListeners;
guint nextKeyListenerId = 1;

guint addKeyEventListener(AtkKeySnoopFunc function, gpointer data)
{
    if (!function) return 0;
    guint id = nextKeyListenerId++;
    keyListeners[id] = {function, data};
    return id;
}

void removeKeyEventListener(guint id) { keyListeners.erase(id); }

AtkObject* getRoot() { return AccessibilityObjects::root(); }
const gchar* getToolkitName() { return "Mirelda"; }
const gchar* getToolkitVersion() { return "0.1"; }

void installUtility()
{
    auto* util = ATK_UTIL_CLASS(g_type_class_ref(ATK_TYPE_UTIL));
    util->add_global_event_listener = addGlobalEventListener;
    util->remove_global_event_listener = removeGlobalEventListener;
    util->add_key_event_listener = addKeyEventListener;
    util->remove_key_event_listener = removeKeyEventListener;
    util->get_root = getRoot;
    util->get_toolkit_name = getToolkitName;
    util->get_toolkit_version = getToolkitVersion;
}

// Tries GLib's program name, then the process name from the kernel, then the fixed name. fgets
// keeps the newline that ends the line, so it is cut off.
std::string programName()
{
    if (const char* name = g_get_prgname()) return name;
    std::string path = "mirelda";
    if (FILE* f = std::fopen("/proc/self/comm", "r")) {
        char buffer[64] = {};
        if (std::fgets(buffer, sizeof buffer, f)) {
            path = buffer;
            if (!path.empty() && path.back() == '\n') path.pop_back();
        }
        std::fclose(f);
    }
    return path;
}

bool nonEmpty(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value;
}

}  // namespace

struct AccessibilityBridge::State : UIAccessibilityObserver {
    UIApplication* application = nullptr;
    // Views whose description or children changed since the last pump, in the order told (so
    // that the view losing the focus reports before the one gaining it).
    std::vector<std::weak_ptr<UIView>> dirty;
    std::unordered_set<const UIView*> dirtySet;
    std::weak_ptr<UIView> focused;
    bool focusMoved = false;
    // The windows are announced once the ATK bridge knows who listens: it asks the registry when
    // it starts, and drops the events sent before the answer came.
    bool windowsAnnounced = false;
    bool announceWindows = false;
    guint announceSource = 0;

    void accessibilityNotification(UIAccessibilityNotification notification, UIView& view) override
    {
        if (notification == UIAccessibilityNotification::FocusChanged) {
            auto* window = dynamic_cast<UIWindow*>(&view);
            auto now = window ? std::dynamic_pointer_cast<UIView>(window->firstResponder()) : nullptr;
            if (auto old = focused.lock()) markDirty(*old);
            if (now) markDirty(*now);
            focused = now;
            focusMoved = true;
            markDirty(view);
            return;
        }
        markDirty(view);
    }

    void markDirty(UIView& view)
    {
        // A view not yet held (being made) has nothing published.
        if (auto held = std::static_pointer_cast<UIView>(view.weak_from_this().lock()); held && dirtySet.insert(&view).second)
            dirty.push_back(held);
    }

    // Each changed view and its published ancestors that have objects, and its window (whose
    // title follows the top screen), report their differences.
    void sendEvents()
    {
        if (announceWindows && !windowsAnnounced) {
            windowsAnnounced = true;
            focusMoved = true;
            for (auto& window : UIWindow::visibleWindows()) {
                AtkObject* object = AccessibilityObjects::objectForView(window);
                AccessibilityObjects::emitWindowSignal(object, "create");
                if (window->isKeyWindow()) AccessibilityObjects::emitWindowSignal(object, "activate");
            }
        }
        if (dirty.empty() && !focusMoved) {
            // The rows a screen reader counted, let go by the list, are let go here too.
            AccessibilityObjects::collectGarbage(true);
            return;
        }
        auto changed = std::move(dirty);
        dirty.clear();
        dirtySet.clear();
        std::unordered_map<AtkObject*, bool> seen;
        for (auto& weak : changed) {
            auto view = weak.lock();
            if (!view) continue;
            // Its children's states may follow from it (a segment is checked by its control).
            for (auto& child : view->accessibilityChildren())
                if (AtkObject* object = AccessibilityObjects::existingObject(child.get()); object && seen.emplace(object, true).second)
                    AccessibilityObjects::refresh(object);
            for (auto v = view; v; v = v->accessibilityContainer()) {
                if (AtkObject* object = AccessibilityObjects::existingObject(v.get()); object && seen.emplace(object, true).second)
                    AccessibilityObjects::refresh(object);
            }
        }
        if (std::exchange(focusMoved, false) && windowsAnnounced) announceFocus();
        AccessibilityObjects::collectGarbage();
    }

    // The object that has the keyboard focus is told focused also when it was never asked about
    // (the editor's title field as the editor opens, a list's row as the list comes back).
    void announceFocus()
    {
        auto window = UIWindow::keyWindow();
        auto responder = window ? std::dynamic_pointer_cast<UIView>(window->firstResponder()) : nullptr;
        if (auto target = focusedElement(responder))
            AccessibilityObjects::announceFocus(AccessibilityObjects::objectForView(target));
    }

    // The published view that says it is focused: the responder or, for one that puts its focus
    // on a part (a list on its row, a date picker on its field), that part.
    static std::shared_ptr<UIView> focusedElement(const std::shared_ptr<UIView>& view, int depth = 0)
    {
        if (!view || depth > 3) return nullptr;
        if (auto element = view->accessibilityFocusedElement()) return element;
        for (auto& child : view->accessibilityChildren()) {
            if (!child->isHidden() && (child->accessibilityDescription().states & UIAccessibilityStateFocused)) {
                auto deeper = focusedElement(child, depth + 1);
                return deeper ? deeper : child;
            }
        }
        if (depth == 0 && (view->accessibilityDescription().states & UIAccessibilityStateFocused)) return view;
        return nullptr;
    }
};

// The two switches win over any address: MIRELDA_ACCESSIBILITY=0 gives false even when
// DBUS_SESSION_BUS_ADDRESS is set. The path under XDG_RUNTIME_DIR counts only if it is a socket.
bool AccessibilityBridge::environmentOffersBus()
{
    if (const char* off = std::getenv("MIRELDA_ACCESSIBILITY"); off && std::strcmp(off, "0") == 0) return false;
    if (std::getenv("NO_AT_BRIDGE") && std::strcmp(std::getenv("NO_AT_BRIDGE"), "1") == 0) return false;
    if (nonEmpty("AT_SPI_BUS_ADDRESS") || nonEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    // A user's session bus where systemd keeps it, which D-Bus finds without the variable.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        struct stat info {};
        std::string path = std::string(runtime) + "/bus";
        return ::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
    }
    return false;
}

std::unique_ptr<AccessibilityBridge> AccessibilityBridge::start(UIApplication& application, HostServices services)
{
    if (UIAccessibility::isObserved() || !environmentOffersBus()) return nullptr;
    std::string unavailable;
    if (!AccessibilityLibrary::load(&unavailable)) {
        NSLog("Accessibility: " + unavailable + "; running without it");
        return nullptr;
    }
    std::unique_ptr<AccessibilityBridge> bridge(new AccessibilityBridge);
    bridge->state_ = std::make_unique<State>();
    bridge->state_->application = &application;
    installUtility();
    AccessibilityObjects::setUp(application, programName(), {std::move(services.windowOrigin), std::move(services.pixelsPerPoint)});
    if (atk_bridge_adaptor_init(nullptr, nullptr) != 0) {
        NSLog("Accessibility: the accessibility bus could not be reached; running without it");
        AccessibilityObjects::tearDown();
        return nullptr;
    }
    UIAccessibility::setObserver(bridge->state_.get());
    // The registry's answer comes within milliseconds; a quarter of a second leaves room on a
    // busy machine (the host's watch of the main context wakes it for it).
    bridge->state_->announceSource = g_timeout_add(250, [](gpointer state) -> gboolean {
        auto* s = static_cast<State*>(state);
        s->announceWindows = true;
        s->announceSource = 0;
        return G_SOURCE_REMOVE;
    }, bridge->state_.get());
    bridge->pump();
    return bridge;
}

AccessibilityBridge::~AccessibilityBridge()
{
    if (!state_) return;
    UIAccessibility::setObserver(nullptr);
    if (state_->announceSource) g_source_remove(state_->announceSource);
    atk_bridge_adaptor_cleanup();
    AccessibilityObjects::tearDown();
}

void AccessibilityBridge::pump()
{
    state_->sendEvents();
}

bool AccessibilityBridge::keyEvent(const KeyEvent& event)
{
    if (keyListeners.empty()) return false;
    // What changed before the key is told first, as it happened first.
    state_->sendEvents();
    AtkKeyEventStruct key{};
    key.type = event.pressed ? ATK_KEY_EVENT_PRESS : ATK_KEY_EVENT_RELEASE;
    key.state = event.modifiers;
    key.keyval = event.keysym;
    std::string text = event.text;
    key.string = text.data();
    key.length = static_cast<gint>(text.size());
    key.keycode = static_cast<guint16>(event.keycode);
    key.timestamp = event.milliseconds;
    bool consumed = false;
    // A listener may remove itself while it is called: each is called from a copy.
    auto listeners = keyListeners;
    for (auto& [id, listener] : listeners)
        if (keyListeners.count(id) && listener.function(&key, listener.data)) consumed = true;
    return consumed;
}

void AccessibilityBridge::windowFocusDidChange(bool focused)
{
    auto window = UIWindow::keyWindow();
    AtkObject* object = window ? AccessibilityObjects::existingObject(window.get()) : nullptr;
    if (!object) return;
    AccessibilityObjects::emitWindowSignal(object, focused ? "activate" : "deactivate");
    atk_object_notify_state_change(object, ATK_STATE_ACTIVE, focused);
    // Coming back to the window, the screen reader hears where the focus is.
    if (focused) {
        AccessibilityObjects::announceFocus(nullptr);
        state_->focusMoved = true;
    }
}
