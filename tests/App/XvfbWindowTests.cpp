// The SDL host in real windows under Xvfb: the toolkit demo drawn and clicked at each desktop
// scale, the app's window showing its root screen under the navigation bar and ending cleanly
// however it is closed, the headless fallback without a display, and an idle window's CPU use.

#include "HostActivation.h"
#include "PixelTestSupport.h"
#include "SDLHost.h"
#include "SecretServiceSession.h"
#include "PeerTodos.h"
#include "SyncTestServers.h"
#include "TestSupport.h"
#include "ToDoCalDAVSync.h"
#include "ToDoHTTPClient.h"
#include "ToDoSecretStore.h"
#include "ToDoSyncAccount.h"
#include "XvfbSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace mirelda::test;

namespace {
// Deadlines for what is waited for by polling: generous, since a loaded machine (every test
// program at once, each with its X server) can be slow to start a program or to draw a change.
// A wait that succeeds ends as soon as it sees its condition.
constexpr double windowTimeout = 30;
constexpr double changeTimeout = 20;

bool isBarColour(Screenshot::Pixel p)
{
    // The navigation bar's blue-grey: blue well above red, far from white and black.
    return p.r >= 60 && p.r <= 190 && p.b - p.r >= 25 && p.b >= p.g;
}
bool isOrange(Screenshot::Pixel p) { return p.r >= 230 && p.g >= 125 && p.g <= 180 && p.b <= 90; }
bool isRed(Screenshot::Pixel p) { return p.r >= 200 && p.g <= 70 && p.b <= 70; }

std::string exitDescription(int status)
{
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// Maps the window's points to the root window's pixels.
struct WindowPoints {
    WindowGeometry geometry;
    double scale;
    int x(double points) const { return geometry.x + static_cast<int>(std::lround(points * scale)); }
    int y(double points) const { return geometry.y + static_cast<int>(std::lround(points * scale)); }
    Screenshot::Pixel at(const Screenshot& shot, double px, double py) const { return shot.at(x(px), y(py)); }
};

// The colours down the rows' column of a table (x 40, y 70 to 470): what a scroll changes.
std::vector<int> rowsColumn(const WindowPoints& window, const Screenshot& shot)
{
    std::vector<int> values;
    for (int y = 70; y < 470; y += 2) {
        auto p = window.at(shot, 40, y);
        values.push_back(p.r * 65536 + p.g * 256 + p.b);
    }
    return values;
}

class XvfbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!xvfbAvailable()) FAIL() << "Xvfb is not installed (/usr/bin/Xvfb): tools/setup.sh installs it";
        server_ = std::make_unique<XvfbServer>();
        ASSERT_TRUE(server_->isRunning()) << "Xvfb did not start";
    }

    std::map<std::string, std::optional<std::string>> environment(
        std::map<std::string, std::optional<std::string>> extra = {}) const
    {
        auto env = server_->environment();
        env["XDG_DATA_HOME"] = scratch_.file("data");
        env["XDG_CONFIG_HOME"] = scratch_.file("config");
        env["HOME"] = scratch_.path();
        for (auto& [name, value] : extra) env[name] = value;
        return env;
    }

    std::string log() const { return readFile(scratch_.file("log")); }
    // Waits for the program to log a line holding the text; false when it has not within the timeout.
    bool waitForLogLine(const std::string& text) const
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(changeTimeout);
        while (log().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    std::string savedEventsPath() const { return scratch_.file("data") + "/mirelda/SavedEvents.plist"; }

    std::unique_ptr<ChildProcess> start(const std::string& program,
                                        std::map<std::string, std::optional<std::string>> extra = {})
    {
        ChildProcess::Options options;
        options.environment = environment(std::move(extra));
        options.logPath = scratch_.file("log");
        program_ = program;
        return std::make_unique<ChildProcess>(std::vector<std::string>{binaryDir() + "/" + program}, options);
    }

    // The window, once it shows a navigation bar above white content.
    std::optional<WindowPoints> waitForDrawnWindow(double scale)
    {
        // SDL may replace its first window when the renderer needs another visual, so a window
        // found a moment ago can be gone: look again until one answers.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(windowTimeout);
        std::optional<WindowGeometry> geometry;
        do {
            // By the program's window class: the title follows the screen shown.
            auto id = server_->waitForWindowOfClass(program_, windowTimeout);
            if (!id) return std::nullopt;
            window_ = *id;
            geometry = server_->geometry(*id);
        } while (!geometry && std::chrono::steady_clock::now() < deadline);
        if (!geometry) return std::nullopt;
        WindowPoints points{*geometry, scale};
        waitForScreen(*server_, windowTimeout, [&](const Screenshot& shot) {
            return isBarColour(points.at(shot, 2, 36)) && !isBarColour(points.at(shot, 160, 300));
        });
        // No window manager gives it the keyboard: keys typed later must not depend on where the
        // pointer happens to be.
        if (!server_->focus(window_)) return std::nullopt;
        return points;
    }

    // The process's CPU time over `seconds`, once it has settled (under 20 ms over a whole
    // second, looked for up to ten): the tail of the work a change started (last frames, fonts
    // loaded on first use) is no part of what it costs at rest, and a loaded machine can push
    // that tail back by seconds. One that never settles is measured all the same.
    double settledCpuSeconds(ChildProcess& process, double seconds)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        double last = process.cpuSeconds();
        while (std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            double now = process.cpuSeconds();
            if (now - last < 0.02) break;
            last = now;
        }
        double before = process.cpuSeconds();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        return process.cpuSeconds() - before;
    }

    // After a change that animates (a push, a pop, a row's buttons): its final state, once the
    // window's picture holds still.
    Screenshot waitForSettled(const WindowPoints& window, const std::function<bool(const Screenshot&)>& predicate)
    {
        return waitForStillScreen(*server_, window.geometry, changeTimeout, predicate);
    }

    TemporaryDirectory scratch_;
    std::unique_ptr<XvfbServer> server_;
    unsigned long window_ = 0;
    std::string program_;
};

// --- The toolkit demo, clicked at each way the desktop states its scale ---

struct ScaleCase {
    const char* name;
    std::optional<std::string> gdkScale;
    std::optional<std::string> resources;
    double scale;
};

void PrintTo(const ScaleCase& c, std::ostream* out) { *out << c.name; }

class ToolkitDemoWindow : public XvfbTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(ToolkitDemoWindow, PushButtonShowsTheSecondScreenAndBackReturns)
{
    const ScaleCase& c = GetParam();
    if (c.resources) {
        ASSERT_TRUE(server_->setResources(*c.resources));
    }
    auto demo = start("toolkit_demo", {{"GDK_SCALE", c.gdkScale}});

    auto window = waitForDrawnWindow(c.scale);
    ASSERT_TRUE(window) << "no window; log:\n" << log();
    // Points x the desktop's scale, in device pixels.
    EXPECT_EQ(window->geometry.width, std::lround(320 * c.scale));
    EXPECT_EQ(window->geometry.height, std::lround(480 * c.scale));

    Screenshot root = server_->screenshot();
    ASSERT_TRUE(isBarColour(window->at(root, 2, 36))) << describe(window->at(root, 2, 36)) << " at the bar; "
                                                      << server_->savePNG(std::string("root-") + c.name);
    // The bar ends at 44 points: drawn at the scale, not stretched from 1x.
    EXPECT_TRUE(isWhite(window->at(root, 2, 46))) << describe(window->at(root, 2, 46)) << " below the bar";

    // The button: 200 x 44, centred, 150 points below the bar.
    ASSERT_TRUE(server_->click(window->x(160), window->y(44 + 150 + 22)));
    Screenshot pushed = waitForSettled(*window, [&](const Screenshot& shot) {
        return isOrange(window->at(shot, 160, 300)) && isOrange(window->at(shot, 2, 300));
    });
    ASSERT_TRUE(isOrange(window->at(pushed, 2, 300)))
        << describe(window->at(pushed, 2, 300)) << ": the second screen did not slide in; "
        << server_->savePNG(std::string("pushed-") + c.name);

    // The bar now titles the second screen and shows a back button on the left.
    int changed = 0;
    for (double y = 8; y < 36; y += 1 / c.scale)
        for (double x = 4; x < 316; x += 1 / c.scale) {
            auto before = window->at(root, x, y), after = window->at(pushed, x, y);
            if (std::abs(before.r - after.r) + std::abs(before.g - after.g) + std::abs(before.b - after.b) > 60) ++changed;
        }
    EXPECT_GT(changed, 100 * c.scale * c.scale) << "the bar did not change";
    // The window's title is the top screen's.
    EXPECT_EQ(server_->windowTitle(window_), "Second");

    ASSERT_TRUE(server_->click(window->x(30), window->y(22)));
    Screenshot back = waitForScreen(*server_, changeTimeout,
                                    [&](const Screenshot& shot) { return isWhite(window->at(shot, 2, 300)); });
    EXPECT_TRUE(isWhite(window->at(back, 2, 300))) << "the back button did not return; "
                                                   << server_->savePNG(std::string("back-") + c.name);
    EXPECT_EQ(server_->windowTitle(window_), "Toolkit");

    ASSERT_TRUE(server_->requestClose(window_));
    auto status = demo->waitForExit(10);
    ASSERT_TRUE(status) << "still running after the window was closed";
    EXPECT_EQ(exitDescription(*status), "exit 0") << log();
}

INSTANTIATE_TEST_SUITE_P(DesktopScales, ToolkitDemoWindow,
                         ::testing::Values(ScaleCase{"Unscaled", std::nullopt, std::nullopt, 1.0},
                                           ScaleCase{"GdkScale2", "2", std::nullopt, 2.0},
                                           ScaleCase{"XftDpi144", std::nullopt, "Xft.dpi:\t144\n", 1.5}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The pressed view keeps the pointer until release, even outside the window: a press on the
// button released outside is no tap, one that comes back first is.
struct DragCase {
    const char* name;
    std::vector<std::pair<double, double>> path;  // points, window coordinates
    bool pushes;
};

void PrintTo(const DragCase& c, std::ostream* out) { *out << c.name; }

class ToolkitDemoDrag : public XvfbTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(ToolkitDemoDrag, ButtonTracksThePressOutsideTheWindow)
{
    auto demo = start("toolkit_demo");
    auto window = waitForDrawnWindow(1);
    ASSERT_TRUE(window) << log();

    std::vector<std::pair<int, int>> path;
    for (auto [x, y] : GetParam().path) path.emplace_back(window->x(x), window->y(y));
    ASSERT_TRUE(server_->drag(path));
    auto pushed = [&](const Screenshot& shot) { return isOrange(window->at(shot, 2, 300)); };
    Screenshot after = waitForScreen(*server_, GetParam().pushes ? changeTimeout : 1.0, pushed);
    EXPECT_EQ(pushed(after), GetParam().pushes) << server_->savePNG(std::string("drag-") + GetParam().name);

    if (!GetParam().pushes) {
        // Nothing was left pressed: the next plain click is a tap.
        ASSERT_TRUE(server_->click(window->x(160), window->y(216)));
        EXPECT_TRUE(pushed(waitForScreen(*server_, changeTimeout, pushed))) << "the press stayed stuck";
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, ToolkitDemoDrag,
                         ::testing::Values(DragCase{"ReleasedOutside", {{160, 216}, {160, 400}, {420, 560}}, false},
                                           DragCase{"BackInsideBeforeRelease",
                                                    {{160, 216}, {420, 560}, {200, 300}, {170, 220}},
                                                    true}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The window at a desktop scale, on a screen of a depth: at 24 bits the canvas is drawn straight
// into the window's framebuffer, at 16 into pixels of its own that are copied to it.
struct ResizeCase {
    int scale;
    int depth;
};

void PrintTo(const ResizeCase& c, std::ostream* out) { *out << c.scale << "x at " << c.depth << " bits"; }

class ResizedToolkitDemo : public XvfbTest, public ::testing::WithParamInterface<ResizeCase> {
protected:
    void SetUp() override
    {
        XvfbTest::SetUp();
        if (GetParam().depth == 24) return;
        server_ = std::make_unique<XvfbServer>(1600, 1400, GetParam().depth);
        ASSERT_TRUE(server_->isRunning()) << "Xvfb did not start at " << GetParam().depth << " bits";
    }
};

// Resizing goes through the desktop's scale too: the window's pixels become points again.
TEST_P(ResizedToolkitDemo, LaysOutAgainAndTakesClicksWhereItDrawsThem)
{
    int scale = GetParam().scale;
    auto demo = start("toolkit_demo", {{"GDK_SCALE", std::to_string(scale)}});
    ASSERT_TRUE(waitForDrawnWindow(scale)) << log();
    ASSERT_TRUE(server_->resize(window_, 400 * scale, 520 * scale));
    auto geometry = server_->geometry(window_);
    ASSERT_TRUE(geometry);
    ASSERT_EQ(geometry->width, 400 * scale);
    WindowPoints window{*geometry, static_cast<double>(scale)};

    // The bar spans the new width and the content the new height.
    Screenshot shot = waitForScreen(*server_, changeTimeout, [&](const Screenshot& s) {
        return isBarColour(window.at(s, 396, 36)) && isWhite(window.at(s, 396, 510));
    });
    ASSERT_TRUE(isBarColour(window.at(shot, 396, 36))) << server_->savePNG("resized");
    ASSERT_TRUE(isWhite(window.at(shot, 396, 510)));

    // The button keeps its place in the middle, and a click there reaches it.
    ASSERT_TRUE(server_->click(window.x(200), window.y(216)));
    Screenshot pushed = waitForScreen(*server_, changeTimeout,
                                      [&](const Screenshot& s) { return isOrange(window.at(s, 390, 500)); });
    EXPECT_TRUE(isOrange(window.at(pushed, 390, 500))) << server_->savePNG("resized-pushed");
}

// The pixels of the window that differ between two pictures of the screen, outside a rectangle of
// the window's points (none: all of them count).
int changedPixels(const WindowPoints& window, const Screenshot& a, const Screenshot& b, std::optional<CGRect> except = {})
{
    int changed = 0;
    const WindowGeometry& g = window.geometry;
    for (int y = g.y; y < g.y + g.height; ++y)
        for (int x = g.x; x < g.x + g.width; ++x) {
            double px = (x - g.x) / window.scale, py = (y - g.y) / window.scale;
            if (except && CGRectContainsPoint(*except, CGPointMake(static_cast<CGFloat>(px), static_cast<CGFloat>(py)))) continue;
            auto p = a.at(x, y), q = b.at(x, y);
            changed += p.r != q.r || p.g != q.g || p.b != q.b;
        }
    return changed;
}

// Sized away and back in a burst, the window shows the picture it had, every pixel of it; a view
// drawn again afterwards changes only its own pixels.
TEST_P(ResizedToolkitDemo, SizedAwayAndBackShowsThePictureItHadAndRedrawsOnlyWhatChanged)
{
    int scale = GetParam().scale;
    auto demo = start("toolkit_demo", {{"GDK_SCALE", std::to_string(scale)}, {"MIRELDA_HOST_STATS", "1"}});
    auto window = waitForDrawnWindow(scale);
    ASSERT_TRUE(window) << log();
    Screenshot before = waitForSettled(*window, [](const Screenshot&) { return true; });
    for (auto [width, height] : {std::pair{400, 520}, {360, 640}, {330, 490}, {320, 480}})
        ASSERT_TRUE(server_->resize(window_, width * scale, height * scale));
    Screenshot back = waitForSettled(*window, [&](const Screenshot& s) { return changedPixels(*window, before, s) == 0; });
    ASSERT_EQ(changedPixels(*window, before, back), 0) << server_->savePNG("sized-back");

    // A notch of the wheel over the input probe moves its marker down (40 points), which redraws
    // the probe alone.
    const CGRect probe = CGRectMake(10, 374, 300, 100);
    ASSERT_TRUE(isRed(window->at(back, 20, 419)));
    ASSERT_TRUE(server_->xdotool({"mousemove", std::to_string(window->x(160)), std::to_string(window->y(444))}));
    ASSERT_TRUE(server_->xdotool({"click", "5"}));
    Screenshot scrolled = waitForSettled(*window, [&](const Screenshot& s) { return isRed(window->at(s, 20, 459)); });
    ASSERT_TRUE(isRed(window->at(scrolled, 20, 459))) << server_->savePNG("sized-back-scrolled");
    EXPECT_EQ(changedPixels(*window, before, scrolled, probe), 0) << server_->savePNG("sized-back-scrolled");

    ASSERT_TRUE(server_->requestClose(window_));
    ASSERT_TRUE(demo->waitForExit(10));
    EXPECT_NE(log().find(GetParam().depth == 24 ? "through the window surface, drawn into" : "through the window surface, copied into"),
              std::string::npos)
        << log();
}

INSTANTIATE_TEST_SUITE_P(Scales, ResizedToolkitDemo,
                         ::testing::Values(ResizeCase{1, 24}, ResizeCase{2, 24}, ResizeCase{1, 16}),
                         [](const auto& testCase) {
                             return "Scale" + std::to_string(testCase.param.scale) +
                                    (testCase.param.depth == 24 ? "" : "Depth" + std::to_string(testCase.param.depth));
                         });

// Keys, typed text and the wheel reach the views: the demo's probe (300 x 100 at (10, 374) in
// the window) becomes first responder when tapped, shows what is typed in its top 30 points, drops
// a character on Backspace, and moves its marker (10 x 10, from (15, 414)) by the wheel's delta.
TEST_F(XvfbTest, KeysTextAndTheWheelReachTheViews)
{
    auto demo = start("toolkit_demo");
    auto window = waitForDrawnWindow(1);
    ASSERT_TRUE(window) << log();
    auto darkInText = [&](const Screenshot& shot) {
        int dark = 0;
        for (int y = 374; y < 404; ++y)
            for (int x = 15; x < 305; ++x) dark += isDark(window->at(shot, x, y));
        return dark;
    };
    ASSERT_EQ(darkInText(server_->screenshot()), 0);
    ASSERT_TRUE(server_->click(window->x(160), window->y(444)));

    ASSERT_TRUE(server_->type("hi"));
    Screenshot typed = waitForScreen(*server_, changeTimeout, [&](const Screenshot& s) { return darkInText(s) > 20; });
    EXPECT_GT(darkInText(typed), 20) << "typed text not shown; " << server_->savePNG("typed");

    ASSERT_TRUE(server_->xdotool({"key", "--delay", "20", "BackSpace", "BackSpace"}));
    Screenshot erased = waitForScreen(*server_, changeTimeout, [&](const Screenshot& s) { return darkInText(s) == 0; });
    EXPECT_EQ(darkInText(erased), 0) << "Backspace did not reach the first responder; " << server_->savePNG("erased");

    // A notch down the wheel moves the content up, as dragging a finger upward would: +40 points.
    ASSERT_TRUE(isRed(window->at(erased, 20, 419)));
    ASSERT_TRUE(server_->xdotool({"click", "5"}));
    Screenshot scrolled = waitForScreen(*server_, changeTimeout, [&](const Screenshot& s) { return isRed(window->at(s, 20, 459)); });
    EXPECT_TRUE(isRed(window->at(scrolled, 20, 459))) << server_->savePNG("scrolled");
    EXPECT_FALSE(isRed(window->at(scrolled, 20, 419)));
}

// A real Escape from the keyboard, with nothing focused, reaches the navigation controller's
// shortcut and goes back, as the back button does.
TEST_F(XvfbTest, EscapeGoesBackFromThePushedScreen)
{
    auto demo = start("toolkit_demo");
    auto window = waitForDrawnWindow(1);
    ASSERT_TRUE(window) << log();
    auto isPushed = [&](const Screenshot& s) { return isOrange(window->at(s, 2, 300)); };
    ASSERT_TRUE(server_->click(window->x(160), window->y(216)));
    // Keys wait for the push's slide to end, as the back button does.
    ASSERT_TRUE(isPushed(waitForSettled(*window, isPushed))) << server_->savePNG("escape-pushed");
    ASSERT_TRUE(server_->xdotool({"key", "Escape"}));
    auto isBack = [&](const Screenshot& s) { return isWhite(window->at(s, 2, 300)); };
    EXPECT_TRUE(isBack(waitForScreen(*server_, changeTimeout, isBack))) << server_->savePNG("escape-back");
}


// The demo's table (3,000 rows in sections; rows 44 points under 22-point headers; odd rows pale
// yellow): a click selects a row, a drag across a row shows its Delete button and a click on it
// removes the row, and the wheel scrolls the list, which then settles and stops redrawing.
TEST_F(XvfbTest, TableSelectsDeletesAndScrollsWithTheWheel)
{
    auto demo = start("toolkit_demo");
    auto window = waitForDrawnWindow(1);
    ASSERT_TRUE(window) << log();
    auto isHeader = [](Screenshot::Pixel p) { return p.r >= 80 && p.r <= 140 && p.b - p.r >= 12 && p.b - p.r <= 45; };
    auto isSelectionBlue = [](Screenshot::Pixel p) { return p.b >= 180 && p.r <= 80; };
    auto isDeleteRed = [](Screenshot::Pixel p) { return p.r >= 150 && p.r - p.g >= 100 && p.b <= 110; };
    auto isYellow = [](Screenshot::Pixel p) { return p.r >= 245 && p.g >= 245 && p.b >= 180 && p.b <= 225; };
        // Row r of the first section, in window points at the start: its centre's y.
    auto rowY = [](int r) { return 44 + 22 + 44 * r + 22; };

    ASSERT_TRUE(server_->click(window->x(292), window->y(22))) << "the bar's Table button";
    Screenshot shown = waitForSettled(*window, [&](const Screenshot& s) {
        return isHeader(window->at(s, 300, 50)) && isYellow(window->at(s, 200, rowY(1)));
    });
    ASSERT_TRUE(isHeader(window->at(shown, 300, 50))) << server_->savePNG("table-shown");

    ASSERT_TRUE(server_->click(window->x(200), window->y(rowY(1))));
    Screenshot selected = waitForSettled(*window, [&](const Screenshot& s) { return isSelectionBlue(window->at(s, 200, rowY(1))); });
    EXPECT_TRUE(isSelectionBlue(window->at(selected, 200, rowY(1)))) << server_->savePNG("table-selected");

    // Row 3 (yellow) swiped: its Delete button shows at the right and the highlight comes to it;
    // a click on the button removes the row, and row 4 moves up into its place, highlighted.
    ASSERT_TRUE(isYellow(window->at(selected, 200, rowY(3))));
    std::vector<std::pair<int, int>> swipe;
    for (int x = 260; x >= 120; x -= 20) swipe.emplace_back(window->x(x), window->y(rowY(3)));
    ASSERT_TRUE(server_->drag(swipe));
    // The button has slid and faded in before it is clicked.
    Screenshot confirming = waitForSettled(*window, [&](const Screenshot& s) { return isDeleteRed(window->at(s, 276, rowY(3))); });
    ASSERT_TRUE(isDeleteRed(window->at(confirming, 276, rowY(3)))) << server_->savePNG("table-delete-shown");
    ASSERT_TRUE(server_->click(window->x(276), window->y(rowY(3))));
    // Halfway through the rows' move those colours already show there: the rows' final places
    // are judged once the picture holds still.
    Screenshot deleted = waitForSettled(*window, [&](const Screenshot& s) {
        return isSelectionBlue(window->at(s, 200, rowY(3))) && isYellow(window->at(s, 200, rowY(4))) &&
               !isDeleteRed(window->at(s, 276, rowY(3)));
    });
    EXPECT_TRUE(isSelectionBlue(window->at(deleted, 200, rowY(3)))) << server_->savePNG("table-deleted");
    EXPECT_TRUE(isYellow(window->at(deleted, 200, rowY(4)))) << "row 5 moved up under it";

    // The wheel: the list moves, then settles and the picture stops changing.
    auto column = [&](const Screenshot& s) { return rowsColumn(*window, s); };
    auto before = column(deleted);
    ASSERT_TRUE(server_->xdotool({"mousemove", std::to_string(window->x(160)), std::to_string(window->y(300))}));
    ASSERT_TRUE(server_->xdotool({"click", "--repeat", "4", "--delay", "30", "5"}));
    Screenshot moved = waitForScreen(*server_, changeTimeout, [&](const Screenshot& s) { return column(s) != before; });
    EXPECT_NE(column(moved), before) << "the wheel did not scroll the table; " << server_->savePNG("table-wheel");
    std::vector<int> last = column(moved);
    int still = 0;
    waitForScreen(*server_, changeTimeout, [&](const Screenshot& s) {
        auto now = column(s);
        still = now == last ? still + 1 : 0;
        last = now;
        return still >= 5;  // half a second without a change
    });
    EXPECT_GE(still, 5) << "the scroll never settled; " << server_->savePNG("table-settling");
}

// The pointer near the table's right edge (no button pressed: the host passes hovering on) shows
// the scrollbar; its thumb dragged down scrolls the rows.
TEST_F(XvfbTest, TheTablesScrollbarShowsNearItsEdgeAndItsThumbDrags)
{
    auto demo = start("toolkit_demo");
    auto window = waitForDrawnWindow(1);
    ASSERT_TRUE(window) << log();
    auto isYellow = [](Screenshot::Pixel p) { return p.r >= 245 && p.g >= 245 && p.b >= 180 && p.b <= 225; };
    ASSERT_TRUE(server_->click(window->x(292), window->y(22))) << "the bar's Table button";
    Screenshot shown = waitForSettled(*window, [&](const Screenshot& s) { return isYellow(window->at(s, 200, 44 + 22 + 44 + 22)); });
    // The scrollbar's track (or thumb) over white row 3's right end; the rows' column on the left.
    auto thumbShows = [&](const Screenshot& s) { return !isWhite(window->at(s, 315, 44 + 22 + 44 * 2 + 22)); };
    auto column = [&](const Screenshot& s) { return rowsColumn(*window, s); };
    ASSERT_FALSE(thumbShows(shown)) << server_->savePNG("scrollbar-before");
    ASSERT_TRUE(server_->xdotool({"mousemove", "--sync", std::to_string(window->x(314)), std::to_string(window->y(200))}));
    Screenshot offered = waitForSettled(*window, thumbShows);
    ASSERT_TRUE(thumbShows(offered)) << "no scrollbar; " << server_->savePNG("scrollbar-offered");

    auto before = column(offered);
    std::vector<std::pair<int, int>> drag;
    for (int y = 44 + 10; y <= 44 + 210; y += 20) drag.emplace_back(window->x(314), window->y(y));
    ASSERT_TRUE(server_->drag(drag));
    Screenshot dragged = waitForSettled(*window, [&](const Screenshot& s) { return column(s) != before; });
    EXPECT_NE(column(dragged), before) << "the thumb did not scroll the table; " << server_->savePNG("scrollbar-dragged");
}

// An idle window sleeps: no frames, no polling. A resource check over ten idle seconds, with a
// bound far above what a sleeping process takes and far below what any polling loop would.
TEST_F(XvfbTest, IdleWindowTakesNoCpu)
{
    auto demo = start("toolkit_demo");
    auto window = waitForDrawnWindow(1);
    ASSERT_TRUE(window) << log();
    double used = settledCpuSeconds(*demo, 10);
    std::printf("CPU time of an idle window over 10 s: %.2f s\n", used);
    RecordProperty("idle_cpu_seconds_over_10s", std::to_string(used));
    EXPECT_LT(used, 0.2);
}

// --- The demo's Controls screen: text fields typed into, selected, copied and pasted ---

// The screen's pale blue ground, its rows (window points), and what the demo prints for each
// change a control announces ("controls: name: value"): the values its labels show.
bool isPaleBlue(Screenshot::Pixel p) { return p.r >= 215 && p.r <= 235 && p.g >= 228 && p.g <= 245 && p.b >= 250; }
bool isCaretBlue(Screenshot::Pixel p) { return p.b >= 180 && p.r <= 110 && p.b - p.g >= 60; }
constexpr double firstFieldY = 44 + 20 + 15, secondFieldY = 44 + 85 + 15, datePickerY = 44 + 150 + 16;

class ControlsScreenTest : public XvfbTest {
protected:
    void openControls(const WindowPoints& window)
    {
        ASSERT_TRUE(server_->click(window.x(160), window.y(44 + 220 + 22))) << "the Controls button";
        // Clicks during the push's slide would be ignored: the screen settles first.
        Screenshot shown = waitForSettled(window, [&](const Screenshot& s) { return isPaleBlue(window.at(s, 2, 400)) && isPaleBlue(window.at(s, 318, 400)); });
        ASSERT_TRUE(isPaleBlue(window.at(shown, 2, 400))) << describe(window.at(shown, 2, 400)) << "; " << server_->savePNG("controls");
    }
    // Waits until the demo has printed that line (the label shows that value).
    bool waitForShownValue(const std::string& line)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(changeTimeout);
        do {
            if (log().find("controls: " + line + "\n") != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    }
    std::optional<std::string> waitForSelection(const std::string& selection, const std::string& expected)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(changeTimeout);
        std::optional<std::string> text;
        do {
            text = server_->selectionText(selection);
            if (text == expected) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (std::chrono::steady_clock::now() < deadline);
        return text;
    }
    // Whether a screenshot shows the caret at the first field's start, where an empty field's
    // caret stands.
    static bool showsCaret(const WindowPoints& window, const Screenshot& s)
    {
        for (double y = firstFieldY - 10; y <= firstFieldY + 10; y += 1)
            for (double x = 14; x <= 24; x += 1)
                if (isCaretBlue(window.at(s, x, y))) return true;
        return false;
    }
    // Screenshots over at least a second and a half: how many of them show the caret.
    std::pair<int, int> caretSightings(const WindowPoints& window)
    {
        int shown = 0, shots = 0;
        for (; shots < 12; ++shots) {
            shown += showsCaret(window, server_->screenshot());
            std::this_thread::sleep_for(std::chrono::milliseconds(125));
        }
        return {shown, shots};
    }
    // Screenshots until the caret has been seen both shown and hidden, or the deadline passed.
    // (A fixed number of them could all land in its shown half-seconds when each takes about a
    // second, as on a loaded machine.)
    std::pair<bool, bool> caretSeenShownAndHidden(const WindowPoints& window)
    {
        bool shown = false, hidden = false;
        waitForScreen(*server_, changeTimeout, [&](const Screenshot& s) {
            (showsCaret(window, s) ? shown : hidden) = true;
            return shown && hidden;
        });
        return {shown, hidden};
    }
};

TEST_F(ControlsScreenTest, TypedTextAWordDoubleClickedCopiedAndPastedShowInTheValues)
{
    if (!xclipAvailable()) FAIL() << "xclip is not installed (/usr/bin/xclip): tools/setup.sh installs it";
    auto demo = start("toolkit_demo");
    auto window = waitForDrawnWindow(1);
    ASSERT_TRUE(window) << log();
    openControls(*window);

    // Typed through the X server's keyboard, a character outside ASCII included.
    ASSERT_TRUE(server_->click(window->x(200), window->y(firstFieldY)));
    ASSERT_TRUE(server_->type("hello w\xC3\xB6rld"));
    ASSERT_TRUE(waitForShownValue("first: hello w\xC3\xB6rld")) << log() << server_->savePNG("typed");

    // A double click on the first word selects it (the primary selection too); Ctrl+C copies it,
    // and other programs read it from the demo while it runs.
    ASSERT_TRUE(server_->xdotool({"mousemove", "--sync", std::to_string(window->x(30)), std::to_string(window->y(firstFieldY))}));
    ASSERT_TRUE(server_->xdotool({"click", "--repeat", "2", "--delay", "80", "1"}));
    ASSERT_TRUE(server_->xdotool({"key", "ctrl+c"}));
    EXPECT_EQ(waitForSelection("clipboard", "hello"), "hello");
    EXPECT_EQ(waitForSelection("primary", "hello"), "hello");

    // Pasted into the other field.
    ASSERT_TRUE(server_->click(window->x(200), window->y(secondFieldY)));
    ASSERT_TRUE(server_->xdotool({"key", "ctrl+v"}));
    EXPECT_TRUE(waitForShownValue("second: hello")) << log() << server_->savePNG("pasted");
    EXPECT_EQ(log().find("controls: first: hello w\xC3\xB6rldhello"), std::string::npos) << "pasted twice";
}

// The middle button pastes the primary selection where it points: another program's (xclip owns
// it), then the demo's own, a word double-clicked in the other field.
TEST_F(ControlsScreenTest, AMiddleClickPastesThePrimarySelectionIntoTheFieldUnderIt)
{
    if (!xclipAvailable()) FAIL() << "xclip is not installed (/usr/bin/xclip): tools/setup.sh installs it";
    auto demo = start("toolkit_demo");
    auto window = waitForDrawnWindow(1);
    ASSERT_TRUE(window) << log();
    openControls(*window);

    // xclip serves the selection from the background until another program takes it.
    auto owned = runCommand({"/bin/sh", "-c", "printf 'from elsewhere' | /usr/bin/xclip -i -selection primary >/dev/null 2>&1"},
                            server_->environment());
    ASSERT_EQ(owned.exitCode, 0) << owned.output;
    ASSERT_EQ(waitForSelection("primary", "from elsewhere"), "from elsewhere");
    ASSERT_TRUE(server_->xdotool({"mousemove", "--sync", std::to_string(window->x(200)), std::to_string(window->y(secondFieldY)),
                                  "click", "2"}));
    EXPECT_TRUE(waitForShownValue("second: from elsewhere")) << log() << server_->savePNG("middle-pasted");

    ASSERT_TRUE(server_->click(window->x(200), window->y(firstFieldY)));
    ASSERT_TRUE(server_->type("hello there"));
    ASSERT_TRUE(waitForShownValue("first: hello there")) << log();
    ASSERT_TRUE(server_->xdotool({"mousemove", "--sync", std::to_string(window->x(30)), std::to_string(window->y(firstFieldY))}));
    ASSERT_TRUE(server_->xdotool({"click", "--repeat", "2", "--delay", "80", "1"}));
    ASSERT_EQ(waitForSelection("primary", "hello"), "hello");
    // At the second field's start, before what the first paste left there.
    ASSERT_TRUE(server_->xdotool({"mousemove", "--sync", std::to_string(window->x(14)), std::to_string(window->y(secondFieldY)),
                                  "click", "2"}));
    EXPECT_TRUE(waitForShownValue("second: hellofrom elsewhere")) << log() << server_->savePNG("middle-pasted-own");
    EXPECT_EQ(log().find("controls: first: hello therehello"), std::string::npos) << "pasted into the wrong field";
}

// The date picker: the wheel over a part and the keyboard change the date the row shows.
TEST_F(ControlsScreenTest, TheDateChangesWithTheWheelAndTheKeyboard)
{
    auto demo = start("toolkit_demo",
                      {{"TZ", "Europe/Berlin"}, {"LANG", "en_US.UTF-8"}, {"LC_ALL", std::nullopt}, {"LC_TIME", std::nullopt}});
    auto window = waitForDrawnWindow(1);
    ASSERT_TRUE(window) << log();
    openControls(*window);
    // The value label under the picker: a fingerprint of its dark pixels, to see it redrawn.
    auto label = [&](const Screenshot& s) {
        long print = 0;
        for (int y = 44 + 186; y < 44 + 206; ++y)
            for (int x = 10; x < 310; ++x) print += isDark(window->at(s, x, y)) ? (x * 31 + y) % 97 + 1 : 0;
        return print;
    };
    long shown = label(server_->screenshot());
    ASSERT_GT(shown, 0) << "no value shown; " << server_->savePNG("date-label");

    // In en_US the month comes first: "Feb 10, 2026, 9:05 AM". A click focuses the month; then a
    // notch away from the user is later. (Not the point clicked: moving the pointer where it
    // already is would wait for a move.)
    ASSERT_TRUE(server_->click(window->x(26), window->y(datePickerY)));
    ASSERT_TRUE(server_->xdotool({"mousemove", std::to_string(window->x(30)), std::to_string(window->y(datePickerY))}));
    ASSERT_TRUE(server_->xdotool({"click", "4"}));
    EXPECT_TRUE(waitForShownValue("date: 2026-03-10 09:05")) << log() << server_->savePNG("date-wheel");
    Screenshot afterWheel = waitForScreen(*server_, changeTimeout, [&](const Screenshot& s) { return label(s) != shown; });
    EXPECT_NE(label(afterWheel), shown) << "the label did not change; " << server_->savePNG("date-wheel");

    // Up steps the month, Tab moves to the day, and two digits set the day.
    ASSERT_TRUE(server_->xdotool({"key", "--delay", "30", "Up", "Tab", "2", "5"}));
    EXPECT_TRUE(waitForShownValue("date: 2026-04-25 09:05")) << log() << server_->savePNG("date-keys");
    EXPECT_EQ(log().find("controls: date: 2026-04-02"), std::string::npos) << "the unfinished day was announced";
    shown = label(afterWheel);
    Screenshot afterKeys = waitForScreen(*server_, changeTimeout, [&](const Screenshot& s) { return label(s) != shown; });
    EXPECT_NE(label(afterKeys), shown) << server_->savePNG("date-keys");

    // The keypad, Num Lock off (as the server starts): its Page Down and arrows are the main
    // ones. In the open calendar Page Down moves the day a month, Left a day.
    ASSERT_TRUE(server_->xdotool({"key", "--delay", "30", "space", "KP_Next"}));
    EXPECT_TRUE(waitForShownValue("date: 2026-05-25 09:05")) << log() << server_->savePNG("date-keypad");
    ASSERT_TRUE(server_->xdotool({"key", "--delay", "30", "KP_Left", "KP_Prior", "KP_Prior"}));
    EXPECT_TRUE(waitForShownValue("date: 2026-03-24 09:05")) << log() << server_->savePNG("date-keypad");
}

// A focused field's window wakes only for the caret's blink (a redraw of its rectangle twice a
// second), and not at all once another window has the keyboard: no blink, no timer.
// The segmented control's row: a click on the second segment and Left while it has the focus
// each show in its value; a click on the segment already selected announces nothing.
TEST_F(ControlsScreenTest, TheSegmentedControlPicksWithAClickAndWithTheKeys)
{
    auto demo = start("toolkit_demo");
    auto window = waitForDrawnWindow(1);
    ASSERT_TRUE(window) << log();
    openControls(*window);
    waitForSettled(*window, [](const Screenshot&) { return true; });  // the push's slide ends
    constexpr double segmentY = 44 + 216 + 22;
    ASSERT_TRUE(server_->click(window->x(10 + 225), window->y(segmentY))) << "the second segment";
    EXPECT_TRUE(waitForShownValue("segment: 1 Priority")) << log() << server_->savePNG("segment-clicked");
    // The click left the keyboard focus where it was (no ring); Shift+Tab reaches the control
    // (ringed in blue: the bar's buttons are the stops after it), then Left picks the first segment.
    auto ringed = [&](const Screenshot& shot) {
        auto p = window->at(shot, 11, segmentY);
        return p.b > 180 && p.r < 90 && p.g > 70 && p.g < 140;
    };
    EXPECT_FALSE(ringed(waitForSettled(*window, [](const Screenshot&) { return true; }))) << server_->savePNG("segment-ring");
    bool focused = false;
    for (int stops = 0; stops < 16 && !focused; ++stops) {
        ASSERT_TRUE(server_->xdotool({"key", "shift+Tab"}));
        focused = ringed(waitForSettled(*window, [](const Screenshot&) { return true; }));
    }
    ASSERT_TRUE(focused) << "Shift+Tab never focused the control; " << server_->savePNG("segment-tab");
    ASSERT_TRUE(server_->xdotool({"key", "Left"}));
    EXPECT_TRUE(waitForShownValue("segment: 0 Date")) << log() << server_->savePNG("segment-left");
    auto once = log().find("controls: segment: 1 Priority");
    EXPECT_EQ(log().find("controls: segment: 1 Priority", once + 1), std::string::npos) << "announced twice: " << log();
}

TEST_F(ControlsScreenTest, AFocusedFieldCostsOnlyTheBlinkAndNothingWithoutTheKeyboard)
{
    auto demo = start("toolkit_demo");
    auto window = waitForDrawnWindow(1);
    ASSERT_TRUE(window) << log();
    openControls(*window);
    ASSERT_TRUE(server_->click(window->x(200), window->y(firstFieldY)));

    auto [shown, hidden] = caretSeenShownAndHidden(*window);
    EXPECT_TRUE(shown) << "no caret";
    EXPECT_TRUE(hidden) << "the caret does not blink";
    double focused = settledCpuSeconds(*demo, 10);

    ASSERT_TRUE(server_->focusRootWindow());
    // Gone once the window has heard it lost the keyboard, and gone for good.
    waitForScreen(*server_, changeTimeout, [&](const Screenshot& s) { return !showsCaret(*window, s); });
    EXPECT_EQ(caretSightings(*window).first, 0) << "the caret still shows without the keyboard";
    double unfocused = settledCpuSeconds(*demo, 10);

    std::printf("CPU time over 10 s with a focused field: %.2f s; after the window lost the keyboard: %.2f s\n", focused,
                unfocused);
    RecordProperty("focused_field_cpu_seconds_over_10s", std::to_string(focused));
    RecordProperty("unfocused_window_cpu_seconds_over_10s", std::to_string(unfocused));
    // Twenty small redraws against a bound a polling loop would pass at once.
    EXPECT_LT(focused, 0.3);
    EXPECT_LT(unfocused, 0.05);
}

// A push slides for 0.35 s and a pop as long: about 21 frames each at 60 Hz. Drawing a frame per
// invalidation or per wake-up instead would draw several times that on any machine quick enough
// to; the host's frame log (MIRELDA_HOST_STATS) counts them.
TEST_F(XvfbTest, TransitionsDrawAtMostOneFrameARefresh)
{
    auto demo = start("toolkit_demo", {{"MIRELDA_HOST_STATS", "1"}});
    auto window = waitForDrawnWindow(1);
    ASSERT_TRUE(window) << log();
    auto isPushed = [&](const Screenshot& s) { return isOrange(window->at(s, 2, 300)); };
    ASSERT_TRUE(server_->click(window->x(160), window->y(216)));
    ASSERT_TRUE(isPushed(waitForSettled(*window, isPushed)));
    ASSERT_TRUE(server_->click(window->x(30), window->y(22)));
    auto isBack = [&](const Screenshot& s) { return isWhite(window->at(s, 2, 300)); };
    ASSERT_TRUE(isBack(waitForSettled(*window, isBack)));  // after the pop's last frames

    demo->signal(SIGTERM);
    ASSERT_TRUE(demo->waitForExit(10));
    std::string text = log();
    auto at = text.find("Frames: ");
    ASSERT_NE(at, std::string::npos) << text;
    int frames = std::atoi(text.c_str() + at + 8);
    std::printf("frames for launch, push and pop: %d\n", frames);
    EXPECT_GE(frames, 5) << "the transitions did not animate:\n" << text;  // even on a slow, loaded machine
    EXPECT_LE(frames, 90) << text;
}

// --- The app's own window, and every way it ends ---

enum class Ending { CloseWindow, ControlQ, Interrupt, Terminate, HangUp };
const char* endingName(Ending ending)
{
    switch (ending) {
    case Ending::CloseWindow: return "CloseWindow";
    case Ending::ControlQ: return "ControlQ";
    case Ending::Interrupt: return "SIGINT";
    case Ending::Terminate: return "SIGTERM";
    case Ending::HangUp: return "SIGHUP";
    }
    return "";
}
void PrintTo(Ending ending, std::ostream* out) { *out << endingName(ending); }

class MireldaWindow : public XvfbTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(MireldaWindow, ShowsTheRootScreenUnderTheBarAndSavesOnTheWayOut)
{
    auto app = start("mirelda");
    auto window = waitForDrawnWindow(1);
    ASSERT_TRUE(window) << "no window; log:\n" << log();
    Screenshot shot = server_->screenshot();
    EXPECT_TRUE(isBarColour(window->at(shot, 2, 36))) << describe(window->at(shot, 2, 36)) << "; "
                                                      << server_->savePNG("mirelda");
    EXPECT_FALSE(isBarColour(window->at(shot, 160, 300))) << "the content is not below the bar";
    EXPECT_FALSE(fileExists(savedEventsPath())) << "saved before the end";

    switch (GetParam()) {
    case Ending::CloseWindow: ASSERT_TRUE(server_->requestClose(window_)); break;
    case Ending::ControlQ:
        ASSERT_TRUE(server_->xdotool({"key", "ctrl+q"}));
        break;
    case Ending::Interrupt: app->signal(SIGINT); break;
    case Ending::Terminate: app->signal(SIGTERM); break;
    case Ending::HangUp: app->signal(SIGHUP); break;
    }
    auto status = app->waitForExit(10);
    ASSERT_TRUE(status) << "still running; log:\n" << log();
    EXPECT_EQ(exitDescription(*status), "exit 0") << log();
    EXPECT_TRUE(fileExists(savedEventsPath())) << "applicationWillTerminate did not save; log:\n" << log();
}

INSTANTIATE_TEST_SUITE_P(Endings, MireldaWindow,
                         ::testing::Values(Ending::CloseWindow, Ending::ControlQ, Ending::Interrupt, Ending::Terminate,
                                           Ending::HangUp),
                         [](const auto& testCase) { return std::string(endingName(testCase.param)); });

// On X11 the canvas reaches the server through SDL's shared-memory window surface: no GL driver
// is loaded (the software one alone held some 60 MB and a dozen threads).
TEST_F(XvfbTest, TheWindowShowsItsFramesWithoutAGLDriver)
{
    auto app = start("mirelda");
    auto window = waitForDrawnWindow(1);
    ASSERT_TRUE(window) << "no window; log:\n" << log();
    std::string maps = readFile("/proc/" + std::to_string(app->pid()) + "/maps");
    for (const char* library : {"libGL", "libEGL", "_dri.so", "libLLVM"})
        EXPECT_EQ(maps.find(library), std::string::npos) << library << " is loaded";
}

// At 2x a desktop-sized window is larger than a laptop's screen: it opens at the desktop's scale
// within the screen, its top (the bar with its buttons) on it, with the points the screen leaves.
TEST_F(XvfbTest, AWindowLargerThanTheScreenOpensWithinIt)
{
    server_ = std::make_unique<XvfbServer>(1280, 800);
    ASSERT_TRUE(server_->isRunning()) << "Xvfb did not start";
    auto app = start("mirelda", {{"GDK_SCALE", "2"}});
    auto window = waitForDrawnWindow(2);
    ASSERT_TRUE(window) << "no window; log:\n" << log();
    const WindowGeometry& g = window->geometry;
    EXPECT_GE(g.y, 0);
    EXPECT_GE(g.x, 0);
    EXPECT_LE(g.y + g.height, 800);
    EXPECT_LE(g.x + g.width, 1280);
    EXPECT_EQ(g.width, 1280) << "not the screen's width";
    EXPECT_EQ(g.height, 720) << "not the screen's height less a title bar's room";
    Screenshot shot = server_->screenshot();
    EXPECT_TRUE(isBarColour(window->at(shot, 2, 36))) << "the bar is not on the screen; " << server_->savePNG("fitted");
    // The bar is 44 points at 2 (88 pixels), not stretched from a lower scale.
    EXPECT_FALSE(isBarColour(window->at(shot, 2, 46))) << describe(window->at(shot, 2, 46)) << " below the bar; "
                                                       << server_->savePNG("fitted");
    ASSERT_TRUE(server_->requestClose(window_));
    ASSERT_TRUE(app->waitForExit(10));
}

// The window opens at a desktop size, comes back where the person left it and at that size, and
// never where no screen is: a remembered place on a screen since unplugged puts it on this one.
TEST_F(XvfbTest, TheWindowComesBackWhereItWasLeftAndOnAScreenThatIsThere)
{
    auto app = start("mirelda");
    auto window = waitForDrawnWindow(1);
    ASSERT_TRUE(window) << "no window; log:\n" << log();
    EXPECT_EQ(window->geometry.width, 800);
    EXPECT_EQ(window->geometry.height, 600);
    // Its minimum, for the window manager to hold (the X server alone does not).
    auto minimum = server_->minimumSize(window_);
    ASSERT_TRUE(minimum) << "no minimum size";
    EXPECT_EQ(minimum->first, 360) << "narrower than the bar's items need";
    EXPECT_EQ(minimum->second, 360);
    // Moved and made smaller.
    ASSERT_TRUE(server_->xdotool({"windowmove", std::to_string(window_), "130", "90"}));
    auto moved = [&](int width, int height) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(changeTimeout);
        std::optional<WindowGeometry> g;
        while (std::chrono::steady_clock::now() < deadline) {
            g = server_->geometry(window_);
            if (g && g->x == 130 && g->y == 90 && g->width == width && g->height == height) return g;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return std::optional<WindowGeometry>();
    };
    ASSERT_TRUE(server_->resize(window_, 520, 430));
    ASSERT_TRUE(moved(520, 430));
    ASSERT_TRUE(server_->requestClose(window_));
    ASSERT_TRUE(app->waitForExit(10));
    std::string state = scratch_.path() + "/.local/state/mirelda/Window.plist";
    ASSERT_TRUE(fileExists(state)) << log();
    auto reopen = [&] {
        app = start("mirelda");
        window = waitForDrawnWindow(1);
        return window.has_value();
    };
    auto close = [&] { return server_->requestClose(window_) && app->waitForExit(10).has_value(); };

    ASSERT_TRUE(reopen()) << "no window; log:\n" << log();
    EXPECT_EQ(window->geometry.x, 130);
    EXPECT_EQ(window->geometry.y, 90);
    EXPECT_EQ(window->geometry.width, 520);
    EXPECT_EQ(window->geometry.height, 430);
    ASSERT_TRUE(close());

    // Left on a screen to the right that is no longer there.
    ASSERT_TRUE(SDLHostWriteWindowState(state, {2400, 300, 500, 400, false}));
    ASSERT_TRUE(reopen()) << "no window; log:\n" << log();
    const WindowGeometry& g = window->geometry;
    EXPECT_EQ(g.width, 500);
    EXPECT_EQ(g.height, 400);
    EXPECT_GE(g.x, 0);
    EXPECT_GE(g.y, 0);
    EXPECT_LE(g.x + g.width, 1600);
    EXPECT_LE(g.y + g.height, 1400);
    ASSERT_TRUE(close());

    // Left maximised: it asks the window manager to maximise it again, over the size it had
    // before, which it keeps for when it is restored.
    ASSERT_TRUE(SDLHostWriteWindowState(state, {130, 90, 520, 430, true}));
    ASSERT_TRUE(reopen()) << "no window; log:\n" << log();
    EXPECT_NE(server_->windowProperty(window_, "_NET_WM_STATE").find("_NET_WM_STATE_MAXIMIZED_VERT"), std::string::npos)
        << server_->windowProperty(window_, "_NET_WM_STATE");
    ASSERT_TRUE(close());
    auto remembered = SDLHostReadWindowState(state);
    ASSERT_TRUE(remembered) << readFile(state);
    EXPECT_TRUE(remembered->maximized);
    EXPECT_EQ(remembered->width, 520);
    EXPECT_EQ(remembered->height, 430);

    // A file that is not a window's state: the first window's size again, nothing refused.
    std::ofstream(state, std::ios::trunc) << "\x89PNG not a state";
    ASSERT_TRUE(reopen()) << "no window; log:\n" << log();
    EXPECT_EQ(window->geometry.width, 800);
    EXPECT_EQ(window->geometry.height, 600);
    ASSERT_TRUE(close());
}

// On Wayland a lost compositor is no fatal error: SDL turns it into a quit, and the app ends (and
// saves) as on any quit. The compositor is Weston nested in the X server, which gives it the
// output and seat a real session has (its headless backend has neither, and SDL 2.26 then
// crashes in SDL_Init).
TEST_F(XvfbTest, OnWaylandTheAppSavesWhenTheCompositorGoesAway)
{
    const char* weston = "/usr/bin/weston";
    if (::access(weston, X_OK) != 0) FAIL() << "Weston is not installed (" << weston << "): tools/setup.sh installs it";
    std::string runtime = scratch_.file("runtime");
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    ChildProcess::Options westonOptions;
    westonOptions.environment = server_->environment();
    westonOptions.environment["XDG_RUNTIME_DIR"] = runtime;
    westonOptions.logPath = scratch_.file("weston.log");
    ChildProcess compositor({weston, "--backend=x11-backend.so", "--use-pixman", "--socket=wayland-mirelda", "--idle-time=0"},
                            westonOptions);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(windowTimeout);
    while (!fileExists(runtime + "/wayland-mirelda") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fileExists(runtime + "/wayland-mirelda")) << readFile(scratch_.file("weston.log"));

    auto app = start("mirelda", {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", "wayland-mirelda"}, {"XDG_RUNTIME_DIR", runtime}});
    // The window is open once the app answers a second start (its socket is there from the launch on).
    std::string listening = scratch_.file("data") + "/mirelda/.SavedEvents.socket";
    bool shown = false;
    while (!(shown = HostActivation::activate(listening, 0.5)) && app->isRunning() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(shown) << "no window on Wayland; log:\n" << log();
    EXPECT_FALSE(fileExists(savedEventsPath())) << "saved before the end";
    // Its frames reach the compositor (in shared-memory buffers of the host's own): somewhere in
    // Weston's window the navigation bar shows, some 320 by 44 pixels of it.
    auto barPixels = [](const Screenshot& shot) {
        int count = 0;
        for (int y = 0; y < shot.height; y += 2)
            for (int x = 0; x < shot.width; x += 2) count += isBarColour(shot.at(x, y));
        return count * 4;
    };
    Screenshot shot = waitForScreen(*server_, changeTimeout, [&](const Screenshot& s) { return barPixels(s) >= 10000; });
    EXPECT_GE(barPixels(shot), 10000) << "no bar on the screen; " << server_->savePNG("wayland");

    compositor.signal(SIGKILL);
    auto status = app->waitForExit(20);
    ASSERT_TRUE(status) << "still running without its compositor; log:\n" << log();
    EXPECT_EQ(exitDescription(*status), "exit 0") << log();
    EXPECT_TRUE(fileExists(savedEventsPath())) << "applicationWillTerminate did not save; log:\n" << log();
}

TEST_F(XvfbTest, SigUsr1SendsTheOpenWindowAMemoryWarningAndSigUsr2OnlyWakesIt)
{
    auto app = start("mirelda");
    ASSERT_TRUE(waitForDrawnWindow(1)) << log();
    app->signal(SIGUSR2);
    app->signal(SIGUSR1);
    EXPECT_TRUE(waitForLogLine("Received a memory warning (SIGUSR1)")) << log();
    EXPECT_TRUE(app->isRunning()) << "a memory warning or SIGUSR2 does not end the app";
    app->signal(SIGTERM);
    auto status = app->waitForExit(10);
    ASSERT_TRUE(status) << log();
    EXPECT_EQ(exitDescription(*status), "exit 0") << log();
}

// --- No display: the window host runs headless and still ends and saves on a signal ---

// How a display can be missing: none named, or one named that no server answers.
struct NoDisplayCase {
    const char* name;
    std::optional<std::string> display;
};

void PrintTo(const NoDisplayCase& c, std::ostream* out) { *out << c.name; }

class MireldaWithoutDisplay : public ::testing::TestWithParam<NoDisplayCase> {
protected:
    std::unique_ptr<ChildProcess> start(std::vector<int> ignored = {})
    {
        ChildProcess::Options options;
        options.environment = {{"DISPLAY", GetParam().display}, {"WAYLAND_DISPLAY", std::nullopt},
                               {"SDL_VIDEODRIVER", std::nullopt}, {"XDG_DATA_HOME", scratch_.file("data")},
                               {"HOME", scratch_.path()}};
        options.logPath = scratch_.file("log");
        options.ignoredSignals = std::move(ignored);
        auto child = std::make_unique<ChildProcess>(std::vector<std::string>{binaryDir() + "/mirelda"}, options);
        // The host logs its one line once it is about to wait.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (log().find(marker) == std::string::npos && std::chrono::steady_clock::now() < deadline && child->isRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return child;
    }
    std::string log() const { return readFile(scratch_.file("log")); }
    std::string savedEventsPath() const { return scratch_.file("data") + "/mirelda/SavedEvents.plist"; }

    static constexpr const char* marker = "running without a window";
    TemporaryDirectory scratch_;
};

TEST_P(MireldaWithoutDisplay, LogsOnceWaitsAndEndsOnHangUp)
{
    auto app = start();
    std::string text = log();
    ASSERT_NE(text.find(marker), std::string::npos) << text;
    EXPECT_EQ(text.find(marker), text.rfind(marker)) << "logged more than once:\n" << text;
    ASSERT_TRUE(app->isRunning());

    app->signal(SIGHUP);
    auto status = app->waitForExit(10);
    ASSERT_TRUE(status);
    EXPECT_EQ(exitDescription(*status), "exit 0");
    EXPECT_TRUE(fileExists(savedEventsPath()));
}

// nohup starts a program with SIGHUP ignored so that a hang-up does not end it; the host keeps that.
TEST_P(MireldaWithoutDisplay, KeepsRunningThroughAnIgnoredHangUp)
{
    auto app = start({SIGHUP});
    app->signal(SIGHUP);
    EXPECT_FALSE(app->waitForExit(0.5)) << "ended by an ignored SIGHUP";

    app->signal(SIGTERM);
    auto status = app->waitForExit(10);
    ASSERT_TRUE(status);
    EXPECT_EQ(exitDescription(*status), "exit 0");
    EXPECT_TRUE(fileExists(savedEventsPath()));
}

INSTANTIATE_TEST_SUITE_P(Displays, MireldaWithoutDisplay,
                         ::testing::Values(NoDisplayCase{"NoneSet", std::nullopt},
                                           // No server listens on a display number this high.
                                           NoDisplayCase{"Unreachable", ":64999"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace

// --- The app end to end in its window, by keys and the pointer, on a file plistlib wrote ---

class MireldaEndToEnd : public XvfbTest {
protected:
    // Runs a Python snippet with the saved-events path as its argument; true when it exits 0.
    bool python(const std::string& script, std::string* output = nullptr)
    {
        std::string path = scratch_.file("script.py");
        writeFile(path, script);
        auto result = runCommand({"/usr/bin/python3", path, savedEventsPath()});
        if (output) *output = result.output;
        return result.exitCode == 0;
    }
    // The saved-events file, made by plistlib: four events over three days (Old chore alone on
    // the first, completed; Pay rent and Dentist on the second; File taxes on the third).
    bool writeFourEvents()
    {
        return python(R"(
import datetime, os, plistlib, sys
utc = datetime.timezone.utc
events = [
    {"title": "Old chore", "category": "Home", "dueDate": datetime.datetime(2026, 11, 1, 10, 0, tzinfo=utc),
     "priority": 4.0, "isCompleted": True},
    {"title": "Pay rent", "category": "Home", "dueDate": datetime.datetime(2027, 1, 5, 9, 0, tzinfo=utc),
     "priority": 2.0, "isCompleted": False},
    {"title": "Dentist", "category": "Health", "dueDate": datetime.datetime(2027, 1, 5, 14, 0, tzinfo=utc),
     "priority": 1.0, "isCompleted": False},
    {"title": "File taxes", "category": "Work", "dueDate": datetime.datetime(2027, 1, 7, 10, 0, tzinfo=utc),
     "priority": 3.0, "isCompleted": False},
]
os.makedirs(os.path.dirname(sys.argv[1]), exist_ok=True)
with open(sys.argv[1], "wb") as f:
    plistlib.dump(events, f)
)");
    }
    bool waitForTitle(const std::string& title)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(changeTimeout);
        while (std::chrono::steady_clock::now() < deadline) {
            if (server_->windowTitle(window_) == title) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Presses the keys, then waits for the window's picture to settle (slides and deletions end).
    bool keys(const WindowPoints& window, std::vector<std::string> names)
    {
        names.insert(names.begin(), {"key", "--delay", "60"});
        bool sent = server_->xdotool(names);
        settle(window);
        return sent;
    }
    void settle(const WindowPoints& window)
    {
        waitForSettled(window, [](const Screenshot&) { return true; });
    }
    // A list's rows begin below the bar, 74 points with its prompt line (the category's name):
    // the window's y at y points from the list's top.
    static double listY(double y) { return 74 + y; }
    // Rows are 44 points under 22-point day headers: whether the strip at y shows a header.
    static bool headerAt(const WindowPoints& window, const Screenshot& shot, double y)
    {
        auto p = window.at(shot, 3, y);
        // The header's slate (about 96, 109, 127): darker than the list's tint (199, 209, 225) and
        // a row's white, far from the highlight's blue.
        return p.r > 80 && p.r < 140 && std::abs(p.r - p.b) < 40;
    }
    // Dark or red ink in the row band from y to y + 44, in the title's column (from `left`).
    static int inkInRow(const WindowPoints& window, const Screenshot& shot, double y, double left = 40)
    {
        int ink = 0;
        for (double py = y + 6; py < y + 38; py += 1)
            for (double px = left; px < left + 180; px += 1) {
                auto p = window.at(shot, px, py);
                if (p.r + p.g + p.b < 450) ++ink;
            }
        return ink;
    }
};

TEST_F(MireldaEndToEnd, BrowsesSwitchesDeletesAddsAndEditsThenSavesExactlyThat)
{
    ASSERT_TRUE(writeFourEvents());
    auto startedAt = std::chrono::system_clock::now();
    auto app = start("mirelda", {{"TZ", "UTC"}, {"LANG", "en_US.UTF-8"}});
    auto window = waitForDrawnWindow(1);
    ASSERT_TRUE(window) << "no window; log:\n" << log();
    ASSERT_TRUE(waitForTitle("Mirelda"));

    // The root has the focus on "All Events": Return opens it. Each step waits for the picture
    // it makes (a loaded machine may take longer than any fixed pause to answer a key).
    auto header = [&](double y) { return [&, y](const Screenshot& shot) { return headerAt(*window, shot, y); }; };
    auto noHeader = [&](double y) { return [&, y](const Screenshot& shot) { return !headerAt(*window, shot, y); }; };
    ASSERT_TRUE(keys(*window, {"Return"}));
    ASSERT_TRUE(waitForTitle("All Events")) << server_->savePNG("e2e-open");
    EXPECT_TRUE(headerAt(*window, waitForSettled(*window, header(listY(11))), listY(11)))
        << "a day's header heads the list; " << server_->savePNG("e2e-date");

    // A memory warning while the list shows (a loaded machine's memory pressure sends them at any
    // moment) changes nothing of what follows. Then the priority mode and back: no header, then
    // the headers again.
    app->signal(SIGUSR1);
    ASSERT_TRUE(waitForLogLine("Received a memory warning (SIGUSR1)")) << log();
    ASSERT_TRUE(server_->xdotool({"key", "ctrl+2"}));
    EXPECT_FALSE(headerAt(*window, waitForSettled(*window, noHeader(listY(11))), listY(11))) << server_->savePNG("e2e-priority");
    ASSERT_TRUE(server_->xdotool({"key", "ctrl+1"}));
    EXPECT_TRUE(headerAt(*window, waitForSettled(*window, header(listY(11))), listY(11))) << server_->savePNG("e2e-date-again");

    // Delete the first row (Old chore, the day's only event) with the keyboard, Home taking the
    // highlight there from the event it followed through the modes: Thu, Jan 7's header comes
    // up to 110 (from the list's top).
    ASSERT_TRUE(server_->xdotool({"key", "--delay", "60", "Home", "Delete", "Return"}));
    ASSERT_TRUE(headerAt(*window, waitForSettled(*window, header(listY(121))), listY(121))) << server_->savePNG("e2e-key-delete");
    // Now: header, Pay rent (22), Dentist (66), header (110), File taxes (132); once Dentist
    // goes, the second header moves up to 66.
    // Delete Dentist with a drag to the left, then its Delete button.
    // The row's Delete button stands at its right end, whatever the window's width.
    double deleteX = window->geometry.width / window->scale - 16;
    std::vector<std::pair<int, int>> swipe;
    for (double x = deleteX - 14; x >= deleteX - 214; x -= 25) swipe.emplace_back(window->x(x), window->y(listY(88)));
    ASSERT_TRUE(server_->drag(swipe));
    Screenshot swiped =
        waitForSettled(*window, [&](const Screenshot& shot) { return isRed(window->at(shot, deleteX, listY(88))); });
    ASSERT_TRUE(isRed(window->at(swiped, deleteX, listY(88)))) << "no Delete button; " << server_->savePNG("e2e-swipe");
    ASSERT_TRUE(server_->click(window->x(deleteX), window->y(listY(88))));
    Screenshot deleted = waitForSettled(*window, [&](const Screenshot& shot) { return headerAt(*window, shot, listY(77)); });
    ASSERT_TRUE(headerAt(*window, deleted, listY(77))) << "the row did not go; " << server_->savePNG("e2e-swiped");

    // Add an event: Edit, Add, the title, Tab, the category; the due date is the picker's.
    // (The editor's caret blinks, so its picture never holds still: its slide is waited for.)
    ASSERT_TRUE(server_->xdotool({"key", "--delay", "60", "ctrl+e", "ctrl+n"}));
    // Keys typed while the editor slides in wait for it to be in place.
    ASSERT_TRUE(waitForTitle("New Event")) << server_->savePNG("e2e-add");
    ASSERT_TRUE(server_->type("Buy paint"));
    ASSERT_TRUE(server_->xdotool({"key", "Tab"}));  // in the editor, whose caret blinks: no settling
    ASSERT_TRUE(server_->type("Home"));
    ASSERT_TRUE(keys(*window, {"ctrl+s"}));
    ASSERT_TRUE(waitForTitle("All Events")) << server_->savePNG("e2e-saved");
    ASSERT_TRUE(keys(*window, {"ctrl+e"}));

    // Edit Pay rent: the new event's day comes first (header, row at 22), then Pay rent's day
    // (header at 66, the row at 88).
    ASSERT_TRUE(server_->click(window->x(120), window->y(listY(110))));
    ASSERT_TRUE(waitForTitle("Event Details")) << server_->savePNG("e2e-edit");
    ASSERT_TRUE(server_->xdotool({"key", "End"}));
    ASSERT_TRUE(server_->type(" now"));
    ASSERT_TRUE(keys(*window, {"ctrl+s"}));
    ASSERT_TRUE(waitForTitle("All Events")) << server_->savePNG("e2e-edited");

    ASSERT_TRUE(server_->requestClose(window_));
    auto status = app->waitForExit(10);
    ASSERT_TRUE(status) << "still running; log:\n" << log();
    EXPECT_EQ(exitDescription(*status), "exit 0") << log();

    // Exactly the expected events, every value; the new one due a day after the launch.
    long long launched = std::chrono::duration_cast<std::chrono::seconds>(startedAt.time_since_epoch()).count();
    std::string report;
    EXPECT_TRUE(python(R"(
import datetime, plistlib, sys
utc = datetime.timezone.utc
events = plistlib.load(open(sys.argv[1], "rb"))  # dates as naive UTC
by_title = {e["title"]: e for e in events}
problems = []
if sorted(by_title) != ["Buy paint", "File taxes", "Pay rent now"] or len(events) != 3:
    problems.append("titles: %r" % [e.get("title") for e in events])
expect = {
    "Pay rent now": {"title": "Pay rent now", "category": "Home", "dueDate": datetime.datetime(2027, 1, 5, 9, 0),
                     "priority": 2.0, "isCompleted": False},
    "File taxes": {"title": "File taxes", "category": "Work", "dueDate": datetime.datetime(2027, 1, 7, 10, 0),
                   "priority": 3.0, "isCompleted": False},
}
uids = {e.get("uid") for e in events}
if len(uids) != len(events) or not all(isinstance(u, str) and len(u) == 36 for u in uids):
    problems.append("uids: %r" % uids)
for e in events:
    e.pop("uid", None)
for title, want in expect.items():
    if by_title.get(title) != want:
        problems.append("%s: %r" % (title, by_title.get(title)))
paint = by_title.get("Buy paint", {})
launched = datetime.datetime.fromtimestamp()" + std::to_string(launched) + R"(, utc).replace(tzinfo=None)
due = paint.get("dueDate")
if set(paint) != {"title", "category", "dueDate", "priority", "isCompleted"} or paint.get("category") != "Home" \
        or paint.get("isCompleted") is not False or abs(paint.get("priority", 0) - 0.1) > 1e-6 or due is None \
        or not (launched + datetime.timedelta(hours=23) <= due <= launched + datetime.timedelta(hours=25, minutes=5)):
    problems.append("Buy paint: %r" % paint)
print("\n".join(problems))
sys.exit(1 if problems else 0)
)", &report)) << report << "\nlog:\n" << log();

    // A second launch shows them: three rows under their days.
    auto again = start("mirelda", {{"TZ", "UTC"}, {"LANG", "en_US.UTF-8"}});
    auto second = waitForDrawnWindow(1);
    ASSERT_TRUE(second) << log();
    ASSERT_TRUE(waitForTitle("Mirelda"));
    ASSERT_TRUE(keys(*second, {"Return"}));
    ASSERT_TRUE(waitForTitle("All Events"));
    settle(*second);
    Screenshot shown = server_->screenshot();
    for (double y : {22.0, 88.0, 154.0})
        EXPECT_GT(inkInRow(*second, shown, listY(y)), 40) << "no row at " << y << "; " << server_->savePNG("e2e-second");
    EXPECT_EQ(inkInRow(*second, shown, listY(198)), 0) << "a fourth row; " << server_->savePNG("e2e-second");
    ASSERT_TRUE(server_->requestClose(window_));
    ASSERT_TRUE(again->waitForExit(10));
}

// An edit in progress is never lost: SIGTERM keeps it as a draft that the next start opens in
// the editor, and closing that window asks first; Return saves it and the app quits.
// The right button opens a row's menu in the real window, and its keys work it: Pay rent is marked
// completed, and Ctrl+Z then takes that back and Ctrl+Shift+Z does it again; the file has it.
TEST_F(MireldaEndToEnd, ARightClickOpensTheRowsMenuAndItsChoiceIsSavedAndUndoable)
{
    ASSERT_TRUE(writeFourEvents());
    auto app = start("mirelda", {{"TZ", "UTC"}, {"LANG", "en_US.UTF-8"}});
    auto window = waitForDrawnWindow(1);
    ASSERT_TRUE(window) << "no window; log:\n" << log();
    ASSERT_TRUE(keys(*window, {"Return"}));
    ASSERT_TRUE(waitForTitle("All Events")) << server_->savePNG("menu-open");
    // Rows: Old chore (22 to 66 from the list's top), the next day's header, Pay rent (88 to 132).
    auto menuShown = [&](const Screenshot& shot) {
        auto p = window->at(shot, 230, listY(110 + 20));
        return p.r > 245 && p.g > 245 && p.b > 245;  // the menu's white panel over the row's grey-blue
    };
    waitForSettled(*window, [&](const Screenshot& shot) { return !menuShown(shot); });
    ASSERT_TRUE(server_->xdotool({"mousemove", std::to_string(window->x(120)), std::to_string(window->y(listY(110))),
                                  "click", "3"}));
    ASSERT_TRUE(menuShown(waitForSettled(*window, menuShown))) << "no menu; " << server_->savePNG("menu-shown");
    // Open, Mark Completed, Delete: the second.
    ASSERT_TRUE(server_->xdotool({"key", "--delay", "60", "Down", "Down", "Return"}));
    ASSERT_FALSE(menuShown(waitForSettled(*window, [&](const Screenshot& shot) { return !menuShown(shot); })))
        << server_->savePNG("menu-chosen");
    ASSERT_TRUE(server_->xdotool({"key", "--delay", "60", "ctrl+z", "ctrl+shift+z"}));

    ASSERT_TRUE(server_->requestClose(window_));
    auto status = app->waitForExit(10);
    ASSERT_TRUE(status) << "still running; log:\n" << log();
    EXPECT_EQ(exitDescription(*status), "exit 0") << log();
    std::string report;
    EXPECT_TRUE(python(R"(
import plistlib, sys
done = {e["title"]: e["isCompleted"] for e in plistlib.load(open(sys.argv[1], "rb"))}
want = {"Old chore": True, "Pay rent": True, "Dentist": False, "File taxes": False}
print("" if done == want else "completion: %r" % done)
sys.exit(0 if done == want else 1)
)", &report)) << report << "\nlog:\n" << log();
}

TEST_F(MireldaEndToEnd, AnEditInProgressOutlivesSIGTERMAndClosingTheWindowAsks)
{
    ASSERT_TRUE(writeFourEvents());
    std::string draft = scratch_.file("data") + "/mirelda/SavedEvents.draft.plist";
    auto app = start("mirelda", {{"TZ", "UTC"}, {"LANG", "en_US.UTF-8"}});
    auto window = waitForDrawnWindow(1);
    ASSERT_TRUE(window) << "no window; log:\n" << log();
    ASSERT_TRUE(keys(*window, {"Return"}));
    ASSERT_TRUE(waitForTitle("All Events")) << server_->savePNG("draft-open");
    ASSERT_TRUE(keys(*window, {"Return"}));  // the first row, Old chore
    ASSERT_TRUE(waitForTitle("Event Details")) << server_->savePNG("draft-editor");
    // The title field's row (its caret blinks: the picture never settles) gains the typed ink.
    // The editor's column of fields is 320 points wide, centred.
    double titleLeft = window->geometry.width / window->scale / 2 - 120;
    int before = inkInRow(*window, server_->screenshot(), 72, titleLeft);
    ASSERT_TRUE(server_->xdotool({"key", "End"}));
    ASSERT_TRUE(server_->type(" done"));
    bool typed = false;
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(changeTimeout);
         !typed && std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(std::chrono::milliseconds(50)))
        typed = inkInRow(*window, server_->screenshot(), 72, titleLeft) > before + 60;
    ASSERT_TRUE(typed) << "the typing did not show; " << server_->savePNG("draft-typed");
    app->signal(SIGTERM);
    auto status = app->waitForExit(20);
    ASSERT_TRUE(status) << "still running; log:\n" << log();
    EXPECT_EQ(exitDescription(*status), "exit 0") << log();
    ASSERT_TRUE(fileExists(draft)) << log();
    EXPECT_NE(readFile(savedEventsPath()).find("<string>Old chore</string>"), std::string::npos);

    auto again = start("mirelda", {{"TZ", "UTC"}, {"LANG", "en_US.UTF-8"}});
    window = waitForDrawnWindow(1);
    ASSERT_TRUE(window) << "no window; log:\n" << log();
    ASSERT_TRUE(waitForTitle("Event Details")) << "the draft is not open; " << server_->savePNG("draft-again");
    ASSERT_TRUE(server_->requestClose(window_));
    EXPECT_FALSE(again->waitForExit(1.5)) << "quit without asking; log:\n" << log();
    ASSERT_TRUE(server_->xdotool({"key", "Return"}));
    status = again->waitForExit(20);
    ASSERT_TRUE(status) << "still running; log:\n" << log();
    EXPECT_EQ(exitDescription(*status), "exit 0") << log();
    EXPECT_NE(readFile(savedEventsPath()).find("<string>Old chore done</string>"), std::string::npos)
        << readFile(savedEventsPath());
    EXPECT_FALSE(fileExists(draft));
}

// The X server going away (killed, or the session ending) is fatal to an X client, but not to
// what the user changed: the app ends as a quit does, the file holds the change, and the exit
// status says whether it does (1 only when the save failed, as on any other ending).
TEST_F(MireldaEndToEnd, AChangeIsSavedWhenTheDisplayServerGoesAway)
{
    struct Case {
        const char* name;
        bool blockTheSave;  // a folder where the file was, so that nothing can be renamed over it
        const char* status;
    };
    const Case cases[] = {{"saved", false, "exit 0"}, {"save failed", true, "exit 1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != cases) server_ = std::make_unique<XvfbServer>();  // the last case killed its own
        ASSERT_TRUE(server_->isRunning()) << "Xvfb did not start";
        std::filesystem::remove_all(savedEventsPath());
        ASSERT_TRUE(writeFourEvents());
        auto app = start("mirelda", {{"TZ", "UTC"}, {"LANG", "en_US.UTF-8"}});
        auto window = waitForDrawnWindow(1);
        ASSERT_TRUE(window) << "no window; log:\n" << log();
        ASSERT_TRUE(keys(*window, {"Return"}));
        ASSERT_TRUE(waitForTitle("All Events")) << server_->savePNG("lost-open");
        // Changes are saved as they happen: a save that is to fail is blocked before the change.
        if (c.blockTheSave) {
            std::filesystem::remove(savedEventsPath());
            std::filesystem::create_directory(savedEventsPath());
        }
        // Old chore, the highlighted first row and its day's only event, goes with the keyboard:
        // the last day's header comes up from 176 to 110 (from the list's top).
        ASSERT_TRUE(server_->xdotool({"key", "--delay", "60", "Delete", "Return"}));
        auto deleted = [&](const Screenshot& shot) { return headerAt(*window, shot, listY(121)); };
        ASSERT_TRUE(deleted(waitForSettled(*window, deleted))) << server_->savePNG("lost-deleted");

        server_->kill();
        auto status = app->waitForExit(20);
        ASSERT_TRUE(status) << "still running without its display; log:\n" << log();
        EXPECT_EQ(exitDescription(*status), c.status) << log();
        EXPECT_NE(log().find("connection to the display was lost"), std::string::npos) << log();
        if (c.blockTheSave) {
            EXPECT_NE(log().find("Events not saved"), std::string::npos) << log();
            continue;
        }
        std::string report;
        EXPECT_TRUE(python(R"(
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    titles = sorted(event["title"] for event in plistlib.load(f))
print(titles)
sys.exit(0 if titles == ["Dentist", "File taxes", "Pay rent"] else 1)
)", &report)) << report << "\nlog:\n" << log();
    }
}

namespace {
// Ends the processes whose command line names the folder (the accessibility bus the session bus
// started for a test, left without its parent); the rest of the machine's are not looked at twice.
void killProcessesNaming(const std::string& folder)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string commandLine = readFile(entry.path().string() + "/cmdline");
        if (commandLine.find(folder) != std::string::npos) ::kill(std::stoi(name), SIGKILL);
    }
}
}  // namespace

// The end of a session: the X server, the session bus (with the accessibility bridge on it) and
// the app told to quit all go at once, in every order and with gaps of a few milliseconds.
// Whatever goes first, the app saves and exits 0, never crashing on what went away.
TEST_F(MireldaEndToEnd, AnEndingThatSavedExitsZeroWhateverGoesAwayAroundIt)
{
    const char* daemon = "/usr/bin/dbus-daemon";
    // The set-up installs it: without it the test fails rather than passing unseen.
    ASSERT_EQ(::access(daemon, X_OK), 0) << "dbus-daemon is not installed (" << daemon << ")";
    std::mt19937 random(20270103);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    // Rounds until the budget is spent, 12 at most: a loaded machine runs fewer.
    auto budget = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int rounds = 0;
    for (; rounds < 12 && (rounds < 3 || std::chrono::steady_clock::now() < budget); ++rounds) {
        SCOPED_TRACE("round " + std::to_string(rounds));
        if (rounds > 0) server_ = std::make_unique<XvfbServer>();
        ASSERT_TRUE(server_->isRunning()) << "Xvfb did not start";
        std::filesystem::remove_all(scratch_.file("data"));
        ASSERT_TRUE(writeFourEvents());
        writeFile(scratch_.file("log"), "");
        std::string runtime = scratch_.file("runtime-" + std::to_string(rounds));
        ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
        struct Cleanup {
            std::string folder;
            ~Cleanup() { killProcessesNaming(folder); }
        } cleanup{runtime};
        std::string address = "unix:path=" + runtime + "/bus";
        ChildProcess::Options busOptions;
        busOptions.environment = {{"XDG_RUNTIME_DIR", runtime}, {"HOME", scratch_.path()}, {"DISPLAY", server_->display()}};
        busOptions.logPath = scratch_.file("bus.log");
        ChildProcess sessionBus({daemon, "--session", "--nofork", "--nopidfile", "--address=" + address}, busOptions);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(windowTimeout);
        while (!fileExists(runtime + "/bus") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(fileExists(runtime + "/bus")) << readFile(scratch_.file("bus.log"));

        auto app = start("mirelda", {{"DBUS_SESSION_BUS_ADDRESS", address}, {"XDG_RUNTIME_DIR", runtime}});
        // The window is open once the app answers a second start.
        std::string socket = scratch_.file("data") + "/mirelda/.SavedEvents.socket";
        bool shown = false;
        while (!(shown = HostActivation::activate(socket, 0.5)) && app->isRunning() &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(shown) << "no window; log:\n" << log();
        // Now and then the bridge is still starting, now and then it is on the bus.
        std::this_thread::sleep_for(std::chrono::milliseconds(pick(0, 300)));

        std::vector<int> order{0, 1, 2};
        std::shuffle(order.begin(), order.end(), random);
        for (int what : order) {
            if (what == 0) server_->kill();
            else if (what == 1) sessionBus.signal(SIGKILL);
            else app->signal(SIGTERM);
            std::this_thread::sleep_for(std::chrono::milliseconds(pick(0, 20)));
        }
        auto status = app->waitForExit(20);
        ASSERT_TRUE(status) << "still running; log:\n" << log();
        EXPECT_EQ(exitDescription(*status), "exit 0") << log();
        EXPECT_TRUE(python(R"(
import plistlib, sys
with open(sys.argv[1], "rb") as f:
    sys.exit(0 if len(plistlib.load(f)) == 4 else 1)
)")) << log();
        if (HasFailure()) break;
    }
    EXPECT_GE(rounds, 3);
}

// A second start of the app while one runs: the running one comes to the front, or, where it
// cannot be asked, a message says so; either way the second exits without touching anything.
class MireldaSecondInstance : public MireldaEndToEnd {
protected:
    std::string folder() const { return scratch_.file("data") + "/mirelda"; }
    // A program of its own holding the app's lock (an instance that listens to nobody).
    std::unique_ptr<ChildProcess> holdLock()
    {
        std::string ready = scratch_.file("locked");
        std::string script = "import fcntl, os, sys, time\nos.makedirs(sys.argv[1], exist_ok=True)\n"
                             "f = open(sys.argv[1] + '/.SavedEvents.lock', 'w')\nfcntl.flock(f, fcntl.LOCK_EX)\n"
                             "open(sys.argv[2], 'w').close()\ntime.sleep(120)\n";
        auto holder = std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/bin/python3", "-c", script, folder(), ready},
                                                     ChildProcess::Options{});
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!fileExists(ready) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return holder;
    }
    // What the running instance's socket answers to bytes sent to it: its answer, b'' when it
    // closed without one, "closed" when it closed while they were still coming.
    std::string sendToSocket(const std::string& bytes)
    {
        std::string output;
        python("import socket, sys, os\ns = socket.socket(socket.AF_UNIX)\ns.settimeout(3)\n"
               "s.connect(os.path.join(os.path.dirname(sys.argv[1]), '.SavedEvents.socket'))\n"
               "try:\n    s.sendall(bytes.fromhex('" + [&] {
                   std::string hex;
                   for (unsigned char c : bytes) {
                       const char* digits = "0123456789abcdef";
                       hex += digits[c >> 4];
                       hex += digits[c & 15];
                   }
                   return hex;
               }() + "'))\n    s.shutdown(socket.SHUT_WR)\n    print(repr(s.recv(100)))\nexcept socket.timeout:\n"
               "    print('timeout')\nexcept OSError:\n    print('closed')\n",
               &output);
        return output;
    }
};

TEST_F(MireldaSecondInstance, BringsTheRunningOneToTheFrontAndIgnoresAnythingElseOnItsSocket)
{
    auto first = start("mirelda");
    auto window = waitForDrawnWindow(1);
    ASSERT_TRUE(window) << log();
    unsigned long firstWindow = window_;
    Screenshot own = waitForSettled(*window, [](const Screenshot&) { return true; });
    auto ownPixels = pixelsIn(own, window->geometry);

    // The demo opens on top of it, in the same place.
    auto demo = start("toolkit_demo");
    ASSERT_TRUE(waitForDrawnWindow(1)) << log();
    ASSERT_NE(pixelsIn(server_->screenshot(), window->geometry), ownPixels) << "the demo does not cover the app";

    // Strangers' bytes get no answer, and the app goes on.
    for (std::string bytes : {std::string("hello\n"), std::string("activate"), std::string(4096, 'a'), std::string()}) {
        SCOPED_TRACE(bytes.substr(0, 10));
        std::string answer = sendToSocket(bytes);
        EXPECT_TRUE(answer == "b''\n" || answer == "closed\n") << answer;
    }
    ASSERT_TRUE(first->isRunning()) << log();

    auto second = start("mirelda");
    auto status = second->waitForExit(10);
    ASSERT_TRUE(status) << "the second instance did not end; log:\n" << log();
    EXPECT_EQ(exitDescription(*status), "exit 1");
    EXPECT_NE(log().find("its window was brought to the front"), std::string::npos) << log();
    Screenshot raised = waitForScreen(*server_, changeTimeout,
                                      [&](const Screenshot& shot) { return pixelsIn(shot, window->geometry) == ownPixels; });
    EXPECT_EQ(pixelsIn(raised, window->geometry), ownPixels) << "the app is not in front; " << server_->savePNG("raised");
    EXPECT_FALSE(fileExists(savedEventsPath())) << "the second instance saved";

    ASSERT_TRUE(server_->requestClose(firstWindow));
    ASSERT_TRUE(first->waitForExit(10));
    EXPECT_TRUE(fileExists(savedEventsPath()));
    EXPECT_FALSE(fileExists(folder() + "/.SavedEvents.socket")) << "the socket outlived the app";
}

TEST_F(MireldaSecondInstance, ImportAndExportAreDoneByTheRunningOne)
{
    auto first = start("mirelda");
    auto window = waitForDrawnWindow(1);
    ASSERT_TRUE(window) << log();
    unsigned long firstWindow = window_;
    auto command = [&](const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", binaryDir() + "/mirelda"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return runCommand(argv, environment({}));
    };
    std::string calendar = std::string(MIRELDA_SOURCE_DIR) + "/tests/Model/icalendar/rfc5545-todos.ics";
    auto imported = command({"--import", calendar});
    EXPECT_EQ(imported.exitCode, 0) << imported.output << log();
    EXPECT_NE(imported.output.find("Imported 2 to-dos from " + calendar + ": 2 new"), std::string::npos) << imported.output;
    ASSERT_TRUE(first->isRunning()) << log();
    // The running one saves the change as any other.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (readFile(savedEventsPath()).find("20070313T123432Z-456553@example.com") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(readFile(savedEventsPath()).find("20070313T123432Z-456553@example.com"), std::string::npos) << log();

    std::string out = scratch_.file("out.ics");
    auto exported = command({"--export", out});
    EXPECT_EQ(exported.exitCode, 0) << exported.output << log();
    EXPECT_NE(exported.output.find("Exported 15 to-dos to " + out), std::string::npos) << exported.output;
    EXPECT_NE(readFile(out).find("UID:20070514T103211Z-123404@example.com\r\n"), std::string::npos);

    auto refused = command({"--import", "/etc/hostname"});
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    EXPECT_NE(refused.output.find("/etc/hostname is not an iCalendar file; nothing was imported"), std::string::npos)
        << refused.output;

    ASSERT_TRUE(server_->requestClose(firstWindow));
    ASSERT_TRUE(first->waitForExit(10));
}

// --add-account and --remove-account while the window runs: the other start connects (the
// password on its standard input, into a keyring of the test's own), the window saves the account
// and syncs with it, and removes it with its password and sync state.
TEST_F(MireldaSecondInstance, AccountCommandsAreDoneByTheRunningOne)
{
    SecretServiceSession secrets{SecretServiceSession::Service::keyring};
    ASSERT_TRUE(secrets.isReady()) << secrets.failure();
    TemporaryDirectory serverFolder;
    RadicaleServer radicale(serverFolder.path(), std::pair<std::string, std::string>{"ada", "s3cret"});
    ASSERT_TRUE(radicale.isRunning()) << readFile(radicale.log());
    auto first = start("mirelda");
    auto window = waitForDrawnWindow(1);
    ASSERT_TRUE(window) << log();
    unsigned long firstWindow = window_;
    auto command = [&](const std::vector<std::string>& arguments, const std::string& input) {
        std::vector<std::string> argv{"/bin/sh", "-c", "printf '%s' \"$MIRELDA_TEST_INPUT\" | exec \"$0\" \"$@\" 2>&1",
                                      binaryDir() + "/mirelda"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return runCommand(argv, environment({{"MIRELDA_TEST_INPUT", input}}));
    };
    std::string accountFile = scratch_.file("config") + "/mirelda/account.plist";
    std::string stateFolder = folder() + "/sync";

    auto added = command({"--add-account", radicale.url(), "--user", "ada"}, "s3cret\n");
    EXPECT_EQ(added.exitCode, 0) << added.output << log();
    EXPECT_EQ(added.output, "Added the account " + radicale.url() + " (ada)\n");
    ASSERT_TRUE(first->isRunning()) << log();
    auto account = ToDoSyncAccount::readFromPath(accountFile).account;
    ASSERT_TRUE(account && account->calendarURL) << readFile(accountFile);
    EXPECT_EQ(ToDoSecretStore::lookupPassword(radicale.url(), "ada").password, "s3cret");
    // The window syncs with it: the agreed state appears.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fileExists(stateFolder) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(fileExists(stateFolder)) << log();

    auto refused = command({"--add-account", "https://dav.example.org/"}, "");
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    EXPECT_NE(refused.output.find("An account is already set up"), std::string::npos) << refused.output;

    auto removed = command({"--remove-account"}, "");
    EXPECT_EQ(removed.exitCode, 0) << removed.output << log();
    EXPECT_EQ(removed.output, "Removed the account " + radicale.url() + " (ada); the events stay\n");
    EXPECT_FALSE(fileExists(accountFile));
    EXPECT_FALSE(fileExists(stateFolder));
    EXPECT_EQ(ToDoSecretStore::lookupPassword(radicale.url(), "ada").outcome, ToDoSecretStore::Outcome::notFound);
    ASSERT_TRUE(first->isRunning()) << log();

    ASSERT_TRUE(server_->requestClose(firstWindow));
    ASSERT_TRUE(first->waitForExit(10));
}

// --sync while the window runs: the window's runner syncs, and the other start prints its line
// once that sync is done, the window answering meanwhile.
TEST_F(MireldaSecondInstance, SyncIsDoneByTheRunningOneWhichAnswersOnceItHasSynced)
{
    TemporaryDirectory serverFolder;
    RadicaleServer radicale(serverFolder.path());
    ASSERT_TRUE(radicale.isRunning()) << readFile(radicale.log());
    ToDoHTTPClient({}, std::nullopt, std::nullopt, radicale.url()).send("MKCOL", radicale.url() + "test/");
    auto discovery = ToDoCalDAVSync::discover({radicale.url() + "test/", std::nullopt, std::nullopt}, std::nullopt);
    ASSERT_TRUE(discovery.succeeded()) << discovery.error;
    ASSERT_TRUE(discovery.account->writeToPath(scratch_.file("config") + "/mirelda/account.plist"));
    CalDAVPeer peer(*discovery.account->calendarURL);
    ASSERT_TRUE(peerAdd(peer, "peer-1", "From the other device", 1798362000));

    auto first = start("mirelda");
    auto window = waitForDrawnWindow(1);
    ASSERT_TRUE(window) << log();
    unsigned long firstWindow = window_;
    // The window syncs at its start.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (readFile(savedEventsPath()).find("From the other device") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_NE(readFile(savedEventsPath()).find("From the other device"), std::string::npos) << log();

    ASSERT_TRUE(peerAdd(peer, "peer-2", "Later from the other device", 1798362000));
    std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", binaryDir() + "/mirelda", "--sync"};
    auto synced = runCommand(argv, environment({}));
    EXPECT_EQ(synced.exitCode, 0) << synced.output << log();
    EXPECT_EQ(synced.output, "Synced: 1 change here\n") << log();
    // What the sync brought is saved by the time it answers.
    EXPECT_NE(readFile(savedEventsPath()).find("Later from the other device"), std::string::npos);
    ASSERT_TRUE(first->isRunning()) << log();

    ASSERT_TRUE(server_->requestClose(firstWindow));
    ASSERT_TRUE(first->waitForExit(10));
}

TEST_F(MireldaSecondInstance, ShowsAMessageBoxWhenTheRunningOneCannotBeAsked)
{
    auto holder = holdLock();
    ASSERT_TRUE(holder->isRunning());
    // What another instance may be writing at this moment.
    writeFile(folder() + "/.SavedEvents.plist.tmp-Ab12Cd", "a save in progress");
    auto second = start("mirelda");
    // The host's own box has the program's class; SDL's, where it can show one, has only the title.
    auto box = server_->waitForWindowMatching({{"--class", "^mirelda$"}, {"--name", "^Mirelda$"}}, windowTimeout);
    ASSERT_TRUE(box) << "no message box; log:\n" << log();
    auto geometry = server_->geometry(*box);
    ASSERT_TRUE(geometry);
    // Text and a button are drawn in it.
    Screenshot shot = waitForScreen(*server_, changeTimeout, [&](const Screenshot& s) {
        int dark = 0;
        for (int y = geometry->y; y < geometry->y + geometry->height; ++y)
            for (int x = geometry->x; x < geometry->x + geometry->width; ++x) dark += isDark(s.at(x, y));
        return dark > 200;
    });
    EXPECT_TRUE(second->isRunning()) << "the box did not wait to be seen";
    ASSERT_TRUE(server_->focus(*box));
    ASSERT_TRUE(server_->xdotool({"key", "Return"}));
    auto status = second->waitForExit(10);
    ASSERT_TRUE(status) << "Return did not dismiss the box; " << server_->savePNG("message-box");
    EXPECT_EQ(exitDescription(*status), "exit 1");
    EXPECT_FALSE(fileExists(savedEventsPath()));
    EXPECT_EQ(readFile(folder() + "/.SavedEvents.plist.tmp-Ab12Cd"), "a save in progress");
}
