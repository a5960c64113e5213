#pragma once
// The time animations run by: NSProcessInfo::systemUptime, the monotonic clock or the manual
// one that tests drive (timers and display links run by the same).

#include <optional>

class UIAnimationClock {
public:
    // Seconds, monotonic (or the manual time while one is set).
    static double now();
    // Some(t): time stands at t until advanced; none: back to the real clock.
    static void setManualTimeForTesting(std::optional<double> seconds);
    static bool isManual();
    // Moves the manual time on (does nothing on the real clock).
    static void advance(double seconds);
};
