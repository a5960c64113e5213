#include "NSCalendar.h"

#include "NSException.h"

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace {

double millisFromDate(const NSDate& date)
{
    return date.timeIntervalSince1970() * 1000.0;
}

NSDate dateFromMillis(double millis)
{
    return NSDate::dateWithTimeIntervalSince1970(millis / 1000.0);
}

// The parts a day-cache entry knows: they are the same for every instant of the day.
constexpr unsigned kDayUnits = NSCalendarUnitEra | NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay |
                               NSCalendarUnitWeekday;

struct CachedDay {
    double startMillis = 0;
    double endMillis = 0;  // empty entry while start == end
    NSInteger era = 0, year = 0, month = 0, day = 0, weekday = 0;
};

}  // namespace

struct NSCalendar::Impl {
    std::unique_ptr<icu::Calendar> calendar;
    mutable std::array<CachedDay, 4> days{};
    mutable std::size_t nextDay = 0;
    mutable CachedDay scratch{};  // the parts of the last instant whose day could not be kept

    const CachedDay* cachedDay(double millis) const
    {
        for (const auto& d : days)
            if (millis >= d.startMillis && millis < d.endMillis) return &d;
        return nullptr;
    }

    // Year, month, day and the day's [start, end) for one instant, computed by ICU and kept.
    // Null when ICU cannot place the instant at all. An instant at the edge of ICU's range may
    // get its parts but no range; such a day is not kept.
    const CachedDay* computeDay(double millis) const
    {
        UErrorCode status = U_ZERO_ERROR;
        icu::Calendar& cal = *calendar;
        cal.setTime(millis, status);
        CachedDay d;
        d.era = cal.get(UCAL_ERA, status);
        d.year = cal.get(UCAL_YEAR, status);
        d.month = cal.get(UCAL_MONTH, status) + 1;
        d.day = cal.get(UCAL_DATE, status);
        d.weekday = cal.get(UCAL_DAY_OF_WEEK, status);
        if (U_FAILURE(status)) return nullptr;
        d.startMillis = startOfDay(status);
        cal.add(UCAL_DATE, 1, status);
        d.endMillis = startOfDay(status);
        // Only a day that really holds the instant is worth keeping; ICU's lenient resolution of
        // a wall time that does not exist could in principle land elsewhere.
        if (U_FAILURE(status) || !(millis >= d.startMillis && millis < d.endMillis)) {
            d.startMillis = d.endMillis = 0;
            scratch = d;
            return &scratch;
        }
        CachedDay& slot = days[nextDay];
        nextDay = (nextDay + 1) % days.size();
        slot = d;
        return &slot;
    }

    // The calendar's current day at 00:00, or, when the zone skips midnight, the first instant
    // after the gap (ICU's default for a skipped wall time).
    double startOfDay(UErrorCode& status) const
    {
        icu::Calendar& cal = *calendar;
        cal.set(UCAL_HOUR_OF_DAY, 0);
        cal.set(UCAL_MINUTE, 0);
        cal.set(UCAL_SECOND, 0);
        cal.set(UCAL_MILLISECOND, 0);
        return cal.getTime(status);
    }
};

NSCalendar::NSCalendar(NSTimeZone zone, NSLocale locale, std::unique_ptr<Impl> impl)
    : zone_(std::move(zone)), locale_(std::move(locale)), impl_(std::move(impl))
{
}

NSCalendar::~NSCalendar() = default;

std::shared_ptr<NSCalendar> NSCalendar::calendarWithTimeZone(const NSTimeZone& zone, const NSLocale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    auto impl = std::make_unique<Impl>();
    impl->calendar.reset(icu::Calendar::createInstance(zone.icuTimeZone().clone(),
                                                       icu::Locale(locale.localeIdentifier().c_str()), status));
    if (U_FAILURE(status) || !impl->calendar)
        throw NSException(NSGenericException, "ICU could not make a calendar for locale " +
                                                  locale.localeIdentifier() + ": " + u_errorName(status));
    // ICU's default for a repeated wall time is its later instant; the earlier one is what a
    // person reading the clock for the first time that night means, and a day starts at its
    // first midnight. A skipped wall time is the instant of the jump.
    impl->calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    impl->calendar->setSkippedWallTimeOption(UCAL_WALLTIME_LAST);
    return std::make_shared<NSCalendar>(zone, locale, std::move(impl));
}

std::shared_ptr<NSCalendar> NSCalendar::currentCalendar()
{
    // The environment as raw values: comparing them with the last ones seen is the whole cost of
    // a call that finds its calendar.
    constexpr std::array<const char*, 4> variables{"TZ", "LC_ALL", "LC_TIME", "LANG"};
    struct Cache {
        std::string lastKey;
        std::shared_ptr<NSCalendar> last;
        std::unordered_map<std::string, std::shared_ptr<NSCalendar>> byKey;
    };
    thread_local Cache cache;

    std::array<const char*, 4> values{};
    for (std::size_t i = 0; i < variables.size(); ++i) values[i] = std::getenv(variables[i]);

    // Key: each value with a marker for "unset", separated by a byte no variable holds.
    auto keyMatches = [&](const std::string& key) {
        std::size_t at = 0;
        for (const char* v : values) {
            std::size_t len = v ? std::strlen(v) : 0;
            if (at + len + 2 > key.size() || key[at] != (v ? '=' : '-')) return false;
            if (v && key.compare(at + 1, len, v) != 0) return false;
            at += len + 1;
            if (key[at] != '\0') return false;
            ++at;
        }
        return at == key.size();
    };
    if (cache.last && keyMatches(cache.lastKey)) return cache.last;

    std::string key;
    for (const char* v : values) {
        key += v ? '=' : '-';
        if (v) key += v;
        key += '\0';
    }
    auto& slot = cache.byKey[key];
    if (!slot) {
        // A process that keeps changing TZ must not grow without bound.
        if (cache.byKey.size() > 32) {
            cache.byKey.clear();
            return currentCalendar();
        }
        slot = calendarWithTimeZone(NSTimeZone::defaultTimeZone(), NSLocale::currentLocale());
    }
    cache.lastKey = std::move(key);
    cache.last = slot;
    return slot;
}

NSDateComponents NSCalendar::components(unsigned unitFlags, const NSDate& date) const
{
    NSDateComponents result;
    double millis = millisFromDate(date);
    if (std::isnan(millis)) return result;
    if ((unitFlags & ~kDayUnits) == 0) {
        const CachedDay* d = impl_->cachedDay(millis);
        if (!d) d = impl_->computeDay(millis);
        if (!d) return result;
        if (unitFlags & NSCalendarUnitEra) result.setEra(d->era);
        if (unitFlags & NSCalendarUnitYear) result.setYear(d->year);
        if (unitFlags & NSCalendarUnitMonth) result.setMonth(d->month);
        if (unitFlags & NSCalendarUnitDay) result.setDay(d->day);
        if (unitFlags & NSCalendarUnitWeekday) result.setWeekday(d->weekday);
        return result;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::Calendar& cal = *impl_->calendar;
    cal.setTime(millis, status);
    if (unitFlags & NSCalendarUnitEra) result.setEra(cal.get(UCAL_ERA, status));
    if (unitFlags & NSCalendarUnitYear) result.setYear(cal.get(UCAL_YEAR, status));
    if (unitFlags & NSCalendarUnitMonth) result.setMonth(cal.get(UCAL_MONTH, status) + 1);
    if (unitFlags & NSCalendarUnitDay) result.setDay(cal.get(UCAL_DATE, status));
    if (unitFlags & NSCalendarUnitHour) result.setHour(cal.get(UCAL_HOUR_OF_DAY, status));
    if (unitFlags & NSCalendarUnitMinute) result.setMinute(cal.get(UCAL_MINUTE, status));
    if (unitFlags & NSCalendarUnitSecond) result.setSecond(cal.get(UCAL_SECOND, status));
    if (unitFlags & NSCalendarUnitWeekday) result.setWeekday(cal.get(UCAL_DAY_OF_WEEK, status));
    return U_SUCCESS(status) ? result : NSDateComponents();
}

std::optional<NSDate> NSCalendar::dateFromComponents(const NSDateComponents& c) const
{
    auto value = [](NSInteger v, NSInteger fallback) {
        return static_cast<int32_t>(v == NSDateComponentUndefined ? fallback : v);
    };
    icu::Calendar& cal = *impl_->calendar;
    cal.clear();
    if (c.era() != NSDateComponentUndefined) cal.set(UCAL_ERA, value(c.era(), 0));
    cal.set(UCAL_YEAR, value(c.year(), 1));
    cal.set(UCAL_MONTH, value(c.month(), 1) - 1);
    cal.set(UCAL_DATE, value(c.day(), 1));
    cal.set(UCAL_HOUR_OF_DAY, value(c.hour(), 0));
    cal.set(UCAL_MINUTE, value(c.minute(), 0));
    cal.set(UCAL_SECOND, value(c.second(), 0));
    cal.set(UCAL_MILLISECOND, 0);
    UErrorCode status = U_ZERO_ERROR;
    double millis = cal.getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return dateFromMillis(millis);
}

NSDate NSCalendar::startOfDayForDate(const NSDate& date) const
{
    double millis = millisFromDate(date);
    if (std::isnan(millis)) return date;
    const CachedDay* d = impl_->cachedDay(millis);
    if (!d) d = impl_->computeDay(millis);
    if (!d || d->startMillis == d->endMillis) return date;
    return dateFromMillis(d->startMillis);
}

std::optional<std::pair<NSDate, NSDate>> NSCalendar::dayRangeForDate(const NSDate& date) const
{
    double millis = millisFromDate(date);
    if (std::isnan(millis)) return std::nullopt;
    const CachedDay* d = impl_->cachedDay(millis);
    if (!d) d = impl_->computeDay(millis);
    if (!d || !(millis >= d->startMillis && millis < d->endMillis)) return std::nullopt;
    return std::make_pair(dateFromMillis(d->startMillis), dateFromMillis(d->endMillis));
}

std::string NSCalendar::calendarIdentifier() const
{
    return impl_->calendar->getType();
}

NSInteger NSCalendar::firstWeekday() const
{
    UErrorCode status = U_ZERO_ERROR;
    UCalendarDaysOfWeek day = impl_->calendar->getFirstDayOfWeek(status);
    return U_SUCCESS(status) ? static_cast<NSInteger>(day) : 1;
}

std::optional<std::pair<NSInteger, NSInteger>> NSCalendar::rangeOfUnit(NSCalendarUnit smaller, NSCalendarUnit larger,
                                                                       const NSDate& date) const
{
    UCalendarDateFields field;
    NSInteger base = 0;
    if (smaller == NSCalendarUnitDay && larger == NSCalendarUnitMonth) {
        field = UCAL_DATE;
    } else if (smaller == NSCalendarUnitMonth && larger == NSCalendarUnitYear) {
        field = UCAL_MONTH;
        base = 1;  // ICU counts months from 0
    } else {
        return std::nullopt;
    }
    double millis = millisFromDate(date);
    if (std::isnan(millis)) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    icu::Calendar& cal = *impl_->calendar;
    cal.setTime(millis, status);
    int32_t first = cal.getActualMinimum(field, status);
    int32_t last = cal.getActualMaximum(field, status);
    if (U_FAILURE(status) || last < first) return std::nullopt;
    return std::make_pair(NSInteger{first} + base, NSInteger{last} - first + 1);
}
