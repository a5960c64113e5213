// Where the window host opens its window and at which scale: a first window centred on the first
// screen below a title bar's room, a remembered one where it was, each kept on a screen that is
// there and within its usable area; and the remembered state's file, which may be anything.

#include "SDLHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace mirelda::test;

namespace {
struct PlacementCase {
    const char* what;
    SDLHostWindowRequest request;  // points, the place in window units
    double unitsPerPoint;
    std::vector<SDLHostWindowFrame> areas;
    int decoration;
    SDLHostWindowFrame expected;
    double expectedUnitsPerPoint;
};

TEST(WindowPlacement, OpensWithinAScreenThereIsAtTheDesktopScaleWhereTheMinimumFits)
{
    const SDLHostWindowFrame laptop{0, 0, 1280, 800};
    const PlacementCase cases[] = {
        {"a first window that fits: its size, centred below the title bar's room",
         {800, 600, 360, 320, {}, {}}, 1, {{0, 0, 1600, 1400}}, 40, {400, 380, 800, 600}, 1},
        {"2x on a 1280 x 800 screen: the area's size at 2x, the minimum fits", {800, 600, 360, 320, {}, {}}, 2,
         {laptop}, 80, {0, 0, 1280, 720}, 2},
        {"2x where the minimum does not fit: the scale lowered as far as it must", {800, 600, 400, 400, {}, {}}, 2,
         {{0, 0, 1024, 600}}, 80, {0, 0, 1024, 520}, 1.3},
        {"3x on a tiny screen: not below 1, the area wins over the minimum", {800, 600, 360, 320, {}, {}}, 3,
         {{0, 0, 300, 200}}, 40, {0, 0, 300, 160}, 1},
        {"a top panel: the area starts below it", {800, 600, 360, 320, {}, {}}, 1, {{0, 32, 1280, 768}}, 40,
         {240, 96, 800, 600}, 1},
        {"a first window goes to the first screen, not a larger second one", {800, 600, 360, 320, {}, {}}, 1,
         {{1920, 0, 1024, 768}, {0, 0, 1920, 1080}}, 40, {2032, 64, 800, 600}, 1},
        {"restored where it was, at its size", {500, 700, 360, 320, 100, 50}, 1, {laptop}, 40, {100, 50, 500, 700}, 1},
        {"restored on the second screen it was on", {500, 400, 360, 320, 2000, 100}, 1,
         {laptop, {1280, 0, 1920, 1080}}, 40, {2000, 100, 500, 400}, 1},
        {"its screen unplugged: on the first, at its size, centred", {500, 400, 360, 320, 2000, 100}, 1, {laptop}, 40,
         {390, 180, 500, 400}, 1},
        {"half off the right edge: moved in as far as it must", {500, 400, 360, 320, 1000, 100}, 1, {laptop}, 40,
         {780, 100, 500, 400}, 1},
        {"above the top panel: moved down to the area", {500, 400, 360, 320, 100, 0}, 1, {{0, 32, 1280, 768}}, 40,
         {100, 32, 500, 400}, 1},
        {"larger than its screen now: shrunk to the area", {2000, 1500, 360, 320, 10, 10}, 1, {laptop}, 40,
         {0, 10, 1280, 760}, 1},
        {"remembered smaller than the minimum: the minimum", {100, 100, 360, 320, 10, 10}, 1, {laptop}, 40,
         {10, 10, 360, 320}, 1},
        {"restored at 2x: points times the scale", {400, 340, 360, 320, 100, 50}, 2, {{0, 0, 2560, 1600}}, 80,
         {100, 50, 800, 680}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SDLHostWindowPlacement placement = SDLHostPlaceWindow(c.request, c.unitsPerPoint, c.areas, c.decoration);
        const SDLHostWindowFrame& frame = placement.frame;
        EXPECT_EQ(frame.x, c.expected.x);
        EXPECT_EQ(frame.y, c.expected.y);
        EXPECT_EQ(frame.width, c.expected.width);
        EXPECT_EQ(frame.height, c.expected.height);
        EXPECT_NEAR(placement.unitsPerPoint, c.expectedUnitsPerPoint, 0.01);
        // Whatever the case, on one of the screens, inside its area, and no smaller than the
        // minimum it sets (which is the window's own, at the scale, where the area allows).
        bool inside = false;
        for (const auto& area : c.areas)
            inside = inside || (frame.x >= area.x && frame.y >= area.y && frame.x + frame.width <= area.x + area.width &&
                                frame.y + frame.height <= area.y + area.height);
        EXPECT_TRUE(inside);
        EXPECT_GE(frame.width, placement.minimumWidth);
        EXPECT_GE(frame.height, placement.minimumHeight);
        EXPECT_LE(placement.minimumWidth, std::lround(c.request.minimumWidth * placement.unitsPerPoint));
    }
}

TEST(WindowPlacement, WithoutScreensTheSizeAskedForAtTheScale)
{
    SDLHostWindowPlacement placement = SDLHostPlaceWindow({800, 600, 360, 320, {}, {}}, 2, {}, 80);
    EXPECT_EQ(placement.frame.width, 1600);
    EXPECT_EQ(placement.frame.height, 1200);
    EXPECT_EQ(placement.minimumWidth, 720);
    EXPECT_DOUBLE_EQ(placement.unitsPerPoint, 2);
}

// The state file is the person's: whatever it holds, a bad one is no state, never a crash or a
// window off every screen (placement clamps whatever a good one says).
TEST(WindowState, ReadsWhatItWroteAndTakesNothingElse)
{
    TemporaryDirectory folder;
    std::string path = folder.file("Window.plist");
    EXPECT_FALSE(SDLHostReadWindowState(path)) << "a missing file";

    SDLHostWindowState state{-120, 44, 612.5, 480, true};
    ASSERT_TRUE(SDLHostWriteWindowState(path, state));
    auto read = SDLHostReadWindowState(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->x, -120);
    EXPECT_EQ(read->y, 44);
    EXPECT_DOUBLE_EQ(read->width, 612.5);
    EXPECT_DOUBLE_EQ(read->height, 480);
    EXPECT_TRUE(read->maximized);

    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    struct Case {
        const char* what;
        std::string contents;
        bool readable;
    };
    const Case cases[] = {
        {"empty", "", false},
        {"not a property list", "width=800\n", false},
        {"cut short", head + "<dict><key>x</key><integer>1</integer><key>y</key>", false},
        {"an array", head + "<array><integer>1</integer></array></plist>", false},
        {"no height", head + "<dict><key>x</key><integer>1</integer><key>y</key><integer>2</integer>"
                             "<key>width</key><real>500</real></dict></plist>", false},
        {"a size of text", head + "<dict><key>x</key><integer>1</integer><key>y</key><integer>2</integer>"
                                  "<key>width</key><string>500</string><key>height</key><real>400</real></dict></plist>",
         false},
        {"a zero width", head + "<dict><key>x</key><integer>1</integer><key>y</key><integer>2</integer>"
                                "<key>width</key><real>0</real><key>height</key><real>400</real></dict></plist>",
         false},
        {"a place beyond any screen", head + "<dict><key>x</key><integer>99999999999</integer><key>y</key>"
                                             "<integer>2</integer><key>width</key><real>500</real><key>height</key>"
                                             "<real>400</real></dict></plist>",
         false},
        {"no maximised flag: not maximised", head + "<dict><key>x</key><integer>1</integer><key>y</key>"
                                                    "<integer>2</integer><key>width</key><integer>500</integer>"
                                                    "<key>height</key><real>400</real></dict></plist>",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.contents;
        auto readBack = SDLHostReadWindowState(path);
        EXPECT_EQ(readBack.has_value(), c.readable);
        if (readBack) {
            EXPECT_FALSE(readBack->maximized);
            EXPECT_DOUBLE_EQ(readBack->width, 500);
        }
    }
    EXPECT_FALSE(SDLHostWriteWindowState(folder.file("no-such-folder/Window.plist"), state));
}
}  // namespace
