#pragma once
// The desktop host: one SDL2 window that shows the key window, turns mouse, touch, wheel and
// keyboard into the toolkit's input, and sleeps until something happens. Without a display it
// runs the application headless until SIGINT, SIGTERM or SIGHUP. Those signals end the run from
// the host's creation on (one during the launch as soon as it is over); SIGUSR1 is a memory
// warning, SIGUSR2 only wakes; SIGPIPE is ignored.
//
// Only the SDL*.cpp files of this folder include SDL; this header keeps its types opaque.

#include "CGGeometry.h"
#include "UIApplicationHost.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class AccessibilityBridge;
class HostActivation;
class HostMainContext;
class Canvas;
class SDLHostSignalPipe;
class SDLHostWaylandPresenter;
class UIApplication;
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

// Points per device pixel on the desktop the window opens on, when the windowing system does not
// say so itself (X11): GDK_SCALE wins, then the Xft.dpi resource over 96. Empty strings are absent.
// Returns 1 for anything unusable; clamps to [1, 4].
double SDLHostDesktopScale(const std::optional<std::string>& gdkScale, const std::optional<std::string>& xftDpi);
// The same, read from this process's environment and the X server's resource database.
double SDLHostX11DesktopScale();

// Whether a wheel event (its deltas in notches, at a time in seconds) is a touchpad's precise
// scroll, which SDL does not say: a fraction of a notch is, and so is a whole number that comes
// within 0.3 s of the last precise event (a touchpad's stream now and then holds one).
// lastPreciseTime is that event's time, kept by the caller and updated here.
bool SDLHostWheelIsPrecise(float dx, float dy, double now, std::optional<double>& lastPreciseTime);

// A wheel event's scroll in the toolkit's terms: the delta in notches (the precise values where
// SDL has them, else the whole ones; y > 0 away from the user, x > 0 to the right) as the
// content's motion in points (positive y moves the content up), and whether the desktop's natural
// scrolling inverted it (SDL_MOUSEWHEEL_FLIPPED): content follows the delta as it is, a control
// stepping a value undoes the inversion.
struct SDLHostWheelScroll {
    CGPoint delta;
    float notchesX, notchesY;
    bool invertedFromDevice;
};
SDLHostWheelScroll SDLHostWheelScrollOf(int x, int y, float preciseX, float preciseY, bool flipped);

// A window's place and size in window units (pixels on X11).
struct SDLHostWindowFrame {
    int x = 0, y = 0, width = 0, height = 0;
};
// What the window is to be: its size and minimum in points, and where it was (window units) when
// it is being restored.
struct SDLHostWindowRequest {
    double width = 0, height = 0;
    double minimumWidth = 0, minimumHeight = 0;
    std::optional<int> x, y;
};
struct SDLHostWindowPlacement {
    SDLHostWindowFrame frame;
    double unitsPerPoint = 1;
    int minimumWidth = 0, minimumHeight = 0;  // window units
};
// Where the window opens and at which scale, within the usable areas of the screens there are
// (the first is where a new window goes): a restored one on the screen it was mostly on (the
// first when that one is gone), moved and shrunk only as far as that screen needs; a new one
// centred on the first screen with `decoration` above it for a window manager's title bar. Never
// smaller than the minimum unless the area is; the desktop's scale (unitsPerPoint) lowered,
// not below 1, where the minimum does not fit at it.
SDLHostWindowPlacement SDLHostPlaceWindow(const SDLHostWindowRequest& request, double unitsPerPoint,
                                          const std::vector<SDLHostWindowFrame>& usableAreas, int decoration);

// What is remembered of a window between runs: its place (window units) and size (points) while
// not maximised, and whether it was maximised.
struct SDLHostWindowState {
    int x = 0, y = 0;
    double width = 0, height = 0;
    bool maximized = false;
};
// Read from a small property list; none for a missing or unreadable file or one that does not
// hold a usable state (a size that is not positive or absurdly large, values of the wrong kind).
std::optional<SDLHostWindowState> SDLHostReadWindowState(const std::string& path);
// Written atomically (the old file stays whole until the new one is complete); false on failure.
bool SDLHostWriteWindowState(const std::string& path, const SDLHostWindowState& state);

class SDLHost : public UIApplicationHost {
public:
    SDLHost();
    ~SDLHost() override;

    // The codes of the host's own SDL event: a wake-up, or a memory warning (data1: the reason).
    static constexpr int wakeEventCode = 0;
    static constexpr int memoryWarningEventCode = 1;
    static constexpr int activateEventCode = 2;
    static constexpr int commandEventCode = 3;

    int run(UIApplication& application) override;
    void stop() override;
    void setNeedsRedraw() override;
    // Shows the top screen's title in the window's title bar when it changed.
    void setWindowTitle(const std::optional<std::string>& title) override;
    void showMessage(const std::string& title, const std::string& message) override;
    // Opens the socket at once, so that a start during the launch waits for the window rather
    // than hearing nothing; requests are answered once the window is open.
    void listenForActivation(const std::string& address) override;
    bool activateRunningInstance(const std::string& address) override;
    std::optional<UIApplicationCommandReply> runCommandLineInRunningInstance(
        const std::string& address, const std::vector<std::string>& arguments) override;

    // SDL's text input (on while a view that takes text has the focus) and its clipboards;
    // without a window the clipboards are the host's own.
    void startTextInput(CGRect caretRect) override;
    void stopTextInput() override;
    void updateTextInputRect(CGRect caretRect) override;
    std::optional<std::string> clipboardText() override;
    void setClipboardText(const std::string& utf8) override;
    std::optional<std::string> primarySelectionText() override;
    void setPrimarySelectionText(const std::string& utf8) override;

    // The X connection is gone (Xlib's fatal I/O error, from the host's handler): ends the
    // application as a quit does, without another word to the display, and returns the status
    // the process is to exit with (the application's: 0 when its termination saved).
    int displayConnectionLost();
    // Whether the caller runs on the thread of the host's loop.
    bool isLoopThread() const;
    // Another thread met the lost connection: waits until the loop's thread ends the process, or
    // has ended its run (the termination done), and then ends it with the run's status. Never returns.
    [[noreturn]] void waitForTheLoopToEnd();

private:
    // While the window runs on X11, a lost connection to the server ends the application first.
    void watchDisplayConnection(UIApplication& application);
    void unwatchDisplayConnection();
    // The window is there and its display connection alive.
    bool windowUsable() const { return window_ && !displayLost_; }
    // SDL's video starts on a thread of its own as the host is made, while the application
    // launches (reads its saved events): connecting to the display server and SDL's own set-up
    // take a good part of the time to the first frame. Everything that calls SDL waits for it
    // first (finishStartingVideo: whether it is up; videoFailure_ says why not).
    void startVideo();
    bool finishStartingVideo();
    // The window and what shows the canvas in it; false (and nothing left open) when there is no display.
    bool openWindow(UIApplication& application);
    void closeWindow();
    // The window's place and size while not maximised, noted as it moves and changes size, and
    // written with the maximised state where the key window is to be remembered.
    void noteWindowFrame();
    void saveWindowState();
    // A message box of the host's own, where SDL's could not show one; false when none could be
    // shown either (no display server answers). Returns once it was dismissed.
    static bool showOwnMessageBox(const std::string& title, const std::string& message);
    // Another start of the app asked for this one: the window comes up (restored) and to the front.
    void showWindowInFront() override;
    // Another start's command line, from the activation socket's thread: handed to the main loop,
    // which runs it (runPendingCommands); the reply's line ("<status> <message>"), or none when the
    // loop ends first.
    std::optional<std::string> runCommandFromAnotherStart(const std::vector<std::string>& arguments);
    void runPendingCommands(UIApplication& application);
    // The loop is ending: commands waiting get no reply, and none is taken from now on.
    void refusePendingCommands();
    // A file dropped on the window goes to the application.
    void handleDrop(const SDL_Event& event, UIApplication& application);
    // The loop while the window is open.
    void runWindow(UIApplication& application);
    // Re-reads the window's size and its size in pixels; remakes the canvas to match, and where
    // SDL dropped the window surface (it does on every size change), gives the canvas the new one.
    void updateSizes(UIApplication& application, bool windowSurfaceDropped = false);
    // One frame of the application's into the canvas, and what it drew presented; without time
    // going on (no timers, display links or animation steps), the picture of the moment.
    void drawFrame(UIApplication& application, double now, bool timeGoesOn);

    // Presentation (SDLHostPresentation.cpp): the canvas onto the screen, the cheapest way the
    // display offers. On X11 the window surface, SDL's own shared-memory image of the window,
    // which the canvas draws into where it can (else the changed rectangle is copied into it),
    // with only the changed rectangle put; on Wayland shared-memory buffers of the
    // host's own on SDL's surface; elsewhere a renderer's streaming texture.
    // Opens whichever the display allows for the new window; false when neither opens.
    bool openPresentation();
    void closePresentation();
    // The size, in pixels, that the canvas is to have.
    void presentationPixelSize(int& width, int& height) const;
    // Makes or resizes the canvas for the window: drawn straight into the window surface where
    // its pixels are Cairo's layout, else pixels of its own. The window's pixels are then stale.
    void sizeCanvas(CGSize points, double scale);
    // The window's pixels no longer hold the canvas (a new size, a lost device): the next
    // frame copies all of it.
    void presentationDidResize();
    // Copies the canvas's pixels inside `changed` (device pixels) to the window, or the whole
    // canvas when the window's pixels are stale, and shows them.
    void presentCanvas(int x, int y, int width, int height);
    // Shows again what was last presented (the window was exposed).
    void presentAgain();
    void handleEvent(const SDL_Event& event, UIApplication& application);
    void handleWindowEvent(const SDL_Event& event, UIApplication& application);
    void handleMouseButton(const SDL_Event& event, UIApplication& application);
    void handleFinger(const SDL_Event& event, UIApplication& application);
    void handleWheel(const SDL_Event& event, UIApplication& application);
    void handleKey(const SDL_Event& event, UIApplication& application);
    // Offers a key press or release to the assistive technologies on the accessibility bus (in
    // SDLHostAccessibilityKeys.cpp); true when one took it.
    bool offerKeyToAssistiveTechnologies(const SDL_Event& event);
    void handleTextEditing(const char* text, int start, int length, UIApplication& application);
    void handleTextInput(const SDL_Event& event, UIApplication& application);
    // SDL's text input rectangle and state to match what the application asked for.
    void applyTextInput();
    // Window coordinates (SDL's: pixels on X11, points on Wayland) to points.
    CGPoint toPoints(float x, float y) const;
    // Until SIGINT, SIGTERM or SIGHUP, keeping the application's timers going; no window.
    int runWithoutDisplay(UIApplication& application);
    void logFrameStatistics() const;
    // Puts the application on the accessibility bus, where the session has one.
    void startAccessibility(UIApplication& application);

    std::thread videoStarter_;
    bool videoInitialized_ = false;
    std::string videoFailure_;
    // The desktop's scale, read on that thread too (on X11 a round trip of its own to the server).
    double desktopScale_ = 1;
    SDL_Window* window_ = nullptr;
    // The window surface is presented (X11; the canvas drawn into it where its pixels are not
    // the canvas's own), or the Wayland presenter's buffers; otherwise the renderer and its texture.
    bool usesWindowSurface_ = false;
    std::unique_ptr<SDLHostWaylandPresenter> wayland_;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::unique_ptr<Canvas> canvas_;
    // The window on the accessibility bus, while the session has one.
    std::unique_ptr<AccessibilityBridge> accessibility_;
    // GLib's default main context, dispatched by the window's loop.
    std::unique_ptr<HostMainContext> mainContext_;
    bool accessibilityStarted_ = false;
    std::uint32_t wakeEventType_ = 0;

    // Window units per point (the desktop scale on X11, 1 where SDL reports points itself).
    double windowUnitsPerPoint_ = 1;
    CGSize points_{};
    int windowWidth_ = 0;
    int windowHeight_ = 0;
    // The window's pixels (surface or texture) miss part of the canvas: the next frame copies it all.
    bool windowPixelsStale_ = true;
    std::string windowTitle_;
    // Where the window's size and place are remembered (none: they are not), and the last of
    // them while it was neither maximised nor minimised.
    std::optional<std::string> windowStatePath_;
    SDLHostWindowFrame normalFrame_;
    double lastFrameTime_ = -1;
    double framePeriod_ = 1.0 / 60;

    // Input in progress: the mouse button or the one finger that is the touch.
    bool mousePressed_ = false;
    std::optional<std::int64_t> activeFinger_;
    // When the wheel last sent a precise scroll (on the animation clock).
    std::optional<double> lastPreciseWheelTime_;

    // Text input as the application asked for it (kept while no window is open), and the input
    // method's composition: while one shows, its keys are the input method's, not the view's.
    bool textInputWanted_ = false;
    CGRect textInputRect_{};
    bool composing_ = false;
    // A screen reader took the last key pressed: the text it typed does not reach the application.
    bool keyTakenByAssistiveTechnology_ = false;
    std::uint32_t compositionEndTicks_ = 0;
    std::optional<std::string> ownClipboard_;
    std::optional<std::string> ownPrimarySelection_;

    bool running_ = false;
    // Where another start of the app asks this one to come forward: from the launch until the
    // window closes (answered while it is open).
    std::unique_ptr<HostActivation> activation_;
    struct PendingCommand;
    std::mutex commandsMutex_;
    std::vector<std::shared_ptr<PendingCommand>> pendingCommands_;
    bool takingCommands_ = true;
    // The application being run, for the display connection's loss; libX11 while it is watched.
    UIApplication* application_ = nullptr;
    void* x11Library_ = nullptr;
    std::atomic<bool> displayLost_{false};
    // Set once the window's loop has ended (the application terminated), with its exit status.
    std::atomic<bool> runEnded_{false};
    std::atomic<int> endedStatus_{0};
    // Set before the window opens for input; read by setNeedsRedraw on any thread.
    std::thread::id loopThread_;
    std::atomic<bool> wakePending_{false};
    std::atomic<bool> videoOpen_{false};
    // The signals' pipe, from the host's start to its end; the headless run's wake-up pipe too
    // (setNeedsRedraw writes to it then).
    std::unique_ptr<SDLHostSignalPipe> signals_;
    std::mutex headlessMutex_;
    SDLHostSignalPipe* headlessPipe_ = nullptr;

    // Frame timings, logged at the end of the run when MIRELDA_HOST_STATS is set.
    bool collectStatistics_ = false;
    std::uint64_t frames_ = 0;
    double renderSeconds_ = 0;
    double presentSeconds_ = 0;
    double slowestFrameSeconds_ = 0;
    double createdAt_ = 0;
    double firstFramePresentedAt_ = 0;
    double firstFrameRenderSeconds_ = 0;
    double firstFramePresentSeconds_ = 0;
    double accessibilityStartSeconds_ = 0;
};
