#include "NSDate.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace {
std::atomic<bool> nowPinned{false};
std::atomic<double> pinnedNow{0.0};
}  // namespace

NSDate NSDate::date()
{
    if (nowPinned.load(std::memory_order_acquire)) return NSDate(pinnedNow.load(std::memory_order_relaxed));
    using namespace std::chrono;
    auto sinceEpoch = duration<double>(system_clock::now().time_since_epoch()).count();
    return NSDate(sinceEpoch - kTimeIntervalBetween1970AndReferenceDate);
}

NSDate NSDate::dateWithTimeIntervalSinceNow(NSTimeInterval interval)
{
    return date().dateByAddingTimeInterval(interval);
}

NSDate NSDate::dateWithTimeIntervalSince1970(NSTimeInterval interval)
{
    return NSDate(interval - kTimeIntervalBetween1970AndReferenceDate);
}

void NSDate::setNowForTesting(std::optional<NSDate> now)
{
    if (now) {
        pinnedNow.store(now->seconds_, std::memory_order_relaxed);
        nowPinned.store(true, std::memory_order_release);
    } else {
        nowPinned.store(false, std::memory_order_release);
    }
}

std::string NSDate::description() const
{
    // Proleptic Gregorian calendar in UTC, valid far beyond time_t's 32-bit range.
    double whole = std::floor(timeIntervalSince1970());
    if (!std::isfinite(whole)) return "(invalid date)";
    long long secs = static_cast<long long>(whole);
    long long days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    long long rem = secs - days * 86400;
    // Days since 1970-01-01 to civil date (Howard Hinnant's algorithm).
    long long z = days + 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long y = yoe + era * 400;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    long long d = doy - (153 * mp + 2) / 5 + 1;
    long long m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld +0000", y, m, d, rem / 3600,
                  (rem / 60) % 60, rem % 60);
    return buffer;
}
