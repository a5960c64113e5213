// The window host's reading of wheel events, where SDL does not say which device sent them: a
// wheel's whole notches glide, a touchpad's fractions (and the whole numbers in their stream)
// are precise; the deltas become the content's motion in points, natural scrolling marked.

#include "SDLHost.h"

#include <gtest/gtest.h>

namespace {
TEST(WindowWheel, FractionsAndTheirStreamArePreciseWholeNotchesAreNot)
{
    struct Event {
        float dx, dy;
        double at;
        bool precise;
    };
    const Event events[] = {
        {0, 1, 0.0, false},      // a notch
        {0, -2, 0.1, false},     // two, soon after: still a wheel
        {0, 0.25f, 1.0, true},   // a touchpad's fraction
        {0, 1, 1.1, true},       // a whole number in its stream
        {0, 2, 1.35, true},      // and another, each within 0.3 s of the last
        {0.5f, 0, 1.4, true},    // sideways too
        {0, 1, 2.0, false},      // after a pause: a wheel again
        {0, 1, 2.2, false},
        {0, 0, 2.3, false},
    };
    std::optional<double> last;
    for (const auto& e : events)
        EXPECT_EQ(SDLHostWheelIsPrecise(e.dx, e.dy, e.at, last), e.precise) << "at " << e.at;

    // A clock that steps back (events queued behind a slow frame) does not extend a stream.
    std::optional<double> later = 10.0;
    EXPECT_FALSE(SDLHostWheelIsPrecise(0, 1, 9.0, later));
}
TEST(WindowWheel, DeltasBecomeTheContentsMotionAndNaturalScrollingIsMarkedNotUndone)
{
    struct Case {
        const char* what;
        int x, y;
        float preciseX, preciseY;
        bool flipped;
        CGPoint delta;
        float notchesX, notchesY;
    };
    const Case cases[] = {
        // A notch away from the user brings the content down (negative y), one to the right moves it left.
        {"away", 0, 1, 0, 0, false, {0, -40}, 0, 1},
        {"towards, two", 0, -2, 0, 0, false, {0, 80}, 0, -2},
        {"right", 1, 0, 0, 0, false, {40, 0}, 1, 0},
        // The precise values when SDL has them.
        {"a touchpad's fraction", 0, 0, 0.25f, -0.5f, false, {10, 20}, 0.25f, -0.5f},
        {"precise over whole", 0, 1, 0, 1.5f, false, {0, -60}, 0, 1.5f},
        // Flipped: the values are the desktop's, the content follows them as they are.
        {"natural", 0, -1, 0, -1, true, {0, 40}, 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto scroll = SDLHostWheelScrollOf(c.x, c.y, c.preciseX, c.preciseY, c.flipped);
        EXPECT_EQ(scroll.delta.x, c.delta.x);
        EXPECT_EQ(scroll.delta.y, c.delta.y);
        EXPECT_EQ(scroll.notchesX, c.notchesX);
        EXPECT_EQ(scroll.notchesY, c.notchesY);
        EXPECT_EQ(scroll.invertedFromDevice, c.flipped);
    }
}
}  // namespace
