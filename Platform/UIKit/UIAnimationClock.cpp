#include "UIAnimationClock.h"

#include <chrono>

namespace {
std::optional<double>& manual()
{
    static std::optional<double> t;
    return t;
}
}  // namespace

double UIAnimationClock::now()
{
    if (manual()) return *manual();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void UIAnimationClock::setManualTimeForTesting(std::optional<double> seconds) { manual() = seconds; }
bool UIAnimationClock::isManual() { return manual().has_value(); }

void UIAnimationClock::advance(double seconds)
{
    if (manual()) *manual() += seconds;
}
