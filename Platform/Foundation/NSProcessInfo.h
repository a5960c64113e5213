#pragma once
// What the process knows of itself that others share: for now the monotonic time that timers,
// display links and animations run by. Tests stand the time still and move it by hand.

#include <optional>

class NSProcessInfo {
public:
    // Seconds on the monotonic clock (or the manual time while one is set).
    static double systemUptime();
    // Some(t): time stands at t until advanced; none: back to the real clock.
    static void setManualUptimeForTesting(std::optional<double> seconds);
    static bool isUptimeManual();
    // Moves the manual time on by seconds (does nothing on the real clock).
    static void advanceManualUptime(double seconds);
};
