#pragma once
// What the process knows of itself that others share: the monotonic time that timers, display
// links and animations run by (tests stand the time still and move it by hand), and the
// arguments it was started with.

#include <optional>
#include <string>
#include <vector>

class NSProcessInfo {
public:
    // Seconds on the monotonic clock (or the manual time while one is set).
    static double systemUptime();
    // Some(t): time stands at t until advanced; none: back to the real clock.
    static void setManualUptimeForTesting(std::optional<double> seconds);
    static bool isUptimeManual();
    // Moves the manual time on by seconds (does nothing on the real clock).
    static void advanceManualUptime(double seconds);

    // The command line, the program's name first (empty until the platform's entry set it).
    static const std::vector<std::string>& arguments();
    static void setArguments(std::vector<std::string> arguments);
};
