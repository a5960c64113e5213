/*
 * Reads the clock, converts between the 1970 and 2001 epochs, and renders an instant as UTC
 * calendar text. The current time is always taken through date(), so a time pinned there also
 * governs dateWithTimeIntervalSinceNow and timeIntervalSinceNow. For text, description() splits
 * seconds since 1970 into whole days and a remainder, and civilFromDays turns the days into a
 * date.
 */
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
        // The value goes in before the flag's release store, so a reader whose acquire load sees
        // the flag also sees this value.
        pinnedNow.store(now->seconds_, std::memory_order_relaxed);
        nowPinned.store(true, std::memory_order_release);
    } else {
        nowPinned.store(false, std::memory_order_release);
    }
}

// Howard Hinnant's algorithms for the proleptic Gregorian calendar.
std::int64_t NSDate::daysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    // Years run from 1 March here, which puts the leap day last. 1970-01-01 becomes year 1969, era
    // 4, yoe 369, doy 306, and the result is 0.
    year -= month <= 2;
    std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    auto yoe = static_cast<unsigned>(year - era * 400);
    unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void NSDate::civilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day)
{
    days += 719468;
    std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    auto doe = static_cast<unsigned>(days - era * 146097);
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2);
}

std::string NSDate::description() const
{
    double whole = std::floor(timeIntervalSince1970());
    // NaN, infinities and huge values stop here, because casting them to int64 would be undefined.
    if (!std::isfinite(whole) || std::fabs(whole) > 1e15) return "(invalid date)";
    auto secs = static_cast<std::int64_t>(whole);
    // Rounds down, not towards zero: -1 second gives day -1 and remainder 86399, which is
    // 23:59:59.
    std::int64_t days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    std::int64_t rem = secs - days * 86400;
    std::int64_t year = 0;
    unsigned month = 0, day = 0;
    civilFromDays(days, year, month, day);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02u %02lld:%02lld:%02lld +0000", static_cast<long long>(year),
                  month, day, static_cast<long long>(rem / 3600), static_cast<long long>((rem / 60) % 60),
                  static_cast<long long>(rem % 60));
    return buffer;
}
