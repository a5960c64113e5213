#pragma once
// Real windows under a private X server: Xvfb on a display number it picks itself (so that test
// programs running side by side never share one), programs started on it, their windows found,
// clicked and closed, and screenshots taken with ImageMagick's import.

#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace mirelda::test {

bool xvfbAvailable();
bool xclipAvailable();

// A program started with fork/exec; killed (SIGKILL) and reaped at scope end if still running.
class ChildProcess {
public:
    struct Options {
        // Environment changes on top of this process's own: a value sets, none removes.
        std::map<std::string, std::optional<std::string>> environment;
        // Standard output and error go here (appended); /dev/null when empty.
        std::string logPath;
        // Signals the child starts with ignored, as nohup or a shell's background job would.
        std::vector<int> ignoredSignals;
    };
    ChildProcess(const std::vector<std::string>& argv, const Options& options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool isRunning();
    // The raw wait status once the process ended within the timeout; none while it still runs.
    std::optional<int> waitForExit(double timeoutSeconds);
    void signal(int number);
    // utime + stime from /proc/<pid>/stat, in seconds.
    double cpuSeconds() const;

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Runs a command to its end and returns its exit code and standard output.
struct CommandResult {
    int exitCode = -1;
    std::string output;
};
CommandResult runCommand(const std::vector<std::string>& argv,
                         const std::map<std::string, std::optional<std::string>>& environment = {});

struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;  // 3 bytes a pixel, rows top to bottom
    struct Pixel {
        int r, g, b;
    };
    Pixel at(int x, int y) const;
    bool valid() const { return width > 0 && height > 0; }
};

struct WindowGeometry {
    int x = 0, y = 0, width = 0, height = 0;
};

// The pixels of an area of a screenshot (clipped to it), to see whether it changed.
std::vector<unsigned char> pixelsIn(const Screenshot& shot, const WindowGeometry& area);

class XvfbServer {
public:
    // A screen of width x height pixels, `depth` bits a pixel.
    XvfbServer(int width = 1600, int height = 1400, int depth = 24);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool isRunning() const { return display_.has_value(); }
    // Kills the server at once (SIGKILL), as a crash or the end of a session would take it away
    // from its clients, and waits until it has gone.
    void kill();
    // ":N"
    std::string display() const { return display_ ? ":" + std::to_string(*display_) : std::string(); }
    // DISPLAY set to this server, no Wayland, no desktop scale: the environment for programs on it.
    std::map<std::string, std::optional<std::string>> environment() const;

    // The id of the visible window of the window class (SDL's: the program's file name), waited
    // for up to the timeout.
    std::optional<unsigned long> waitForWindowOfClass(const std::string& windowClass, double timeoutSeconds);
    // The first visible window that one of the xdotool searches finds ({"--class", "^x$"},
    // {"--name", "^Title$"}...), waited for up to the timeout.
    std::optional<unsigned long> waitForWindowMatching(const std::vector<std::vector<std::string>>& searches,
                                                       double timeoutSeconds);
    // The window's title, as the window manager reads it; none when it has gone.
    std::optional<std::string> windowTitle(unsigned long window);
    std::optional<WindowGeometry> geometry(unsigned long window);
    // The smallest size the window asks a window manager to allow (its WM_NORMAL_HINTS), as
    // width and height; none when it names none.
    std::optional<std::pair<int, int>> minimumSize(unsigned long window);
    // A property of the window as xprop prints it ("NAME(TYPE) = ..."); empty when it has none.
    std::string windowProperty(unsigned long window, const std::string& name);
    Screenshot screenshot();
    // Keeps a screenshot as PNG (for a failure's report); returns the path.
    std::string savePNG(const std::string& name);
    // Presses and releases the left button at a root-window position.
    bool click(int x, int y);
    // Presses at the first point, moves through the others, releases at the last.
    bool drag(const std::vector<std::pair<int, int>>& path);
    bool resize(unsigned long window, int width, int height);
    // Any other xdotool command on this display (key, click 4 for the wheel...).
    bool xdotool(const std::vector<std::string>& arguments);
    // Types UTF-8 text through the keyboard, a key at a time. Characters the keymap lacks are
    // given keys of their own first: xdotool would otherwise map each on a spare key for a moment
    // and map it back, and a client that reads the keymap after that (one busy when the key came)
    // sees no character at all.
    bool type(const std::string& text, int delayMilliseconds = 30);
    // Gives the window the keyboard focus and waits until the server says it has it. Without a
    // window manager nothing else does: keys would go to whatever is under the pointer.
    bool focus(unsigned long window);
    // Asks the window to close as a window manager would: WM_DELETE_WINDOW.
    bool requestClose(unsigned long window);
    // What another program would paste from a selection ("clipboard" or "primary"), read with
    // xclip; none when nobody owns it (or xclip is not installed).
    std::optional<std::string> selectionText(const std::string& selection);
    // Gives the keyboard focus to the root window, as clicking another program's window would
    // take it from ours.
    bool focusRootWindow();
    // Sets a string resource in the root window's RESOURCE_MANAGER (as xrdb does).
    bool setResources(const std::string& resources);

private:
    std::optional<int> display_;
    pid_t pid_ = -1;
};

// Waits (polling screenshots) until the predicate holds; returns the last screenshot either way.
template <typename Predicate>
Screenshot waitForScreen(XvfbServer& server, double timeoutSeconds, Predicate predicate);

// Waits until the predicate holds on a picture of the area that has stayed the same for half a
// second: an animation (a push's slide, a fade, a scroll's glide) has ended, so the window takes
// input again and shows its final state. Returns the last screenshot either way.
template <typename Predicate>
Screenshot waitForStillScreen(XvfbServer& server, const WindowGeometry& area, double timeoutSeconds, Predicate predicate);

}  // namespace mirelda::test

#include <chrono>
#include <thread>

template <typename Predicate>
mirelda::test::Screenshot mirelda::test::waitForScreen(XvfbServer& server, double timeoutSeconds, Predicate predicate)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    Screenshot shot;
    for (;;) {
        shot = server.screenshot();
        if (shot.valid() && predicate(shot)) return shot;
        if (std::chrono::steady_clock::now() >= deadline) return shot;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

template <typename Predicate>
mirelda::test::Screenshot mirelda::test::waitForStillScreen(XvfbServer& server, const WindowGeometry& area,
                                                            double timeoutSeconds, Predicate predicate)
{
    using Clock = std::chrono::steady_clock;
    constexpr auto stillFor = std::chrono::milliseconds(500);
    auto deadline = Clock::now() + std::chrono::duration<double>(timeoutSeconds);
    Screenshot shot;
    std::vector<unsigned char> seen;
    Clock::time_point seenAfter{};  // the picture has been `seen` since at least this moment
    for (;;) {
        auto taking = Clock::now();
        shot = server.screenshot();
        if (shot.valid()) {
            auto pixels = pixelsIn(shot, area);
            if (pixels != seen) {
                seen = std::move(pixels);
                seenAfter = Clock::now();
            } else if (taking - seenAfter >= stillFor && predicate(shot)) {
                return shot;
            }
        }
        if (Clock::now() >= deadline) return shot;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}
