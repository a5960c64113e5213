#pragma once
// The seam between the application and what runs it: the SDL window host for the app and the demo,
// the headless host for tests and the render tool. Exactly one host library defines
// UIApplicationCreateDefaultHost.

#include "CGGeometry.h"
#include "NSLog.h"
#include "UIApplicationDelegate.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class UIApplication;

class UIApplicationHost {
public:
    virtual ~UIApplicationHost() = default;

    // Runs the application's loop until stop() (terminate() calls it); returns the exit status,
    // 0 for a normal quit.
    virtual int run(UIApplication& application) = 0;
    // Ends run() at its next wake-up. Called on the main thread from terminate().
    virtual void stop() {}
    // Wakes a sleeping host to redraw and to look at the next wake time again. Thread-safe.
    virtual void setNeedsRedraw() {}
    // The window's title after each frame (none: the screen has none; the host shows its own).
    virtual void setWindowTitle(const std::optional<std::string>& title) {}
    // Brings the window forward (restored when minimised), as a notification's action asks.
    virtual void showWindowInFront() {}

    // Text input: on while a view that takes text has the focus, off otherwise, so that keys
    // elsewhere are plain keys. The rectangle (window points) is where the input method puts
    // its candidate window: the caret's.
    virtual void startTextInput(CGRect caretRect) {}
    virtual void stopTextInput() {}
    virtual void updateTextInputRect(CGRect caretRect) {}

    // The system clipboard and the X11 primary selection (the text last selected, pasted with
    // the middle button). None when empty or not text.
    virtual std::optional<std::string> clipboardText() { return std::nullopt; }
    virtual void setClipboardText(const std::string& utf8) {}
    virtual std::optional<std::string> primarySelectionText() { return std::nullopt; }
    virtual void setPrimarySelectionText(const std::string& utf8) {}
    // Tells the user something that cannot wait for a window (another instance is running): a
    // message box where there is a display, else one log line. Returns when it has been seen.
    virtual void showMessage(const std::string& title, const std::string& message)
    {
        NSLog(title + ": " + message);
    }

    // One instance at a time, the running one brought forward by the next: the running instance
    // listens at address (a socket path in a folder only the user owns, which the caller has the
    // right to replace) while its window is open; another asks it to show its window, true once it
    // answered that it did. Hosts without windows do neither.
    virtual void listenForActivation(const std::string& address) {}
    virtual bool activateRunningInstance(const std::string& address) { return false; }
    // While its window is open the running instance also runs another start's command line
    // (UIApplication::runCommandLine) and answers with its reply; none when nobody answered.
    virtual std::optional<UIApplicationCommandReply> runCommandLineInRunningInstance(
        const std::string& address, const std::vector<std::string>& arguments)
    {
        return std::nullopt;
    }
};

std::unique_ptr<UIApplicationHost> UIApplicationCreateDefaultHost(int argc, char** argv);
