// Where the window host first opens its window: within the display's usable area and below a
// title bar's room, shrunk as a whole where the asked size does not fit.

#include "SDLHost.h"

#include <gtest/gtest.h>

namespace {
struct PlacementCase {
    const char* what;
    int width, height;              // asked for
    int minimum;                    // the window's minimum width and height
    SDLHostWindowFrame usable;
    int decoration;
    SDLHostWindowFrame expected;
};

TEST(WindowPlacement, FitsTheUsableAreaKeepingTheAspectAndNeverStartsAboveIt)
{
    const PlacementCase cases[] = {
        {"fits: the size asked, centred", 320, 480, 160, {0, 0, 1600, 1400}, 40, {640, 440, 320, 480}},
        {"2x on a 1280 x 800 screen: shrunk to the height, aspect kept", 640, 960, 320, {0, 0, 1280, 800}, 80,
         {400, 0, 480, 720}},
        {"a top panel: the area starts below it", 640, 960, 320, {0, 32, 1280, 768}, 80, {411, 32, 458, 688}},
        {"a second screen to the right", 320, 480, 160, {1920, 0, 1024, 768}, 40, {2272, 124, 320, 480}},
        {"too narrow: shrunk to the width", 640, 960, 160, {0, 0, 400, 2000}, 40, {0, 680, 400, 600}},
        {"shorter than the aspect allows with the minimum: the minimum both ways", 320, 480, 160, {0, 0, 1000, 200}, 40,
         {420, 0, 160, 160}},
        {"an area smaller than the minimum: the whole area", 320, 480, 160, {0, 0, 120, 100}, 40, {0, 0, 120, 75}},
        {"a title bar taller than a quarter of the area counts as a quarter", 320, 480, 100, {0, 0, 800, 400}, 300,
         {300, 0, 200, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SDLHostWindowFrame frame = SDLHostFirstWindowFrame(c.width, c.height, c.minimum, c.minimum, c.usable, c.decoration);
        EXPECT_EQ(frame.x, c.expected.x);
        EXPECT_EQ(frame.y, c.expected.y);
        EXPECT_EQ(frame.width, c.expected.width);
        EXPECT_EQ(frame.height, c.expected.height);
        // Whatever the case, inside the area with the title bar's room.
        EXPECT_GE(frame.y, c.usable.y);
        EXPECT_GE(frame.x, c.usable.x);
        EXPECT_LE(frame.x + frame.width, c.usable.x + c.usable.width);
        EXPECT_LE(frame.y + frame.height, c.usable.y + c.usable.height);
    }
}
// A window shrunk to fit keeps the design's points at a lower scale, down to 1.
TEST(WindowPlacement, AShrunkWindowKeepsItsPointsAtALowerScaleButNotBelowOne)
{
    struct Case {
        const char* what;
        double unitsPerPoint;
        int width, height;  // asked for, in window units
        SDLHostWindowFrame fitted;
        double expected;
    };
    const Case cases[] = {
        {"2x fitted to 1280 x 800: 320 x 480 points at 1.5", 2, 640, 960, {400, 0, 480, 720}, 1.5},
        {"not shrunk: the scale stays", 2, 640, 960, {0, 0, 640, 960}, 2},
        {"3x to a quarter: not below 1, the points shrink", 3, 960, 1440, {0, 0, 240, 360}, 1},
        {"1x on a tiny screen: the points shrink as before", 1, 320, 480, {0, 0, 160, 240}, 1},
        {"the minimum kept the width: the height's ratio, so neither side loses points", 2, 640, 960,
         {0, 0, 320, 320}, 1},
        {"only the width shrank", 2, 640, 960, {0, 0, 560, 840}, 1.75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(SDLHostFittedUnitsPerPoint(c.unitsPerPoint, c.width, c.height, c.fitted), c.expected);
    }
}
}  // namespace
