#include "NSDateAdditions.h"

#include "NSCalendar.h"
#include "NSException.h"
#include "NSLock.h"
#include "NSLocale.h"
#include "NSLog.h"
#include "NSMonitor.h"

#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <unordered_map>

namespace {

using FormatterDictionary = std::unordered_map<std::string, std::shared_ptr<NSDateFormatter>>;

pthread_once_t dateAdditionsInitOnce = PTHREAD_ONCE_INIT;
// Made once by DateAdditionsInitOnce and kept until the process ends; pthread_once orders their
// making before every use.
std::unique_ptr<NSLock> sDateAdditionsLock;
std::unique_ptr<FormatterDictionary> sDateFormatterCacheByDateString;  // guarded by sDateAdditionsLock
std::unique_ptr<FormatterDictionary> sDateFormatterCacheByStyle;       // guarded by its own monitor
// Kept apart from the pointers so that asking whether the caches exist neither creates them nor
// reads a pointer that another thread may be assigning.
std::atomic<bool> cachesMade{false};

constexpr unsigned kYearMonthDay = NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay;

}  // namespace

extern "C" {
// Has C linkage because pthread_once takes a C function pointer. The flag is stored last, with
// release order, so a thread that reads true also sees the three pointers set.
static void DateAdditionsInitOnce()
{
    sDateAdditionsLock = std::make_unique<NSLock>();
    sDateFormatterCacheByDateString = std::make_unique<FormatterDictionary>();
    sDateFormatterCacheByStyle = std::make_unique<FormatterDictionary>();
    cachesMade.store(true, std::memory_order_release);
}
}

bool dateFormatterCachesExistForTesting()
{
    return cachesMade.load(std::memory_order_acquire);
}

std::shared_ptr<NSDateFormatter> cachedDateFormatterWithFormat(const std::string& format)
{
    pthread_once(&dateAdditionsInitOnce, DateAdditionsInitOnce);
    std::shared_ptr<NSDateFormatter> result;
    // The guard unlocks on every way out: normal end, a logged NSException, or anything else
    // passing through. The result is copied out while the lock is held.
    std::lock_guard guard(*sDateAdditionsLock);
    try {
        auto& cache = *sDateFormatterCacheByDateString;
        if (auto it = cache.find(format); it != cache.end()) {
            result = it->second;
        } else {
            // Assigned before the pattern is set, so result stays non-null if setDateFormat
            // raises; the emplace is then skipped, and the next call for this pattern starts
            // afresh.
            result = NSDateFormatter::init();
            result->setDateFormat(format);
            cache.emplace(format, result);
        }
    } catch (const NSException& exception) {
        NSLogFormat("Exception raised while creating formatter with format string %s.  Exception : %s", format.c_str(),
                    exception.description().c_str());
    }
    return result;
}

std::shared_ptr<NSDateFormatter> cachedDateFormatterWithDateStyle(unsigned dateStyle, unsigned timeStyle)
{
    pthread_once(&dateAdditionsInitOnce, DateAdditionsInitOnce);
    // Locks on the dictionary's address, which stays the same because the pointer is not reset
    // after set-up. The monitor is held until the function returns, so two threads cannot both
    // make a formatter for one key.
    NSSynchronized monitor(sDateFormatterCacheByStyle.get());
    // Two unsigned values of up to ten digits each, a comma and the terminator need 22 bytes.
    // Styles 0 and 1 give "0,1".
    char key[32];
    std::snprintf(key, sizeof key, "%u,%u", dateStyle, timeStyle);
    auto& cache = *sDateFormatterCacheByStyle;
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    auto formatter = NSDateFormatter::init();
    formatter->setDateStyle(dateStyle);
    formatter->setTimeStyle(timeStyle);
    cache.emplace(key, formatter);
    return formatter;
}

std::optional<std::string> formattedDateWithDateFormat(const NSDate& date, const std::string& format)
{
    auto formatter = cachedDateFormatterWithFormat(format);
    if (!formatter) return std::nullopt;
    return formatter->stringFromDate(date);
}

std::optional<std::string> formattedDateWithDateStyle(const NSDate& date, unsigned dateStyle, unsigned timeStyle)
{
    auto formatter = cachedDateFormatterWithDateStyle(dateStyle, timeStyle);
    if (!formatter) return std::nullopt;
    return formatter->stringFromDate(date);
}

std::optional<std::string> timeOfDayLocalizedString(const NSDate& date)
{
    return formattedDateWithDateStyle(date, NSDateFormatterNoStyle, NSDateFormatterShortStyle);
}

std::optional<std::string> longEventDateLocalizedString(const NSDate& date)
{
    return formattedDateWithDateFormat(date, "ccc LLL d, hh:mm:ss a");
}

std::optional<std::string> monthAndDayLocalizedString(const NSDate& date)
{
    return formattedDateWithDateFormat(date, "ccc, LLL d");
}

bool isInCurrentYear(const NSDate& date)
{
    auto calendar = NSCalendar::currentCalendar();
    return calendar->components(NSCalendarUnitYear, date).year() ==
           calendar->components(NSCalendarUnitYear, NSDate::date()).year();
}

namespace {
// The current locale's pattern for a day with its year, asked of ICU once per locale.
std::string dayWithYearPattern()
{
    static std::mutex mutex;
    static std::map<std::string, std::string> patterns;
    NSLocale locale = NSLocale::currentLocale();
    std::lock_guard guard(mutex);
    auto it = patterns.find(locale.localeIdentifier());
    if (it == patterns.end())
        it = patterns
                 .emplace(locale.localeIdentifier(),
                          NSDateFormatter::dateFormatFromTemplate("yMMMEd", 0, locale).value_or("ccc, LLL d, y"))
                 .first;
    return it->second;
}
}  // namespace

std::optional<std::string> dayHeaderLocalizedString(const NSDate& date)
{
    if (isInCurrentYear(date)) return monthAndDayLocalizedString(date);
    return formattedDateWithDateFormat(date, dayWithYearPattern());
}

std::optional<std::string> eventDateAndTimeLocalizedString(const NSDate& date)
{
    if (isInCurrentYear(date)) return longEventDateLocalizedString(date);
    return formattedDateWithDateFormat(date, dayWithYearPattern() + ", hh:mm:ss a");
}

bool isOlderThanToday(const NSDate& date)
{
    NSDateComponents day = NSCalendar::currentCalendar()->components(kYearMonthDay, date);
    NSDateComponents today = NSCalendar::currentCalendar()->components(kYearMonthDay, NSDate::date());
    // The first field that differs decides: 31 December 2023 against 1 January 2024 is settled by
    // the year, before month 12 could be compared with month 1.
    if (day.year() != today.year()) return day.year() < today.year();
    if (day.month() != today.month()) return day.month() < today.month();
    return day.day() < today.day();
}

bool isYearMonthAndDayEqual(const NSDate& date, const NSDate& other)
{
    NSDateComponents a = NSCalendar::currentCalendar()->components(kYearMonthDay, date);
    NSDateComponents b = NSCalendar::currentCalendar()->components(kYearMonthDay, other);
    return a.isEqual(b);
}

bool isYearMonthAndDayEqual(const NSDate& date, const NSDate& other, const NSCalendar& calendar)
{
    return calendar.components(kYearMonthDay, date).isEqual(calendar.components(kYearMonthDay, other));
}
