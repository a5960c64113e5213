#pragma once
// Publishes the application's windows and views on the desktop's accessibility bus (AT-SPI), so
// that screen readers such as Orca and other assistive tools can read and operate them: ATK
// objects made on demand for the views that are asked about, handed to the ATK bridge.
//
// Everything runs on the host's thread: the bridge's D-Bus traffic goes through GLib's default
// main context, which the host dispatches on each turn of its loop (HostMainContext: a watcher
// thread waits on the context's descriptors while the host sleeps and wakes it when the bus
// speaks), calling pump() between two dispatches. Views' notifications are gathered and turned into AT-SPI events at the next pump, and
// only for objects an assistive tool has asked about: with nobody listening they cost nothing.

#include "CGGeometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class UIApplication;

class AccessibilityBridge {
public:
    struct HostServices {
        // Where the window's top-left corner is on the screen, and how many screen pixels a point
        // is (for the extents that screen readers' mouse and flat review use).
        std::function<CGPoint()> windowOrigin;
        std::function<double()> pixelsPerPoint;
    };

    // Started when the environment has a session bus (DBUS_SESSION_BUS_ADDRESS, AT_SPI_BUS_ADDRESS,
    // or a user bus in XDG_RUNTIME_DIR) and MIRELDA_ACCESSIBILITY is not "0"; none otherwise, or
    // when the bridge cannot reach the accessibility bus. One at a time.
    static std::unique_ptr<AccessibilityBridge> start(UIApplication& application, HostServices services);
    // Whether the environment offers an accessibility bus to try (the test above).
    static bool environmentOffersBus();

    ~AccessibilityBridge();
    AccessibilityBridge(const AccessibilityBridge&) = delete;
    AccessibilityBridge& operator=(const AccessibilityBridge&) = delete;

    // Sends the events of what changed. Call from the host's loop before it sleeps, after
    // dispatching the main context (what the bus asked is answered) and before its last dispatch
    // (the events go out).
    void pump();
    // The window gained or lost the desktop's keyboard focus.
    void windowFocusDidChange(bool focused);

    // A key pressed or released in the window, named as the X server names it.
    struct KeyEvent {
        bool pressed = true;
        unsigned keysym = 0;
        unsigned keycode = 0;    // the hardware code (evdev's plus 8)
        unsigned modifiers = 0;  // X's mask: Shift 1, Lock 2, Control 4, Mod1 (Alt) 8, Mod2 (Num Lock) 16, Mod4 (Super) 64
        std::string text;        // what the key types, or the keysym's name ("Left", "space", "Shift_L")
        std::uint32_t milliseconds = 0;
    };
    // Offers the key to the assistive technologies listening for keys (a screen reader echoes it
    // or takes it as a command of its own) before the application sees it. True when one took it:
    // the application must not act on it.
    bool keyEvent(const KeyEvent& event);

    struct State;

private:
    AccessibilityBridge() = default;
    std::unique_ptr<State> state_;
};
