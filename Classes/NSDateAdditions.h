#pragma once
// Date helpers of the event list and its cells: comparing dates by calendar day, and the three
// display strings, rendered by shared formatters that are made once per process and kept.
//
// Group Additions: asked of a date. Day comparisons use the user's calendar and time zone as
// they are at the call (NSCalendar::currentCalendar), and touch no cache or lock here.
// Group FormatterCache: the shared formatters, one per pattern and one per pair of styles. They
// may be asked for from any thread. A cached formatter keeps the locale and time zone of the
// moment it was made, for the rest of the process.

#include "NSDate.h"
#include "NSDateFormatter.h"

#include <memory>
#include <optional>
#include <string>

class NSCalendar;

// --- Additions ---

// The time of day alone, in the locale's short time style ("3:04 PM").
std::optional<std::string> timeOfDayLocalizedString(const NSDate& date);
// "ccc LLL d, hh:mm:ss a": "Tue Mar 2, 03:04:05 PM".
std::optional<std::string> longEventDateLocalizedString(const NSDate& date);
// "ccc, LLL d": "Tue, Mar 2".
std::optional<std::string> monthAndDayLocalizedString(const NSDate& date);
// True when the date falls in the current calendar year.
bool isInCurrentYear(const NSDate& date);
// A day header: monthAndDayLocalizedString in the current year, else the weekday, month, day and
// year in the locale's own pattern (skeleton "yMMMEd": "Tue, Jan 4, 2028").
std::optional<std::string> dayHeaderLocalizedString(const NSDate& date);
// An event's date and time: longEventDateLocalizedString in the current year, else the locale's
// day with its year and then the same time ("Tue, Jan 4, 2028, 03:04:05 PM").
std::optional<std::string> eventDateAndTimeLocalizedString(const NSDate& date);
// True when the date's calendar day comes before today's; any time today gives false.
bool isOlderThanToday(const NSDate& date);
// True when both dates fall on the same calendar day.
bool isYearMonthAndDayEqual(const NSDate& date, const NSDate& other);
// The same test in a calendar the caller already holds: a loop over many dates asks for the
// current calendar once rather than per pair.
bool isYearMonthAndDayEqual(const NSDate& date, const NSDate& other, const NSCalendar& calendar);
// The date as the cached formatter for those styles renders it; none when there is no formatter.
std::optional<std::string> formattedDateWithDateStyle(const NSDate& date, unsigned dateStyle, unsigned timeStyle);
// The date as the cached formatter for that pattern renders it; none when there is no formatter.
std::optional<std::string> formattedDateWithDateFormat(const NSDate& date, const std::string& format);

// --- FormatterCache ---

// The shared formatter for the pattern, made on first demand. An NSException while making it is
// logged and not raised again: the result is then null, or, when the failure came after the
// formatter existed, that formatter, which is not cached (the caller's pointer keeps it alive).
// Anything else raised passes through to the caller.
std::shared_ptr<NSDateFormatter> cachedDateFormatterWithFormat(const std::string& format);
// The shared formatter for the styles (key "dateStyle,timeStyle"), made on first demand. Any
// exception passes through to the caller, and the cache keeps what it held.
std::shared_ptr<NSDateFormatter> cachedDateFormatterWithDateStyle(unsigned dateStyle, unsigned timeStyle);

// For tests: whether the one-time set-up of the caches has run in this process.
bool dateFormatterCachesExistForTesting();
