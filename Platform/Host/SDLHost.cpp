#include "SDLHost.h"

#include "AccessibilityBridge.h"
#include "Canvas.h"
#include "HostActivation.h"
#include "HostMainContext.h"
#include "HostMemoryPressure.h"
#include "NSLocalizedString.h"
#include "NSLog.h"
#include "NSPathUtilities.h"
#include "SDLHostSignals.h"
#include "SDLHostWaylandPresenter.h"
#include "TextEngine.h"
#include "UIAnimationClock.h"
#include "UIApplication.h"
#include "UIFont.h"
#include "UIScreen.h"
#include "UIWindow.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// The window's title while the top screen has none.
constexpr const char* kDefaultWindowTitle = "Mirelda";
// The window's size and minimum where the key window names none.
constexpr double defaultWidthPoints = 320;
constexpr double defaultHeightPoints = 480;
constexpr double minimumSizePoints = 160;
// Room left above the first window for a window manager's title bar.
constexpr int titleBarAllowancePoints = 40;
constexpr double defaultFramePeriod = 1.0 / 60;

double monotonicSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool displayConfigured()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

// A driver that shows windows to someone: the usual ones, or whichever the user asked for.
bool displayDriver()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return false;
    const char* requested = std::getenv("SDL_VIDEODRIVER");
    if (requested && *requested) return true;
    for (const char* shown : {"x11", "wayland", "KMSDRM"})
        if (SDL_strcasecmp(driver, shown) == 0) return true;
    return false;
}

bool isX11()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "x11") == 0;
}

// The host's signals while the window is open, turned into SDL events by a thread of their own
// (which is safe from any thread): SIGINT, SIGTERM and SIGHUP (the terminal closed, the session
// ended) quit, SIGUSR1 is a memory warning, SIGUSR2 only wakes, as in the headless host. The
// handlers only write to the host's pipe.
class SignalWatcher {
public:
    SignalWatcher(SDLHostSignalPipe& pipe, std::uint32_t hostEventType) : pipe_(pipe)
    {
        if (!pipe_.isOpen()) return;
        thread_ = std::thread([this, hostEventType] {
            while (!stopping_.load()) {
                std::vector<int> received;
                if (pipe_.wait(-1, &received) != SDLHostSignalPipe::Result::Signal || stopping_.load()) continue;
                for (int signal : received) {
                    if (signal == SIGUSR2) continue;
                    SDL_Event event{};
                    if (signal == SIGUSR1) {
                        event.type = hostEventType;
                        event.user.code = SDLHost::memoryWarningEventCode;
                        event.user.data1 = const_cast<char*>("SIGUSR1");
                    } else {
                        event.type = SDL_QUIT;
                    }
                    SDL_PushEvent(&event);
                }
            }
        });
    }
    ~SignalWatcher()
    {
        stopping_.store(true);
        pipe_.wake();
        if (thread_.joinable()) thread_.join();
    }
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

private:
    SDLHostSignalPipe& pipe_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

bool isEndingSignal(int signal) { return signal == SIGINT || signal == SIGTERM || signal == SIGHUP; }
}  // namespace

SDLHost::SDLHost()
{
    // A write to a closed pipe (standard error whose reader went away) fails with EPIPE rather
    // than ending the process before it saves.
    std::signal(SIGPIPE, SIG_IGN);
    // The signals are caught from the start, before the launch reads the saved file: one that
    // comes meanwhile waits in the pipe, and the run then ends at once, as on a quit. SDL's own
    // handlers for SIGINT and SIGTERM stay out, so that nothing replaces these when the window opens.
    signals_ = std::make_unique<SDLHostSignalPipe>(std::initializer_list<int>{SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2});
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    createdAt_ = monotonicSeconds();
    const char* statistics = std::getenv("MIRELDA_HOST_STATS");
    collectStatistics_ = statistics && *statistics && std::strcmp(statistics, "0") != 0;
    startVideo();
}

SDLHost::~SDLHost()
{
    activation_.reset();
    closeWindow();
}

void SDLHost::listenForActivation(const std::string& address)
{
    // Called only once the window is there (setWindowAvailable), when wakeEventType_ is set.
    activation_ = std::make_unique<HostActivation>(
        address,
        [this] {
            SDL_Event event{};
            event.type = wakeEventType_;
            event.user.code = activateEventCode;
            return SDL_PushEvent(&event) == 1;
        },
        [this](const std::vector<std::string>& arguments) { return runCommandFromAnotherStart(arguments); });
}

int SDLHost::run(UIApplication& application)
{
    // Signals that came during the launch: an ending one ends the run before any window opens.
    std::vector<int> received;
    if (signals_->wait(0, &received) == SDLHostSignalPipe::Result::Signal) {
        if (std::find(received.begin(), received.end(), SIGUSR1) != received.end()) {
            NSLog("Received a memory warning (SIGUSR1)");
            application.sendMemoryWarning();
        }
        if (std::any_of(received.begin(), received.end(), isEndingSignal)) {
            activation_.reset();
            application.terminate();
            return 0;
        }
    }
    if (!openWindow(application)) {
        // No window to bring forward: a start waiting to ask for one hears nothing, and says so.
        activation_.reset();
        return runWithoutDisplay(application);
    }
    watchDisplayConnection(application);
    mainContext_ = std::make_unique<HostMainContext>([this] { setNeedsRedraw(); });
    {
        SignalWatcher signals(*signals_, wakeEventType_);
        std::uint32_t hostEventType = wakeEventType_;
        HostMemoryPressureMonitor pressure([hostEventType] {
            SDL_Event event{};
            event.type = hostEventType;
            event.user.code = memoryWarningEventCode;
            event.user.data1 = const_cast<char*>("memory pressure");
            SDL_PushEvent(&event);
        });
        if (activation_) activation_->setWindowAvailable(true);
        runWindow(application);
        // The termination is done: a thread that meets a lost display from now on ends the
        // process with its status, rather than wait for this one, which may be joining it.
        application.terminate();
        endedStatus_.store(application.exitStatus());
        runEnded_.store(true);
        // No more requests reach SDL once the window closes.
        refusePendingCommands();
        activation_.reset();
        accessibility_.reset();
        mainContext_.reset();
    }
    logFrameStatistics();
    saveWindowState();
    // The display connection stays watched while the window closes: should the server be gone by
    // now, the process still ends with the status of the termination that saved.
    closeWindow();
    unwatchDisplayConnection();
    return 0;
}

void SDLHost::startAccessibility(UIApplication& application)
{
    double start = monotonicSeconds();
    accessibility_ = AccessibilityBridge::start(application, {
        [this] {
            int x = 0, y = 0;
            if (window_) SDL_GetWindowPosition(window_, &x, &y);
            return CGPointMake(static_cast<CGFloat>(x), static_cast<CGFloat>(y));
        },
        [this] { return windowUnitsPerPoint_; },
    });
    accessibilityStartSeconds_ = monotonicSeconds() - start;
}

void SDLHost::runWindow(UIApplication& application)
{
    updateSizes(application);
    running_ = !application.isTerminating();
    while (running_) {
        // A frame (the application's UIFrameLoop::runFrame: timers, display links, animations,
        // waiting input, layout, drawing what changed, the title) at most once a display refresh,
        // however many events or invalidations come: a drag or an animation is drawn at the
        // display's rate, an idle window not at all. Between frames only timers fire.
        // The first frame is the picture the launch built, up before time goes on: what the launch
        // put off with a timer (work the window need not wait for) runs from the next one.
        double now = UIAnimationClock::now();
        bool firstFrame = lastFrameTime_ < 0;
        bool frameDue = firstFrame || now >= lastFrameTime_ + framePeriod_;
        if (frameDue) {
            lastFrameTime_ = now;
            drawFrame(application, now, !firstFrame);
            if (!running_) break;
        } else {
            application.frameLoop().fireTimers(now);
            if (!running_) break;
        }

        // The window goes on the accessibility bus once its first frame is up, off the launch's
        // path: assistive tools read the tree live, so they miss nothing by it.
        if (!accessibilityStarted_) {
            accessibilityStarted_ = true;
            startAccessibility(application);
        }
        // What came over D-Bus (the accessibility bus's questions, the notification service's
        // replies and actions) is dispatched, and what changed is told, before sleeping.
        mainContext_->dispatch();
        if (accessibility_) accessibility_->pump();
        mainContext_->dispatch();
        mainContext_->arm();

        // Sleep until the next timer, or the next frame while something moves or waits to be
        // drawn; with neither, until an event comes.
        double nextFrame = lastFrameTime_ + framePeriod_;
        std::optional<double> wake = application.frameLoop().nextWakeTime();
        if (wake && *wake <= UIAnimationClock::now()) wake = std::max(*wake, nextFrame);
        if (application.needsDisplay() || windowPixelsStale_) wake = wake ? std::min(*wake, nextFrame) : nextFrame;
        SDL_Event event;
        int got;
        if (!wake) {
            got = SDL_WaitEvent(&event);
        } else {
            double milliseconds = std::ceil((*wake - UIAnimationClock::now()) * 1000);
            got = milliseconds <= 0 ? SDL_PollEvent(&event)
                                    : SDL_WaitEventTimeout(&event, static_cast<int>(std::min(milliseconds, 60000.0)));
        }
        while (got && running_) {
            handleEvent(event, application);
            got = running_ ? SDL_PollEvent(&event) : 0;
        }
    }
}

void SDLHost::stop() { running_ = false; }

void SDLHost::setNeedsRedraw()
{
    {
        // The loop looks at the application after every wake-up, so its own thread needs none
        // (waking itself for each invalidation would spin through every animation).
        std::lock_guard lock(headlessMutex_);
        if (headlessPipe_) {
            if (std::this_thread::get_id() != loopThread_) headlessPipe_->wake();
            return;
        }
    }
    // Likewise after every event; other threads need one wake-up in flight at most.
    if (!videoOpen_.load() || displayLost_.load() || std::this_thread::get_id() == loopThread_ ||
        wakePending_.exchange(true))
        return;
    SDL_Event wake{};
    wake.type = wakeEventType_;
    if (SDL_PushEvent(&wake) != 1) wakePending_.store(false);
}

void SDLHost::showMessage(const std::string& title, const std::string& message)
{
    // SDL shows a message box without a window and before SDL_Init; where it cannot (no zenity,
    // no core fonts for its X11 box) the host draws its own; without a display server both fail,
    // and the log line is all there is.
    finishStartingVideo();
    if (displayConfigured() &&
        (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, title.c_str(), message.c_str(), nullptr) == 0 ||
         showOwnMessageBox(title, message)))
        return;
    UIApplicationHost::showMessage(title, message);
}

bool SDLHost::activateRunningInstance(const std::string& address)
{
    if (!HostActivation::activate(address)) return false;
    NSLog(NSLocalizedString("Mirelda is already running: its window was brought to the front"));
    return true;
}

void SDLHost::showWindowInFront()
{
    if (!windowUsable()) return;
    if (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(window_);
    SDL_RaiseWindow(window_);
}

void SDLHost::startVideo()
{
    if (!displayConfigured()) return;
    // The fonts every screen starts with are found and opened on that thread too, into the text
    // engine the main thread draws with, rather than on the way to the first frame.
    TextEngine::beginWarmUp();
    videoStarter_ = std::thread([this] {
        // SDL keeps the screen awake by default, as a game wants; a to-do list should not.
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        // Nor should it ask the compositor to step aside, as a full-screen game may.
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
        // Only the display servers the environment names: when none answers SDL would otherwise try
        // the rest, down to an offscreen window that nobody sees.
        const char* requested = std::getenv("SDL_VIDEODRIVER");
        if (!requested || !*requested) {
            std::string drivers;
            if (const char* x11 = std::getenv("DISPLAY"); x11 && *x11) drivers = "x11";
            if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && *wayland)
                drivers += drivers.empty() ? "wayland" : ",wayland";
            SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
        }
        // Touches arrive as finger events; the mouse events SDL would make of them would double them.
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
        // Closing the window asks the application (SDL_WINDOWEVENT_CLOSE); only signals and a lost
        // display end it as SDL_QUIT, without asking.
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        // Compositions longer than an editing event holds come whole, in the extended event.
        SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            videoFailure_ = std::string("Cannot open a window (") + SDL_GetError() + ")";
            SDL_Quit();
        } else if (!displayDriver()) {
            // A driver that shows nothing (the user's own SDL_VIDEODRIVER aside) is no display either.
            const char* driver = SDL_GetCurrentVideoDriver();
            videoFailure_ = std::string("Cannot open a window (no display server answers; SDL offers only \"") +
                            (driver ? driver : "nothing") + "\")";
            SDL_Quit();
        } else {
            videoInitialized_ = true;
            desktopScale_ = isX11() ? SDLHostX11DesktopScale() : 1.0;
        }
        // Without a window no text is drawn: the warm-up ends with nothing found.
        TextEngine::warmUp(videoInitialized_ ? UIFont::standardFonts() : std::vector<Font>{}, desktopScale_);
    });
}

bool SDLHost::finishStartingVideo()
{
    if (videoStarter_.joinable()) videoStarter_.join();
    return videoInitialized_;
}

bool SDLHost::openWindow(UIApplication& application)
{
    if (!displayConfigured()) {
        NSLog(NSLocalizedString("No display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set): running "
                                "without a window until SIGINT, SIGTERM or SIGHUP"));
        return false;
    }
    if (!finishStartingVideo()) {
        NSLog(NSLocalizedStringWithArgument("%s: running without a window until SIGINT, SIGTERM or SIGHUP", videoFailure_));
        return false;
    }
    wakeEventType_ = SDL_RegisterEvents(1);

    windowUnitsPerPoint_ = desktopScale_;
    // The size the key window asks for (its interface file's), or the one it had last time.
    SDLHostWindowRequest request{defaultWidthPoints, defaultHeightPoints, minimumSizePoints, minimumSizePoints, {}, {}};
    bool maximize = false;
    if (auto key = application.keyWindow()) {
        CGSize size = key->preferredSize();
        if (size.width < 1 || size.height < 1) size = key->frame().size;
        if (size.width >= 1 && size.height >= 1) request.width = size.width, request.height = size.height;
        CGSize minimum = key->minimumSize();
        if (minimum.width >= 1 && minimum.height >= 1)
            request.minimumWidth = minimum.width, request.minimumHeight = minimum.height;
        if (!key->frameAutosaveName().empty()) {
            auto folders = NSSearchPathForDirectoriesInDomains(NSApplicationStateDirectory, NSUserDomainMask, true);
            if (!folders.empty())
                windowStatePath_ = stringByAppendingPathComponent(folders.front(), key->frameAutosaveName() + ".plist");
        }
    }
    if (windowStatePath_) {
        if (auto state = SDLHostReadWindowState(*windowStatePath_)) {
            request.width = state->width;
            request.height = state->height;
            request.x = state->x;
            request.y = state->y;
            maximize = state->maximized;
        }
    }
    // Within what the screens there are leave of themselves (their panels): a window whose screen
    // was unplugged comes back on the first.
    std::vector<SDLHostWindowFrame> areas;
    for (int display = 0, count = SDL_GetNumVideoDisplays(); display < count; ++display) {
        SDL_Rect usable{};
        if (SDL_GetDisplayUsableBounds(display, &usable) == 0 && usable.w > 0 && usable.h > 0)
            areas.push_back({usable.x, usable.y, usable.w, usable.h});
    }
    SDLHostWindowPlacement placement = SDLHostPlaceWindow(
        request, windowUnitsPerPoint_, areas, static_cast<int>(std::lround(titleBarAllowancePoints * windowUnitsPerPoint_)));
    windowUnitsPerPoint_ = placement.unitsPerPoint;
    const SDLHostWindowFrame& frame = placement.frame;
    int x = areas.empty() ? SDL_WINDOWPOS_UNDEFINED : frame.x;
    int y = areas.empty() ? SDL_WINDOWPOS_UNDEFINED : frame.y;
    windowTitle_ = kDefaultWindowTitle;
    window_ = SDL_CreateWindow(kDefaultWindowTitle, x, y, frame.width, frame.height,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (maximize ? SDL_WINDOW_MAXIMIZED : 0));
    if (window_) SDL_SetWindowMinimumSize(window_, placement.minimumWidth, placement.minimumHeight);
    normalFrame_ = frame;
    if (!window_ || !openPresentation()) {
        NSLog(NSLocalizedStringWithArgument("Cannot open a window (%s): running without a window until SIGINT, SIGTERM or SIGHUP",
                                            SDL_GetError()));
        closeWindow();
        return false;
    }
    // Frames at the display's refresh rate where it tells one (a 120 Hz panel gets 120 frames).
    SDL_DisplayMode mode{};
    int display = SDL_GetWindowDisplayIndex(window_);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate >= 30 && mode.refresh_rate <= 360)
        framePeriod_ = 1.0 / mode.refresh_rate;
    // SDL starts with text input on: off until a view that takes text has the focus, so that
    // keys elsewhere are plain keys and no input method pops up over a list.
    SDL_StopTextInput();
    applyTextInput();
    loopThread_ = std::this_thread::get_id();
    videoOpen_.store(true);  // publishes loopThread_ to setNeedsRedraw
    return true;
}

void SDLHost::noteWindowFrame()
{
    // Only the window as the person sized it: not maximised, full screen or minimised.
    if (!windowUsable() ||
        (SDL_GetWindowFlags(window_) & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MINIMIZED)))
        return;
    SDLHostWindowFrame frame;
    SDL_GetWindowPosition(window_, &frame.x, &frame.y);
    SDL_GetWindowSize(window_, &frame.width, &frame.height);
    if (frame.width > 0 && frame.height > 0) normalFrame_ = frame;
}

void SDLHost::saveWindowState()
{
    if (!windowStatePath_ || !windowUsable()) return;
    noteWindowFrame();
    SDLHostWindowState state;
    state.x = normalFrame_.x;
    state.y = normalFrame_.y;
    state.width = normalFrame_.width / windowUnitsPerPoint_;
    state.height = normalFrame_.height / windowUnitsPerPoint_;
    state.maximized = (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) != 0;
    if (!SDLHostWriteWindowState(*windowStatePath_, state))
        NSLog(NSLocalizedStringWithArguments("Cannot remember the window's size and place in %1$s: %2$s",
                                             {*windowStatePath_, std::strerror(errno)}));
}

void SDLHost::closeWindow()
{
    videoOpen_.store(false);
    if (mousePressed_) SDL_CaptureMouse(SDL_FALSE);
    mousePressed_ = false;
    closePresentation();
    if (window_) SDL_DestroyWindow(window_);
    finishStartingVideo();
    bool wasOpen = window_ || wakeEventType_ || videoInitialized_;
    videoInitialized_ = false;
    window_ = nullptr;
    canvas_.reset();
    if (wasOpen) SDL_Quit();
    wakeEventType_ = 0;
}

void SDLHost::updateSizes(UIApplication& application, bool windowSurfaceDropped)
{
    int windowWidth = 0, windowHeight = 0, outputWidth = 0, outputHeight = 0;
    SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
    presentationPixelSize(outputWidth, outputHeight);
    if (outputWidth <= 0 || outputHeight <= 0) {
        outputWidth = windowWidth;
        outputHeight = windowHeight;
    }
    windowWidth_ = std::max(windowWidth, 1);
    windowHeight_ = std::max(windowHeight, 1);
    CGSize points = CGSizeMake(static_cast<CGFloat>(windowWidth_ / windowUnitsPerPoint_),
                               static_cast<CGFloat>(windowHeight_ / windowUnitsPerPoint_));
    // Draw at the output's size in pixels: on a HiDPI Wayland output it is larger than the window.
    double scale = std::max(outputWidth, 1) / static_cast<double>(points.width);

    bool sizeChanged = !canvas_ || points.width != points_.width || points.height != points_.height ||
                       scale != canvas_->scale();
    // A canvas drawn into the window surface follows it to the new one even at the same size.
    if (!sizeChanged && !(windowSurfaceDropped && !canvas_->ownsPixels())) return;
    points_ = points;
    UIScreen::mainScreen().setScale(scale);
    UIScreen::mainScreen().setBounds(CGRectMake(0, 0, points.width, points.height));
    sizeCanvas(points, scale);
    if (sizeChanged) application.setWindowSize(points);
}

void SDLHost::drawFrame(UIApplication& application, double now, bool timeGoesOn)
{
    if (!canvas_) {
        if (timeGoesOn) application.frameLoop().tick(now);
        return;
    }
    double start = monotonicSeconds();
    // The frame says what it redrew (layout during it can dirty more than was dirty before);
    // only that rectangle goes up to the window, and nothing when nothing changed.
    CGRect drawn = timeGoesOn ? application.frameLoop().runFrame(now, *canvas_) : application.frameLoop().draw(*canvas_);
    double rendered = monotonicSeconds();
    if (!running_ || (CGRectIsEmpty(drawn) && !windowPixelsStale_)) return;

    int width = canvas_->pixelWidth(), height = canvas_->pixelHeight();
    double scale = canvas_->scale();
    int left = std::clamp(static_cast<int>(std::floor(CGRectGetMinX(drawn) * scale)), 0, width);
    int top = std::clamp(static_cast<int>(std::floor(CGRectGetMinY(drawn) * scale)), 0, height);
    int right = std::clamp(static_cast<int>(std::ceil(CGRectGetMaxX(drawn) * scale)), left, width);
    int bottom = std::clamp(static_cast<int>(std::ceil(CGRectGetMaxY(drawn) * scale)), top, height);
    if (CGRectIsEmpty(drawn)) right = left, bottom = top;
    presentCanvas(left, top, right - left, bottom - top);
    double presented = monotonicSeconds();
    if (frames_ == 0) {
        firstFramePresentedAt_ = presented;
        firstFrameRenderSeconds_ = rendered - start;
        firstFramePresentSeconds_ = presented - rendered;
    }
    ++frames_;
    renderSeconds_ += rendered - start;
    presentSeconds_ += presented - rendered;
    slowestFrameSeconds_ = std::max(slowestFrameSeconds_, presented - start);
}

void SDLHost::setWindowTitle(const std::optional<std::string>& screenTitle)
{
    std::string title = screenTitle.value_or(kDefaultWindowTitle);
    if (title == windowTitle_ || !window_) return;
    windowTitle_ = title;
    SDL_SetWindowTitle(window_, title.c_str());
}

int SDLHost::runWithoutDisplay(UIApplication& application)
{
    SDLHostSignalPipe& signals = *signals_;
    if (!signals.isOpen()) {
        NSLog("Cannot wait for signals: ending the run");
        application.terminate();
        return 0;
    }
    {
        std::lock_guard lock(headlessMutex_);
        loopThread_ = std::this_thread::get_id();
        headlessPipe_ = &signals;
    }
    std::atomic<bool> pressureReported{false};
    HostMemoryPressureMonitor pressure([&] {
        pressureReported.store(true);
        signals.wake();
    });

    // The notification service's actions still come (Mark Completed needs no window).
    HostMainContext mainContext([&signals] { signals.wake(); });
    running_ = !application.isTerminating();
    while (running_) {
        application.frameLoop().tick(UIAnimationClock::now());
        if (!running_) break;
        mainContext.dispatch();
        mainContext.arm();
        std::optional<double> wake = application.frameLoop().nextWakeTime();
        int timeout = -1;
        if (wake) {
            // Nothing is drawn, so animations need only their completions: a coarse step will do.
            double next = std::max(*wake, UIAnimationClock::now() + defaultFramePeriod);
            timeout = static_cast<int>(std::ceil((next - UIAnimationClock::now()) * 1000));
        }
        std::vector<int> received;
        SDLHostSignalPipe::Result result = signals.wait(timeout, &received);
        if (pressureReported.exchange(false)) {
            NSLog("Received a memory warning (memory pressure)");
            application.sendMemoryWarning();
        }
        if (result != SDLHostSignalPipe::Result::Signal) continue;
        if (std::find(received.begin(), received.end(), SIGUSR1) != received.end()) {
            NSLog("Received a memory warning (SIGUSR1)");
            application.sendMemoryWarning();
        }
        if (std::any_of(received.begin(), received.end(), isEndingSignal)) application.terminate();
    }
    std::lock_guard lock(headlessMutex_);
    headlessPipe_ = nullptr;
    return 0;
}

// ---- text input and the clipboards ------------------------------------------------------------

void SDLHost::startTextInput(CGRect caretRect)
{
    textInputWanted_ = true;
    textInputRect_ = caretRect;
    applyTextInput();
}

void SDLHost::stopTextInput()
{
    textInputWanted_ = false;
    composing_ = false;
    applyTextInput();
}

void SDLHost::updateTextInputRect(CGRect caretRect)
{
    textInputRect_ = caretRect;
    applyTextInput();
}

void SDLHost::applyTextInput()
{
    if (!windowUsable()) return;
    if (!textInputWanted_) {
        if (SDL_IsTextInputActive()) SDL_StopTextInput();
        return;
    }
    // Window units: pixels on X11, points where SDL reports points.
    double u = windowUnitsPerPoint_;
    SDL_Rect rect{static_cast<int>(std::floor(textInputRect_.origin.x * u)), static_cast<int>(std::floor(textInputRect_.origin.y * u)),
                  std::max(1, static_cast<int>(std::ceil(textInputRect_.size.width * u))),
                  std::max(1, static_cast<int>(std::ceil(textInputRect_.size.height * u)))};
    SDL_SetTextInputRect(&rect);
    if (!SDL_IsTextInputActive()) SDL_StartTextInput();
}

namespace {
// SDL's clipboard strings: owned by the caller, empty when there is nothing.
std::optional<std::string> takeSDLString(char* text)
{
    std::optional<std::string> result;
    if (text && *text) result = std::string(text);
    SDL_free(text);
    return result;
}
}  // namespace

std::optional<std::string> SDLHost::clipboardText()
{
    if (!windowUsable()) return ownClipboard_;
    return takeSDLString(SDL_GetClipboardText());
}

void SDLHost::setClipboardText(const std::string& utf8)
{
    if (!windowUsable() || SDL_SetClipboardText(utf8.c_str()) != 0) ownClipboard_ = utf8;
}

std::optional<std::string> SDLHost::primarySelectionText()
{
    if (!windowUsable()) return ownPrimarySelection_;
    return takeSDLString(SDL_GetPrimarySelectionText());
}

void SDLHost::setPrimarySelectionText(const std::string& utf8)
{
    if (!windowUsable() || SDL_SetPrimarySelectionText(utf8.c_str()) != 0) ownPrimarySelection_ = utf8;
}

void SDLHost::logFrameStatistics() const
{
    if (!collectStatistics_ || frames_ == 0) return;
    NSLogFormat("Frames: %llu, render %.3f ms, upload and present %.3f ms on average; slowest %.3f ms",
                static_cast<unsigned long long>(frames_), renderSeconds_ / static_cast<double>(frames_) * 1000,
                presentSeconds_ / static_cast<double>(frames_) * 1000, slowestFrameSeconds_ * 1000);
    NSLogFormat("First frame presented %.1f ms after the host was made (at %.6f s of the monotonic clock); the accessibility bridge took %.1f ms to start",
                (firstFramePresentedAt_ - createdAt_) * 1000, firstFramePresentedAt_, accessibilityStartSeconds_ * 1000);
    NSLogFormat("The first frame: render %.3f ms, upload and present %.3f ms", firstFrameRenderSeconds_ * 1000,
                firstFramePresentSeconds_ * 1000);
    const char* presenter = !usesWindowSurface_ ? (wayland_ ? "shared-memory buffers" : "a renderer's texture")
                            : canvas_ && !canvas_->ownsPixels() ? "the window surface, drawn into"
                                                                : "the window surface, copied into";
    NSLogFormat("Presented through %s", presenter);
}

std::unique_ptr<UIApplicationHost> UIApplicationCreateDefaultHost(int, char**) { return std::make_unique<SDLHost>(); }
