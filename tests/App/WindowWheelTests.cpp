// The window host's reading of wheel events, where SDL does not say which device sent them: a
// wheel's whole notches glide, a touchpad's fractions (and the whole numbers in their stream)
// are precise.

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
}  // namespace
