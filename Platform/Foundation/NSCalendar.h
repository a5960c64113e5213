#pragma once
// A calendar in a time zone and a locale, on ICU. currentCalendar() is the user's: the calendar
// of the date locale (NSLocale::currentLocale), in the zone TZ names now (NSTimeZone).
//
// A calendar remembers the last few calendar days it was asked about, as instants [start, end):
// a date inside one of them gets its year, month and day by two comparisons instead of an ICU
// computation. Grouping a sorted list by day asks about the same day over and over.
//
// A calendar object belongs to one thread at a time (ICU's calendars are not thread-safe);
// currentCalendar() hands each thread its own.

#include "NSDate.h"
#include "NSDateComponents.h"
#include "NSLocale.h"
#include "NSObject.h"
#include "NSTimeZone.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

class NSCalendar : public NSObject {
public:
    // The user's calendar as the environment says at this call: TZ and the locale variables are
    // read every time, and a calendar is made once per thread for each setting seen.
    static std::shared_ptr<NSCalendar> currentCalendar();
    static std::shared_ptr<NSCalendar> calendarWithTimeZone(const NSTimeZone& zone, const NSLocale& locale);
    ~NSCalendar() override;

    // The parts named by unitFlags (NSCalendarUnit bits); the others stay undefined. A date ICU
    // cannot place (NaN) has no parts: all stay undefined. Never raises.
    NSDateComponents components(unsigned unitFlags, const NSDate& date) const;
    // The instant of the given wall-clock time; undefined parts count as the start of their
    // range (day 1, hour 0, ...), an undefined year as year 1. A time the zone shows twice (the
    // hour repeated when daylight saving ends) is its first, earlier instant; a time the zone
    // skips (the hour lost when it begins) moves forward by the length of the gap: 02:30 on a
    // day that jumps from 02:00 to 03:00 is 03:30. Out-of-range parts roll over (day 31 of a
    // 30-day month is the 1st of the next). None when ICU refuses.
    std::optional<NSDate> dateFromComponents(const NSDateComponents& components) const;
    // The first instant of the calendar day that holds date (not always midnight: some zones
    // skip it on a daylight-saving change).
    NSDate startOfDayForDate(const NSDate& date) const;
    // The calendar day that holds date, as the instants [start, end): two dates fall on the same
    // day exactly when the second lies in the first one's range. None for a date ICU cannot place.
    std::optional<std::pair<NSDate, NSDate>> dayRangeForDate(const NSDate& date) const;

    // The first day of the week in the calendar's locale: 1 is Sunday, 2 Monday, and so on.
    NSInteger firstWeekday() const;
    // The values a unit takes inside the larger unit that holds date, as (first, count): the days
    // of its month (NSCalendarUnitDay in NSCalendarUnitMonth) or the months of its year
    // (NSCalendarUnitMonth in NSCalendarUnitYear). None for other pairs and for a date ICU cannot
    // place.
    std::optional<std::pair<NSInteger, NSInteger>> rangeOfUnit(NSCalendarUnit smaller, NSCalendarUnit larger,
                                                               const NSDate& date) const;

    const NSTimeZone& timeZone() const { return zone_; }
    const NSLocale& locale() const { return locale_; }
    // ICU's name for the kind of calendar: "gregorian", "buddhist", ...
    std::string calendarIdentifier() const;

    struct Impl;  // the ICU calendar and the remembered days
    NSCalendar(NSTimeZone zone, NSLocale locale, std::unique_ptr<Impl> impl);

private:

    NSTimeZone zone_;
    NSLocale locale_;
    std::unique_ptr<Impl> impl_;
};
