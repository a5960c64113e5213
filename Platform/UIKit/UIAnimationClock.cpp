/*
 * Forwards every call to NSProcessInfo and keeps no time of its own, so a manual time set here is
 * set there.
 */
#include "UIAnimationClock.h"

#include "NSProcessInfo.h"

double UIAnimationClock::now() { return NSProcessInfo::systemUptime(); }
void UIAnimationClock::setManualTimeForTesting(std::optional<double> seconds) { NSProcessInfo::setManualUptimeForTesting(seconds); }
bool UIAnimationClock::isManual() { return NSProcessInfo::isUptimeManual(); }
void UIAnimationClock::advance(double seconds) { NSProcessInfo::advanceManualUptime(seconds); }
