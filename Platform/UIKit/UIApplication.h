#pragma once
// The one application object: holds the delegate, the windows and the frame loop (timers,
// display links, animations), and is what a host drives (frames, input, memory warnings,
// termination).

#include "CGGeometry.h"
#include "NSUndoManager.h"
#include "UIApplicationDelegate.h"
#include "UIFrameLoop.h"
#include "UIKey.h"
#include "UIResponder.h"
#include "UITouch.h"
#include "UIView.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class Canvas;
class NSURL;
class UIApplicationHost;
class UIViewController;
class UIWindow;

// Posted (by the application, as sender) when the host's window gains or loses the keyboard focus.
extern const char* const UIApplicationDidBecomeActiveNotification;
extern const char* const UIApplicationWillResignActiveNotification;

enum UIApplicationState { UIApplicationStateActive, UIApplicationStateInactive };

class UIApplication : public UIResponder {
public:
    UIApplication();
    ~UIApplication() override;

    // The application of this process (none before UIApplicationMain or a test harness made one).
    static std::shared_ptr<UIApplication> sharedApplication();
    // The platform (UIApplicationMain, the headless harness) installs the application; none clears it.
    static void setSharedApplication(std::shared_ptr<UIApplication> application);

    // The direction the application's screens lay out in: right to left where the language in
    // use is written so (its catalogue says so), found at the first ask.
    UIUserInterfaceLayoutDirection userInterfaceLayoutDirection() const;
    // What a view laid out by no ancestor takes: the shared application's direction, or without
    // one the language's (as it was at the first ask).
    static UIUserInterfaceLayoutDirection defaultLayoutDirection();

    // The application holds its delegate for the whole run (the interface file's `delegate` outlet).
    std::shared_ptr<UIApplicationDelegate> delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<UIApplicationDelegate> delegate);

    // The window made key by makeKeyAndVisible (held by whoever made it: the app delegate).
    std::shared_ptr<UIWindow> keyWindow() const;
    std::vector<std::shared_ptr<UIWindow>> windows() const;

    // What the toolkit keeps of the application's, none of it held (so each application starts
    // with none): its key and visible windows (UIWindow) and its live view controllers
    // (UIViewController). The shared application's; without one, the process's own.
    struct Registry {
        std::weak_ptr<UIWindow> keyWindow;
        std::vector<std::weak_ptr<UIWindow>> visibleWindows;
        std::vector<std::weak_ptr<UIViewController>> liveViewControllers;
    };
    static Registry& currentRegistry();

    // --- Host-facing ---
    // A text input already on (a field focused before the run) is started on the new host.
    void setHost(UIApplicationHost* host);
    UIApplicationHost* host() const { return host_; }
    // Calls the delegate's applicationDidFinishLaunching once (UIApplicationMain does the loading).
    void finishLaunching();
    bool isLaunched() const { return launched_; }
    // The application's frames: hosts run them (UIFrameLoop::runFrame) and ask it when to wake.
    UIFrameLoop& frameLoop() { return *frameLoop_; }
    const UIFrameLoop& frameLoop() const { return *frameLoop_; }
    bool needsDisplay() const;
    // Input, in window points, forwarded to the key window. While a screen slides in or out
    // (a push, pop, presentation or dismissal), keys and typed text wait, in order, and go to the
    // screen in place once none slides, so that keys typed ahead act where the person meant
    // them; a press that begins meanwhile is ignored.
    void sendTouch(UITouchPhase phase, CGPoint location, double timestamp);
    void sendScroll(CGPoint location, CGPoint delta, bool precise = false, bool invertedFromDevice = false);
    // A right click (the secondary button's press) at a point of the key window: a context menu.
    void sendContextClick(CGPoint location);
    // The middle button pressed: a paste of the primary selection at the point (none while a
    // screen slides).
    void sendMiddleClick(CGPoint location);
    // The pointer moving over the window without a press, or leaving it (none).
    void sendPointerMotion(std::optional<CGPoint> location);
    void sendKey(const UIKey& key);
    void sendText(const std::string& utf8);
    // Delivers the keys and text that waited for a slide, each after the slide running then is
    // finished at once (a delivered key may start another, which the next key finishes in turn):
    // a burst of keys settles with its last slide alone. Every frame does it after the animations.
    void deliverPendingInput();
    bool hasPendingInput() const { return !pendingInput_.empty(); }
    // The input method's composition in progress (empty: cancelled), to the first responder.
    void sendMarkedText(const std::string& utf8, std::size_t selectionStart, std::size_t selectionLength);
    // Turns the host's text input on while the key window's first responder accepts text and off
    // otherwise, and keeps the candidate window at its caret. The window calls it when the focus
    // moves, a text view when its caret does; the host's calls are made only on a change.
    void updateTextInput();
    bool isTextInputActive() const { return textInputActive_; }
    // Active while the host's window has the keyboard focus (from launch until told otherwise).
    UIApplicationState applicationState() const { return active_ ? UIApplicationStateActive : UIApplicationStateInactive; }
    void setActive(bool active);
    // The host's window changed size (points); the key window follows and lays out again.
    void setWindowSize(CGSize points);
    // The delegate first, then didReceiveMemoryWarning of every screen of the windows'
    // hierarchies (every screen of every navigation stack, covered ones too, and every modally
    // presented one), then of any other live view controller.
    void sendMemoryWarning();
    // A file dropped on the window, and another start's command line, handed to the delegate
    // (applicationOpenURL, applicationRunCommandLine); false or none without one that takes them.
    bool openURL(const NSURL& url);
    std::optional<UIApplicationCommandReply> runCommandLine(const std::vector<std::string>& arguments);
    // Calls applicationWillTerminate exactly once however often it is called, then stops the host.
    // For endings nobody can be asked about (signals, the display lost).
    void terminate();
    // The person asks to quit (the window closed, Ctrl+Q): the delegate may ask first
    // (applicationShouldTerminate); while it does, further requests wait for its answer.
    void requestTermination();
    // The delegate's answer to a question it asked: true quits, false goes on.
    void replyToApplicationShouldTerminate(bool shouldTerminate);
    bool isAskingToTerminate() const { return askingToTerminate_; }
    // The title the host's window shows: that of the key window's top visible screen (the modal
    // one if any, else the top of its navigation stack); none when that screen has no title.
    std::optional<std::string> windowTitle() const;
    // Ctrl+Q asks to quit, as closing the window does. Ctrl+Z undoes the last step of the undo
    // manager, Ctrl+Shift+Z and Ctrl+Y redo (a focused text field takes them first, for its text).
    std::vector<std::shared_ptr<UIKeyCommand>> keyCommands() override;
    // The chain ends with the delegate where it is a responder itself: the app's own keys that
    // work on every screen.
    std::shared_ptr<UIResponder> nextResponder() const override;
    // The app-wide undo manager, made with the application.
    std::shared_ptr<NSUndoManager> undoManager() const override { return undoManager_; }
    bool isTerminating() const { return terminating_; }
    // The process's exit status once the run ends, when the host's own is 0: the delegate sets a
    // non-zero one for a run that failed (the termination save did not happen).
    int exitStatus() const { return exitStatus_; }
    void setExitStatus(int status) { exitStatus_ = status; }

private:
    std::shared_ptr<UIApplicationDelegate> delegate_;
    std::shared_ptr<NSUndoManager> undoManager_ = std::make_shared<NSUndoManager>();
    UIApplicationHost* host_ = nullptr;
    bool launched_ = false;
    bool terminating_ = false;
    bool askingToTerminate_ = false;
    bool active_ = true;
    bool textInputActive_ = false;
    CGRect textInputRect_{};
    int exitStatus_ = 0;
    mutable std::optional<UIUserInterfaceLayoutDirection> layoutDirection_;
    // A key, or typed text when it has none.
    struct PendingInput {
        std::optional<UIKey> key;
        std::string text;
    };
    std::deque<PendingInput> pendingInput_;
    // Beyond this many waiting inputs (a key held through a stalled slide) the oldest repeats go.
    static constexpr std::size_t kMaxPendingInput = 256;
    void enqueueInput(PendingInput input);
    void deliver(const PendingInput& input);
    Registry registry_;
    // Last, so that it goes first: its timers' and animations' blocks may hold what is above.
    std::unique_ptr<UIFrameLoop> frameLoop_ = std::make_unique<UIFrameLoop>(this);
};
