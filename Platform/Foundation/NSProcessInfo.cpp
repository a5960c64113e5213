/*
 * Supplies monotonic seconds, or a manual time from one shared optional that is empty while the
 * real clock runs. Nothing locks that optional.
 */
#include "NSProcessInfo.h"

#include <chrono>

namespace {
std::optional<double>& manual()
{
    static std::optional<double> t;
    return t;
}
}  // namespace

double NSProcessInfo::systemUptime()
{
    if (manual()) return *manual();
    using namespace std::chrono;
    // The steady clock's zero point is arbitrary, so only differences carry meaning.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void NSProcessInfo::setManualUptimeForTesting(std::optional<double> seconds) { manual() = seconds; }
bool NSProcessInfo::isUptimeManual() { return manual().has_value(); }

void NSProcessInfo::advanceManualUptime(double seconds)
{
    if (manual()) *manual() += seconds;
}
