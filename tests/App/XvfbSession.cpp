#include "XvfbSession.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this, so it is not left to a header.
extern char** environ;

namespace mirelda::test {
namespace {
// ImageMagick's own tools: /usr/local/bin may hold a stand-in convert that shadows them.
constexpr const char* importTool = "/usr/bin/import";
constexpr const char* convertTool = "/usr/bin/convert";
constexpr const char* xvfbTool = "/usr/bin/Xvfb";

// Copies the parent's variables except those named in changes, then appends the changes that hold
// a value. A name with no value is thus removed, and a changed one appears once rather than beside
// its old entry.
std::vector<std::string> mergedEnvironment(const std::map<std::string, std::optional<std::string>>& changes)
{
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        std::string name = text.substr(0, text.find('='));
        if (!changes.count(name)) result.push_back(text);
    }
    for (const auto& [name, value] : changes)
        if (value) result.push_back(name + "=" + *value);
    return result;
}

// Builds the null-terminated array execve expects. The pointers lead into the strings themselves,
// so the vector must outlive the result and not be modified meanwhile.
std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> result;
    for (auto& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// The program started with stdin from /dev/null, stdout to outFd (or the log), stderr to the log,
// no signal blocked and SIGINT, SIGTERM and SIGHUP at their defaults. posix_spawn where it can do
// all of that: a fork of a test or bench process holding tens of megabytes copies their page
// tables first (milliseconds on a virtual machine), which a launch being timed would count as its
// own. Signals to ignore and a descriptor to keep need the child's own code: fork + execve.
pid_t spawn(std::vector<std::string> argv, const std::map<std::string, std::optional<std::string>>& environment,
            int outFd, const std::string& logPath, const std::vector<int>& ignoredSignals, int keepFd = -1)
{
    auto env = mergedEnvironment(environment);
    auto argvPointers = pointers(argv);
    auto envPointers = pointers(env);
    if (ignoredSignals.empty() && keepFd < 0) {
        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        ::posix_spawn_file_actions_addopen(&actions, 2, logPath.empty() ? "/dev/null" : logPath.c_str(),
                                           O_WRONLY | O_CREAT | O_APPEND, 0644);
        ::posix_spawn_file_actions_adddup2(&actions, outFd >= 0 ? outFd : 2, 1);
        ::posix_spawnattr_init(&attributes);
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, s);
        ::posix_spawnattr_setsigmask(&attributes, &none);
        ::posix_spawnattr_setsigdefault(&attributes, &defaults);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        pid_t pid = -1;
        int failed = ::posix_spawn(&pid, argvPointers[0], &actions, &attributes, argvPointers.data(), envPointers.data());
        ::posix_spawnattr_destroy(&attributes);
        ::posix_spawn_file_actions_destroy(&actions);
        if (!failed) return pid;
        // Otherwise as below, which says as before what went wrong (an unopenable log, no program).
    }
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    int log = ::open(logPath.empty() ? "/dev/null" : logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (log >= 0) {
        ::dup2(outFd >= 0 ? outFd : log, 1);
        ::dup2(log, 2);
    }
    int devNull = ::open("/dev/null", O_RDONLY);
    if (devNull >= 0) ::dup2(devNull, 0);
    if (keepFd >= 0) ::fcntl(keepFd, F_SETFD, 0);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
    for (int s : ignoredSignals) ::signal(s, SIG_IGN);
    ::execve(argvPointers[0], argvPointers.data(), envPointers.data());
    ::_exit(127);
}

// Polls for the child's end and returns the raw wait status, to be read with WIFEXITED and its
// relatives. The child is checked before the clock, so a timeout of 0 still makes one check
// without sleeping. None means the time ran out or waitpid failed. A returned status has reaped
// the child, so the same pid must not be waited for again.
std::optional<int> waitFor(pid_t pid, double timeoutSeconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        int status = 0;
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return status;
        if (done < 0 && errno != EINTR) return std::nullopt;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The few Xlib calls the tests need, opened at run time like the host does (no link to libX11).
struct Xlib {
    // Entries stay null when the library or a symbol is missing; ok() must hold before any is
    // called. The casts from dlsym check nothing, so each signature here has to match Xlib's own.
    void* library = nullptr;
    Display* (*openDisplay)(const char*) = nullptr;
    Atom (*internAtom)(Display*, const char*, Bool) = nullptr;
    Status (*sendEvent)(Display*, Window, Bool, long, XEvent*) = nullptr;
    int (*flush)(Display*) = nullptr;
    int (*closeDisplay)(Display*) = nullptr;
    Window (*defaultRootWindow)(Display*) = nullptr;
    int (*changeProperty)(Display*, Window, Atom, Atom, int, int, const unsigned char*, int) = nullptr;
    int (*displayKeycodes)(Display*, int*, int*) = nullptr;
    KeySym* (*getKeyboardMapping)(Display*, KeyCode, int, int*) = nullptr;
    int (*changeKeyboardMapping)(Display*, int, int, KeySym*, int) = nullptr;
    KeyCode (*keysymToKeycode)(Display*, KeySym) = nullptr;
    int (*sync)(Display*, Bool) = nullptr;
    int (*free)(void*) = nullptr;

    Xlib()
    {
        library = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (!library) return;
        openDisplay = reinterpret_cast<decltype(openDisplay)>(::dlsym(library, "XOpenDisplay"));
        internAtom = reinterpret_cast<decltype(internAtom)>(::dlsym(library, "XInternAtom"));
        sendEvent = reinterpret_cast<decltype(sendEvent)>(::dlsym(library, "XSendEvent"));
        flush = reinterpret_cast<decltype(flush)>(::dlsym(library, "XFlush"));
        closeDisplay = reinterpret_cast<decltype(closeDisplay)>(::dlsym(library, "XCloseDisplay"));
        defaultRootWindow = reinterpret_cast<decltype(defaultRootWindow)>(::dlsym(library, "XDefaultRootWindow"));
        changeProperty = reinterpret_cast<decltype(changeProperty)>(::dlsym(library, "XChangeProperty"));
        displayKeycodes = reinterpret_cast<decltype(displayKeycodes)>(::dlsym(library, "XDisplayKeycodes"));
        getKeyboardMapping = reinterpret_cast<decltype(getKeyboardMapping)>(::dlsym(library, "XGetKeyboardMapping"));
        changeKeyboardMapping = reinterpret_cast<decltype(changeKeyboardMapping)>(::dlsym(library, "XChangeKeyboardMapping"));
        keysymToKeycode = reinterpret_cast<decltype(keysymToKeycode)>(::dlsym(library, "XKeysymToKeycode"));
        sync = reinterpret_cast<decltype(sync)>(::dlsym(library, "XSync"));
        free = reinterpret_cast<decltype(free)>(::dlsym(library, "XFree"));
    }
    // Unloads the code behind the pointers, so a connection opened through them has to be closed
    // before this object goes out of scope.
    ~Xlib()
    {
        if (library) ::dlclose(library);
    }
    bool ok() const
    {
        return openDisplay && internAtom && sendEvent && flush && closeDisplay && defaultRootWindow && changeProperty &&
               displayKeycodes && getKeyboardMapping && changeKeyboardMapping && keysymToKeycode && sync && free;
    }
};

// Reads a binary PPM with one byte a channel. A wrong header, a size that is not positive or too
// few pixel bytes gives none.
std::optional<Screenshot> readPPM(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    in >> magic >> width >> height >> maximum;
    if (!in || magic != "P6" || width <= 0 || height <= 0 || maximum != 255) return std::nullopt;
    // Exactly one whitespace byte separates the header from the pixels. Skipping more would
    // swallow pixel bytes that happen to look like blanks.
    in.get();
    Screenshot shot;
    shot.width = width;
    shot.height = height;
    // Widened before multiplying, so that the product is not computed in int.
    shot.rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    in.read(reinterpret_cast<char*>(shot.rgb.data()), static_cast<std::streamsize>(shot.rgb.size()));
    if (!in) return std::nullopt;
    return shot;
}

// The keysyms of UTF-8 text's characters outside ASCII: Latin-1's own, Unicode's (0x1000000 +
// the code point) for the rest. Malformed bytes are skipped.
std::vector<KeySym> nonASCIIKeysyms(const std::string& text)
{
    std::vector<KeySym> keysyms;
    for (size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the sequence's length; 0 marks a byte that cannot start
        // one, such as a stray continuation byte.
        int length = byte < 0x80 ? 1 : (byte >> 5) == 6 ? 2 : (byte >> 4) == 14 ? 3 : (byte >> 3) == 30 ? 4 : 0;
        // Also catches a sequence cut off by the end of the text. Moving on by one byte lets the
        // next valid character still be found.
        if (length == 0 || i + static_cast<size_t>(length) > text.size()) {
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload, and each further byte adds six bits. For C3 B6:
        // 0xC3 & 0x1f is 3, then (3 << 6) | 0x36 is 0xF6, below 0x100 and so its own keysym. E2 82
        // AC gives 0x20AC, hence keysym 0x10020AC.
        unsigned long point = length == 1 ? byte : byte & (0x7f >> length);
        for (int k = 1; k < length; ++k) point = (point << 6) | (static_cast<unsigned char>(text[i + static_cast<size_t>(k)]) & 0x3f);
        i += static_cast<size_t>(length);
        if (point < 0x80) continue;
        keysyms.push_back(point < 0x100 ? point : 0x1000000 + point);
    }
    return keysyms;
}
}  // namespace

bool xvfbAvailable() { return ::access(xvfbTool, X_OK) == 0; }

// Outside the picture each channel is -1, which no real pixel has, so a probe off the edge needs
// no check by the caller. Inside, rows follow one another without padding: in a shot 1600 wide,
// (2, 36) starts at byte (36 * 1600 + 2) * 3 = 172806.
Screenshot::Pixel Screenshot::at(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height) return {-1, -1, -1};
    size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

std::vector<unsigned char> pixelsIn(const Screenshot& shot, const WindowGeometry& area)
{
    std::vector<unsigned char> pixels;
    // Clips the area to the picture. An x of -10 with width 320 leaves columns 0 to 309, or 930
    // bytes a row.
    int left = std::max(area.x, 0), right = std::min(area.x + area.width, shot.width);
    int top = std::max(area.y, 0), bottom = std::min(area.y + area.height, shot.height);
    // An area beside the picture would give a negative row length, and so a reversed iterator
    // range. One above or below it needs no check, as the loop then does not run.
    if (left >= right) return pixels;
    for (int y = top; y < bottom; ++y) {
        auto row = shot.rgb.begin() + (static_cast<std::ptrdiff_t>(y) * shot.width + left) * 3;
        pixels.insert(pixels.end(), row, row + (right - left) * 3);
    }
    return pixels;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const Options& options)
{
    // With no output descriptor given, both standard output and error go to the log.
    pid_ = spawn(argv, options.environment, -1, options.logPath, options.ignoredSignals);
}

ChildProcess::~ChildProcess()
{
    // A stored status means the child has been reaped and its pid may belong to another process by
    // now, so nothing is signalled then. Otherwise the wait after the kill keeps a zombie from
    // staying behind.
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        waitFor(pid_, 10);
    }
}

bool ChildProcess::isRunning() { return !waitForExit(0).has_value(); }

// The status is kept because the system hands it out once: later calls, and isRunning() with its
// timeout of 0, answer from status_.
std::optional<int> ChildProcess::waitForExit(double timeoutSeconds)
{
    if (!status_ && pid_ > 0) status_ = waitFor(pid_, timeoutSeconds);
    return status_;
}

// Does nothing once the exit has been collected, for the pid could have been reused.
void ChildProcess::signal(int number)
{
    if (pid_ > 0 && !status_) ::kill(pid_, number);
}

// Reads the kernel's count for the process itself, in clock ticks. Returns -1 when the stat file
// cannot be read, as after the process was reaped. With 100 ticks a second, utime 150 and stime 50
// make 2.0 seconds.
double ChildProcess::cpuSeconds() const
{
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields after the command name (which may hold spaces) start after the last ')'.
    auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // The first field after the name is the third of the line, the state, so counting starts at 3
    // to match the numbering in proc's manual, where utime is 14 and stime 15.
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) utime = std::stoull(field);
        if (index == 15) {
            stime = std::stoull(field);
            break;
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Standard error is discarded, as no log path is given. exitCode stays -1 when the pipe cannot be
// made, the command dies by a signal or it has to be killed, so comparing with 0 covers those too.
CommandResult runCommand(const std::vector<std::string>& argv,
                         const std::map<std::string, std::optional<std::string>>& environment)
{
    int fds[2];
    // Close-on-exec keeps the pipe's original descriptors out of the program; the copy dup2 makes
    // as its standard output does not carry the flag. With the parent's write end closed below,
    // the read loop can see the end of the output.
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    pid_t pid = spawn(argv, environment, fds[1], "", {});
    ::close(fds[1]);
    CommandResult result;
    char buffer[4096];
    // Output is drained before waiting for the exit: a command that writes more than the pipe
    // holds would otherwise block and never end. An interrupted read is simply tried again.
    for (;;) {
        ssize_t count = ::read(fds[0], buffer, sizeof buffer);
        if (count > 0) result.output.append(buffer, static_cast<size_t>(count));
        else if (count == 0 || errno != EINTR) break;
    }
    ::close(fds[0]);
    // The 30 seconds count from the end of the output, not from the start of the command.
    auto status = waitFor(pid, 30);
    if (!status) {
        ::kill(pid, SIGKILL);
        waitFor(pid, 5);
    } else if (WIFEXITED(*status)) {
        result.exitCode = WEXITSTATUS(*status);
    }
    return result;
}

XvfbServer::XvfbServer(int width, int height, int depth)
{
    if (!xvfbAvailable()) return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    pid_ = spawn({xvfbTool, "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, {},
                 -1, "", {}, fds[1]);
    ::close(fds[1]);
    // Xvfb writes the number it chose once it is ready for clients. -noreset keeps root-window
    // properties (the resources a test sets) when the last client disconnects.
    std::string number;
    pollfd entry{fds[0], POLLIN, 0};
    while (::poll(&entry, 1, 10000) > 0) {
        char c;
        if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
        number += c;
    }
    ::close(fds[0]);
    if (!number.empty()) display_ = std::atoi(number.c_str());
}

XvfbServer::~XvfbServer()
{
    // No server was started, or kill() has already collected it. One that started without
    // reporting a number still has its pid here and is ended too.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // SIGTERM lets Xvfb remove its lock file and socket; SIGKILL follows if it has not gone in ten
    // seconds.
    if (!waitFor(pid_, 10)) {
        ::kill(pid_, SIGKILL);
        waitFor(pid_, 5);
    }
}

void XvfbServer::kill()
{
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    waitFor(pid_, 10);
    // Forgotten so that the destructor does not signal a pid that may have been reused.
    pid_ = -1;
}

// Entries without a value are removed by mergedEnvironment(). Left in place, they could lead a
// program to the developer's own Wayland session, force another SDL driver or change the scale
// under test.
std::map<std::string, std::optional<std::string>> XvfbServer::environment() const
{
    return {{"DISPLAY", display()},  {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", std::nullopt},
            {"GDK_SCALE", std::nullopt}, {"XAUTHORITY", std::nullopt}};
}

std::optional<unsigned long> XvfbServer::waitForWindowMatching(const std::vector<std::vector<std::string>>& searches,
                                                               double timeoutSeconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        for (const auto& search : searches) {
            std::vector<std::string> command{"/usr/bin/xdotool", "search", "--onlyvisible"};
            command.insert(command.end(), search.begin(), search.end());
            auto found = runCommand(command, environment());
            if (found.exitCode == 0) {
                unsigned long id = std::strtoul(found.output.c_str(), nullptr, 10);
                if (id) return id;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

std::optional<unsigned long> XvfbServer::waitForWindowOfClass(const std::string& windowClass, double timeoutSeconds)
{
    return waitForWindowMatching({{"--class", "^" + windowClass + "$"}}, timeoutSeconds);
}

std::optional<std::string> XvfbServer::windowTitle(unsigned long window)
{
    auto name = runCommand({"/usr/bin/xdotool", "getwindowname", std::to_string(window)}, environment());
    if (name.exitCode != 0) return std::nullopt;
    std::string title = name.output;
    while (!title.empty() && (title.back() == '\n' || title.back() == '\r')) title.pop_back();
    return title;
}

std::optional<WindowGeometry> XvfbServer::geometry(unsigned long window)
{
    auto shell = runCommand({"/usr/bin/xdotool", "getwindowgeometry", "--shell", std::to_string(window)}, environment());
    if (shell.exitCode != 0) return std::nullopt;
    WindowGeometry geometry;
    std::istringstream lines(shell.output);
    std::string line;
    // The output has lines such as WIDTH=320, and keys not asked for are passed over. The position
    // is in root-window pixels, which click() and the screenshots use as well.
    while (std::getline(lines, line)) {
        auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string key = line.substr(0, equals);
        int value = std::atoi(line.c_str() + equals + 1);
        if (key == "X") geometry.x = value;
        else if (key == "Y") geometry.y = value;
        else if (key == "WIDTH") geometry.width = value;
        else if (key == "HEIGHT") geometry.height = value;
    }
    return geometry;
}

std::optional<std::pair<int, int>> XvfbServer::minimumSize(unsigned long window)
{
    auto hints = runCommand({"/usr/bin/xprop", "-id", std::to_string(window), "WM_NORMAL_HINTS"}, environment());
    if (hints.exitCode != 0) return std::nullopt;
    // "\t\tprogram specified minimum size: 360 by 360"
    const std::string label = "minimum size: ";
    auto at = hints.output.find(label);
    if (at == std::string::npos) return std::nullopt;
    int width = 0, height = 0;
    if (std::sscanf(hints.output.c_str() + at + label.size(), "%d by %d", &width, &height) != 2) return std::nullopt;
    return std::make_pair(width, height);
}

std::string XvfbServer::windowProperty(unsigned long window, const std::string& name)
{
    auto property = runCommand({"/usr/bin/xprop", "-id", std::to_string(window), name}, environment());
    return property.exitCode == 0 && property.output.find("not found") == std::string::npos ? property.output : "";
}

// Takes the whole root window. A failure gives an empty shot whose valid() is false, which the
// polling helpers treat as a reason to try again.
Screenshot XvfbServer::screenshot()
{
    char pattern[] = "/tmp/mirelda-shot-XXXXXX";
    int fd = ::mkstemp(pattern);
    if (fd < 0) return {};
    ::close(fd);
    std::string path = pattern;
    // The ppm: prefix sets the format, which the temporary name does not show. Eight bits a
    // channel is what readPPM() accepts.
    auto result = runCommand({importTool, "-display", display(), "-window", "root", "-depth", "8", "ppm:" + path}, environment());
    std::optional<Screenshot> shot;
    if (result.exitCode == 0) shot = readPPM(path);
    ::unlink(path.c_str());
    return shot ? *shot : Screenshot{};
}

// The path is returned whether or not the picture was written, and a later shot with the same name
// replaces it.
std::string XvfbServer::savePNG(const std::string& name)
{
    std::string path = std::string(MIRELDA_BINARY_DIR) + "/xvfb-" + name + ".png";
    runCommand({importTool, "-display", display(), "-window", "root", path}, environment());
    return path;
}

// --sync holds the press back until the pointer has moved. True means that xdotool succeeded, not
// that the program has reacted; callers poll the screen for that.
bool XvfbServer::click(int x, int y)
{
    return runCommand({"/usr/bin/xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"},
                      environment())
               .exitCode == 0;
}

// Chains the gesture into one xdotool command, so no process starts between press and release. For
// two points it is move, sleep, mousedown, move, sleep, mouseup. A single point gives a press and
// release in place.
bool XvfbServer::drag(const std::vector<std::pair<int, int>>& path)
{
    if (path.empty()) return false;
    std::vector<std::string> command{"/usr/bin/xdotool"};
    auto move = [&](const std::pair<int, int>& point) {
        command.insert(command.end(), {"mousemove", "--sync", std::to_string(point.first), std::to_string(point.second)});
        // Each step a moment apart, as a hand would: the app sees each move on its own.
        command.insert(command.end(), {"sleep", "0.05"});
    };
    move(path.front());
    command.insert(command.end(), {"mousedown", "1"});
    for (size_t i = 1; i < path.size(); ++i) move(path[i]);
    command.insert(command.end(), {"mouseup", "1"});
    return runCommand(command, environment()).exitCode == 0;
}

bool XvfbServer::xdotool(const std::vector<std::string>& arguments)
{
    std::vector<std::string> command{"/usr/bin/xdotool"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runCommand(command, environment()).exitCode == 0;
}

bool XvfbServer::type(const std::string& text, int delayMilliseconds)
{
    // Plain ASCII text gives an empty list and goes straight to xdotool.
    auto wanted = nonASCIIKeysyms(text);
    if (!wanted.empty()) {
        Xlib x;
        if (!x.ok()) return false;
        std::string name = display();
        Display* connection = x.openDisplay(name.c_str());
        if (!connection) return false;
        int first = 0, last = 0, perKey = 0;
        x.displayKeycodes(connection, &first, &last);
        // A flat table of perKey keysyms for each keycode. With first 8 and perKey 7, keycode 10
        // holds entries (10 - 8) * 7 = 14 to 20.
        KeySym* map = x.getKeyboardMapping(connection, static_cast<KeyCode>(first), last - first + 1, &perKey);
        bool mapped = map != nullptr && perKey > 0;
        int code = last;  // spare keys are looked for from the top, where the keymap has its gaps
        for (KeySym keysym : wanted) {
            // A character that some key already produces needs no new one.
            if (!mapped || x.keysymToKeycode(connection, keysym) != 0) continue;
            // A key is spare when all its entries are empty, since a key with even one symbol is
            // in use.
            auto isSpare = [&](int c) {
                for (int k = 0; k < perKey; ++k)
                    if (map[(c - first) * perKey + k] != NoSymbol) return false;
                return true;
            };
            while (code >= first && !isSpare(code)) --code;
            // No spare key is left. Nothing is typed then, although keys assigned before this
            // point stay assigned.
            if (code < first) {
                mapped = false;
                break;
            }
            // The same character with and without Shift; marked taken in our copy as well.
            std::vector<KeySym> entry(static_cast<size_t>(perKey), keysym);
            x.changeKeyboardMapping(connection, code, perKey, entry.data(), 1);
            // The table was fetched once and does not follow the change. One filled entry is
            // enough for isSpare() to refuse this key for the next character.
            map[(code - first) * perKey] = keysym;
            // Waits until the server has handled the change, so that the new key exists before
            // xdotool looks for it.
            x.sync(connection, False);
        }
        if (map) x.free(map);
        x.closeDisplay(connection);
        // Checked after the clean-up, so that the table and the connection are released on failure
        // too.
        if (!mapped) return false;
    }
    return xdotool({"type", "--delay", std::to_string(delayMilliseconds), text});
}

bool XvfbServer::focus(unsigned long window) { return xdotool({"windowfocus", "--sync", std::to_string(window)}); }

bool xclipAvailable() { return ::access("/usr/bin/xclip", X_OK) == 0; }

// Returns the bytes exactly as xclip printed them, with no line break trimmed, so a comparison
// also sees trailing ones.
std::optional<std::string> XvfbServer::selectionText(const std::string& selection)
{
    if (!xclipAvailable()) return std::nullopt;
    auto result = runCommand({"/usr/bin/xclip", "-o", "-selection", selection}, environment());
    if (result.exitCode != 0) return std::nullopt;
    return result.output;
}

bool XvfbServer::focusRootWindow()
{
    auto info = runCommand({"/usr/bin/xwininfo", "-root"}, environment());
    auto at = info.output.find("Window id: ");
    if (info.exitCode != 0 || at == std::string::npos) return false;
    // "Window id: " is 11 characters long, and the id runs to the next space: from "Window id:
    // 0x50b (the root window)" this takes 0x50b.
    std::string id = info.output.substr(at + 11, info.output.find(' ', at + 11) - (at + 11));
    return xdotool({"windowfocus", "--sync", id});
}

bool XvfbServer::resize(unsigned long window, int width, int height)
{
    return runCommand({"/usr/bin/xdotool", "windowsize", "--sync", std::to_string(window), std::to_string(width),
                       std::to_string(height)},
                      environment())
               .exitCode == 0;
}

// Only delivers the request: true means that the event could be sent. The program decides when to
// close, so callers wait for its exit separately.
bool XvfbServer::requestClose(unsigned long window)
{
    Xlib x;
    if (!x.ok()) return false;
    std::string name = display();
    Display* connection = x.openDisplay(name.c_str());
    if (!connection) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = x.internAtom(connection, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(x.internAtom(connection, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask and no propagation, the server delivers the event to the client
    // that created the window, which is how window managers send this message.
    Status sent = x.sendEvent(connection, window, False, NoEventMask, &event);
    x.flush(connection);
    x.closeDisplay(connection);
    return sent != 0;
}

// Replaces the whole property, so a second call drops what the first one set. Xlib clients read it
// when they connect, so it has to be set before the program under test starts.
bool XvfbServer::setResources(const std::string& resources)
{
    Xlib x;
    if (!x.ok()) return false;
    std::string name = display();
    Display* connection = x.openDisplay(name.c_str());
    if (!connection) return false;
    Atom property = x.internAtom(connection, "RESOURCE_MANAGER", False);
    Atom string = x.internAtom(connection, "STRING", False);
    x.changeProperty(connection, x.defaultRootWindow(connection), property, string, 8, PropModeReplace,
                     reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
    x.flush(connection);
    x.closeDisplay(connection);
    return true;
}

}  // namespace mirelda::test
