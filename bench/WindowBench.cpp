// The app in its real window, under a private Xvfb of 1280 x 800 at 1x, each figure from fresh
// processes of build/mirelda (or the program given with --app), printed after the runs:
// - window-first-frame-vs-read-100000: from the app's start to its first frame on the screen
//   with a saved file of 100,000 events, against reading that file's store alone, in a fresh
//   process too (this program again, with --read: the app's read cannot start warm either);
//   medians of five, the two interleaved (under 1.3);
// - window-resident-list-open-100-mb: the app's resident memory with 100 events and "All
//   Events" open (the median of three; under 40), with its threads beside it;
// - window-notch-cpu-vs-full-render: the app's CPU time for one wheel notch over the open list of
//   100,000 events (its glide's frames, the X events, the presentation), against one full render
//   of that list at the window's size (the points of the window the app opened, 800 x 600 at
//   1x), headless in this process (reported).
// Beside the first frame, the app's own account of it (MIRELDA_HOST_STATS): the time it took to
// draw and to reach the screen (upload and present), medians of the same five runs.
// Where Weston is installed, the same app under it (nested in the Xvfb, its pixman renderer) with
// 100 events at the root screen, for the Wayland presentation: window-wayland-resident-root-100-mb,
// its threads and its first frame beside it (reported; the nested compositor takes no synthetic
// input, so the list cannot be opened there).
// The app's CPU time is its threads' time on the processor from the scheduler (nanoseconds).

#include "BenchBuild.h"
#include "BenchEvents.h"
#include "CategoriesViewController.h"
#include "HeadlessHarness.h"
#include "MireldaAppDelegate.h"
#include "NSPropertyListSerialization.h"
#include "ToDoEventStore.h"
#include "ToDoListViewController.h"
#include "UIApplication.h"
#include "UINavigationController.h"
#include "UIWindow.h"
#include "XvfbSession.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <signal.h>
#include <unistd.h>

using namespace mirelda::test;

namespace {

constexpr int kLargeEvents = mirelda::bench::kEventCount;
constexpr int kSmallEvents = 100;
constexpr int kNotches = 30;

double monotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A line of /proc/<pid>/status, as a number ("VmRSS", "Threads").
long statusField(pid_t pid, const std::string& name)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(name + ":", 0) == 0) return std::atol(line.c_str() + name.size() + 1);
    return -1;
}

// The time every thread of the process has spent on a processor, in seconds.
double processorSeconds(pid_t pid)
{
    double total = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        unsigned long long nanoseconds = 0;
        std::ifstream(task.path() / "schedstat") >> nanoseconds;
        total += static_cast<double>(nanoseconds) / 1e9;
    }
    return total;
}

// A data folder with a saved-events file of the first `count` of the bench events.
struct DataFolder {
    std::string path;
    explicit DataFolder(int count)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "mirelda-windowbench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        path = pattern;
        std::filesystem::create_directories(path + "/mirelda");
        NSPropertyListArray events = mirelda::bench::benchEvents();
        events.resize(static_cast<std::size_t>(count));
        if (!NSPropertyListSerialization::writeToURL(events, NSURL::fileURLWithPath(savedFile()), true)) std::abort();
    }
    ~DataFolder() { std::filesystem::remove_all(path); }
    std::string savedFile() const { return path + "/mirelda/SavedEvents.plist"; }
};

// The app in its window on the server, over a data folder.
class RunningApp {
public:
    RunningApp(XvfbServer& server, const std::string& program, const DataFolder& data)
        : server_(server), log_(data.path + "/log")
    {
        std::filesystem::remove(log_);
        ChildProcess::Options options;
        options.environment = server.environment();
        options.environment["XDG_DATA_HOME"] = data.path;
        options.environment["XDG_CONFIG_HOME"] = data.path;  // no sync account
        options.environment["XDG_STATE_HOME"] = data.path;   // a window state of its own, not the user's
        options.environment["TZ"] = "UTC";
        options.environment["MIRELDA_HOST_STATS"] = "1";
        options.logPath = log_;
        startedAt_ = monotonicSeconds();
        process_ = std::make_unique<ChildProcess>(std::vector<std::string>{program}, options);
        auto window = server.waitForWindowOfClass(std::filesystem::path(program).filename().string(), 60);
        if (window) {
            window_ = *window;
            geometry_ = server.geometry(*window);
        }
        if (geometry_) waitForStillWindow();
    }

    bool isOpen() const { return geometry_.has_value(); }
    ChildProcess& process() { return *process_; }
    const WindowGeometry& geometry() const { return *geometry_; }
    void waitForStillWindow()
    {
        waitForStillScreen(server_, *geometry_, 30, [](const Screenshot&) { return true; });
    }
    // Opens "All Events", the root screen's first row, with the keyboard.
    void openAllEvents()
    {
        server_.focus(window_);
        server_.xdotool({"key", "Return"});
        waitForStillWindow();
    }
    // Ends the app and returns how long after its start its first frame was presented.
    std::optional<double> quitAndReadFirstFrame()
    {
        process_->signal(SIGTERM);
        process_->waitForExit(60);
        std::string log = readFile(log_);
        auto at = log.find(" s of the monotonic clock");
        auto start = log.rfind("(at ", at);
        if (at == std::string::npos || start == std::string::npos) return std::nullopt;
        return std::atof(log.c_str() + start + 4) - startedAt_;
    }
    std::string log() const { return readFile(log_); }
    // The app's line on its frames (their count, average render and presentation), as it logged
    // it at its end.
    std::optional<std::string> frameAverages() const
    {
        std::string text = log();
        auto at = text.find("Frames: ");
        if (at == std::string::npos) return std::nullopt;
        return text.substr(at, text.find('\n', at) - at);
    }
    // The first frame's render and presentation in ms, as the app logged them at its end.
    std::optional<std::pair<double, double>> firstFrameParts() const
    {
        std::string text = log();
        const std::string label = "The first frame: render ";
        auto at = text.find(label);
        if (at == std::string::npos) return std::nullopt;
        double render = 0, present = 0;
        if (std::sscanf(text.c_str() + at + label.size(), "%lf ms, upload and present %lf", &render, &present) != 2)
            return std::nullopt;
        return std::pair{render, present};
    }

private:
    XvfbServer& server_;
    std::string log_;
    double startedAt_ = 0;
    std::unique_ptr<ChildProcess> process_;
    unsigned long window_ = 0;
    std::optional<WindowGeometry> geometry_;
};

// Reads the store from the file and prints the wall seconds it took.
int readStore(const std::string& path)
{
    NSURL url = NSURL::fileURLWithPath(path);
    double start = monotonicSeconds();
    auto store = ToDoEventStore::eventStoreFromPlist(url);
    double seconds = monotonicSeconds() - start;
    if (!store || store->events().size() != static_cast<std::size_t>(kLargeEvents)) return 1;
    std::printf("%.6f\n", seconds);
    return 0;
}

// The same, in a fresh process of this program.
std::optional<double> storeReadSeconds(const std::string& path)
{
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    FILE* out = popen(("'" + self + "' --read '" + path + "'").c_str(), "r");
    if (!out) return std::nullopt;
    double seconds = 0;
    int got = std::fscanf(out, "%lf", &seconds);
    if (pclose(out) != 0 || got != 1) return std::nullopt;
    return seconds;
}

// CPU seconds of one full render of the open list of the data folder's events, at 1x, headless,
// in a window of the given size.
double fullRenderSeconds(const DataFolder& data, CGSize size)
{
    setenv("XDG_DATA_HOME", data.path.c_str(), 1);
    setenv("XDG_CONFIG_HOME", data.path.c_str(), 1);  // no sync account
    HeadlessHarness harness(size);
    if (!harness.launchWithMainNib()) std::abort();
    auto delegate = std::dynamic_pointer_cast<MireldaAppDelegate>(harness.application()->delegate());
    auto navigation = delegate->navigationController();
    auto categories = std::dynamic_pointer_cast<CategoriesViewController>(navigation->topViewController());
    categories->didSelectRowAtIndexPath(*categories->tableView(), NSIndexPath(0, 0));
    harness.finishAnimations();
    Canvas canvas(size, 1);
    auto& window = *harness.window();
    window.renderInto(canvas);
    constexpr int renders = 300;
    std::clock_t start = std::clock();
    for (int i = 0; i < renders; ++i) {
        window.invalidateRect(window.bounds());
        window.renderInto(canvas);
    }
    return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC / renders;
}

// The app with its window on a Weston nested in the server: resident MB and threads once the window
// shows, and the first frame's time after the host was made, in ms. None without Weston.
struct WaylandFigures {
    double residentMB = 0, threads = 0, firstFrameMs = 0;
};
std::optional<WaylandFigures> measureUnderWeston(XvfbServer& server, const std::string& program, const DataFolder& data)
{
    const char* weston = "/usr/bin/weston";
    if (::access(weston, X_OK) != 0) return std::nullopt;
    std::string runtime = data.path + "/runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    ChildProcess::Options westonOptions;
    westonOptions.environment = server.environment();
    westonOptions.environment["XDG_RUNTIME_DIR"] = runtime;
    ChildProcess compositor({weston, "--backend=x11-backend.so", "--use-pixman", "--socket=wayland-bench", "--idle-time=0"},
                            westonOptions);
    auto waitFor = [](const std::function<bool()>& condition) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return condition();
    };
    if (!waitFor([&] { return std::filesystem::exists(runtime + "/wayland-bench"); })) return std::nullopt;

    std::string log = data.path + "/wayland.log";
    std::filesystem::remove(log);
    std::filesystem::remove(data.path + "/mirelda/.SavedEvents.socket");
    ChildProcess::Options options;
    options.environment = server.environment();
    options.environment["DISPLAY"] = std::nullopt;
    options.environment["WAYLAND_DISPLAY"] = "wayland-bench";
    options.environment["XDG_RUNTIME_DIR"] = runtime;
    options.environment["XDG_DATA_HOME"] = data.path;
    options.environment["XDG_CONFIG_HOME"] = data.path;  // no sync account
    options.environment["XDG_STATE_HOME"] = data.path;
    options.environment["MIRELDA_HOST_STATS"] = "1";
    options.logPath = log;
    ChildProcess app({program}, options);
    // The app listens for a second start while its window is open.
    if (!waitFor([&] { return std::filesystem::exists(data.path + "/mirelda/.SavedEvents.socket"); })) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::seconds(1));  // its first frames and the compositor's
    WaylandFigures figures;
    figures.residentMB = static_cast<double>(statusField(app.pid(), "VmRSS")) / 1024;
    figures.threads = static_cast<double>(statusField(app.pid(), "Threads"));
    app.signal(SIGTERM);
    app.waitForExit(60);
    std::string text = readFile(log);
    auto at = text.find("First frame presented ");
    if (at != std::string::npos) figures.firstFrameMs = std::atof(text.c_str() + at + 22);
    return figures;
}

void report(const char* label, double value, std::optional<double> limit)
{
    std::printf("%s: %.3f", label, value);
    if (limit) std::printf(" (under %.1f: %s)", *limit, value < *limit ? "yes" : "NO");
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--read") return readStore(argv[2]);
    std::string program = std::string(MIRELDA_BINARY_DIR) + "/mirelda";
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--app") program = argv[i + 1];
    std::printf("mirelda_build: %s\n", mirelda_bench::buildDescription().c_str());
    std::printf("app: %s\n", program.c_str());
    if (!xvfbAvailable()) {
        std::printf("Xvfb is not installed: no window to measure\n");
        return 0;
    }
    XvfbServer server(1280, 800);
    if (!server.isRunning()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    DataFolder large(kLargeEvents), small(kSmallEvents);

    // Launches and reads, interleaved so that a busy moment of the machine falls on both.
    std::vector<double> firstFrames, reads, firstRenders, firstPresents;
    for (int i = 0; i < 5; ++i) {
        RunningApp app(server, program, large);
        if (!app.isOpen()) {
            std::fprintf(stderr, "no window; the app said:\n%s", app.log().c_str());
            return 1;
        }
        if (auto firstFrame = app.quitAndReadFirstFrame()) firstFrames.push_back(*firstFrame);
        if (auto parts = app.firstFrameParts()) {
            firstRenders.push_back(parts->first);
            firstPresents.push_back(parts->second);
        }
        if (auto read = storeReadSeconds(large.savedFile())) reads.push_back(*read);
    }
    // An app that does not log when its first frame came (MIRELDA_HOST_STATS) has no first frame.
    std::printf("first frame with %d events: %.1f ms after the start; store read: %.1f ms (medians of %zu and %zu)\n",
                kLargeEvents, median(firstFrames) * 1000, median(reads) * 1000, firstFrames.size(), reads.size());
    if (!firstRenders.empty())
        std::printf("the first frame itself: drawn in %.2f ms, uploaded and presented in %.2f ms (medians of %zu)\n",
                    median(firstRenders), median(firstPresents), firstRenders.size());

    std::vector<double> resident, threads;
    for (int i = 0; i < 3; ++i) {
        RunningApp app(server, program, small);
        if (!app.isOpen()) return 1;
        app.openAllEvents();
        resident.push_back(static_cast<double>(statusField(app.process().pid(), "VmRSS")) / 1024);
        threads.push_back(static_cast<double>(statusField(app.process().pid(), "Threads")));
        app.quitAndReadFirstFrame();
    }
    std::printf("list open with %d events: %.1f MB resident, %.0f threads\n", kSmallEvents, median(resident),
                median(threads));

    double notch = 0;
    std::optional<std::string> notchFrames;
    CGSize windowPoints = CGSizeMake(800, 600);
    {
        RunningApp app(server, program, large);
        if (!app.isOpen()) return 1;
        app.openAllEvents();
        const WindowGeometry& area = app.geometry();
        // At 1x a pixel is a point.
        windowPoints = CGSizeMake(static_cast<CGFloat>(area.width), static_cast<CGFloat>(area.height));
        server.xdotool({"mousemove", std::to_string(area.x + area.width / 2), std::to_string(area.y + area.height / 2)});
        double before = processorSeconds(app.process().pid());
        // A notch at a time, each glide over before the next (a glide takes 0.18 s).
        server.xdotool({"click", "--repeat", std::to_string(kNotches), "--delay", "250", "5"});
        app.waitForStillWindow();
        notch = (processorSeconds(app.process().pid()) - before) / kNotches;
        app.quitAndReadFirstFrame();
        notchFrames = app.frameAverages();
    }
    auto wayland = measureUnderWeston(server, program, small);
    if (wayland)
        std::printf("under Weston with %d events at the root screen: %.1f MB resident, %.0f threads, first frame %.1f ms "
                    "after the host was made\n",
                    kSmallEvents, wayland->residentMB, wayland->threads, wayland->firstFrameMs);
    double render = fullRenderSeconds(large, windowPoints);
    std::printf("wheel notch over %d events: %.3f ms of CPU; full render of the list at the window's size (%.0f x %.0f "
                "points, headless): %.3f ms\n",
                kLargeEvents, notch * 1000, windowPoints.width, windowPoints.height, render * 1000);
    if (notchFrames) std::printf("the notches' run, as the app logged it: %s\n", notchFrames->c_str());

    if (firstFrames.empty() || reads.empty()) std::printf("window-first-frame-vs-read-100000: not measured\n");
    else report("window-first-frame-vs-read-100000", median(firstFrames) / median(reads), 1.3);
    report("window-resident-list-open-100-mb", median(resident), 40);
    report("window-notch-cpu-vs-full-render", notch / render, std::nullopt);
    if (wayland) report("window-wayland-resident-root-100-mb", wayland->residentMB, std::nullopt);
    else std::printf("window-wayland-resident-root-100-mb: not measured (no Weston)\n");
    return 0;
}
