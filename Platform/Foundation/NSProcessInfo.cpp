#include "NSProcessInfo.h"

#include <chrono>

namespace {
std::optional<double>& manual()
{
    static std::optional<double> t;
    return t;
}

std::vector<std::string>& commandLine()
{
    static std::vector<std::string> arguments;
    return arguments;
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

const std::vector<std::string>& NSProcessInfo::arguments() { return commandLine(); }
void NSProcessInfo::setArguments(std::vector<std::string> arguments) { commandLine() = std::move(arguments); }

void NSProcessInfo::advanceManualUptime(double seconds)
{
    if (manual()) *manual() += seconds;
}
