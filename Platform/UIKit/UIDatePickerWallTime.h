#pragma once
// The date picker's arithmetic on wall times, apart from any view: a reading of the clock in a
// calendar (era, year, month, day, hour, minute), its months and days, the instant it names and
// the steps the picker's parts take. It works over the calendar the picker uses and a Gregorian
// one in the same zone (for the range: 1 January of year 1 to the end of 9999), with the
// picker's own bounds.
//
// An instant of a wall time: the year kept in 1 ... 9999, the month and the day made valid for
// it, a time the zone skips moved forward by the gap and one it repeats the earlier instant
// (NSCalendar::dateFromComponents), then the range applied. A step wraps the month, day, hour and
// minute (keeping the day valid for its month); the year does not wrap; a step that would land
// in a skipped hour goes on past it.

#include "NSCalendar.h"
#include "NSDate.h"
#include "NSDateFormatter.h"

#include <memory>
#include <string>
#include <optional>
#include <utility>

class UIDatePickerWallTime {
public:
    struct Wall {
        NSInteger era = 1, year = 1, month = 1, day = 1, hour = 0, minute = 0;
        bool operator==(const Wall&) const = default;
        bool isSameDay(const Wall& other) const
        {
            return era == other.era && year == other.year && month == other.month && day == other.day;
        }
    };
    struct Month {
        NSInteger era = 1, year = 1, month = 1;
    };
    enum class Unit { Year, Month, Day, Hour, Minute, DayPeriod };

    // Both calendars must outlive the value.
    UIDatePickerWallTime(const NSCalendar& calendar, const NSCalendar& gregorian, std::optional<NSDate> minimum,
                         std::optional<NSDate> maximum);
    // The Gregorian calendar in the zone of this one, for the range.
    static std::shared_ptr<NSCalendar> gregorianCalendarFor(const NSCalendar& calendar);
    // A formatter of the calendar's locale and zone for an ICU pattern; none (logged) for a
    // pattern ICU refuses.
    static std::shared_ptr<NSDateFormatter> formatterFor(const NSCalendar& calendar, const std::string& pattern);

    const NSCalendar& calendar() const { return calendar_; }
    // The wall time of an instant (a default Wall when the calendar cannot say).
    Wall wallOf(const NSDate& date) const;
    NSInteger monthsInYear(NSInteger era, NSInteger year) const;
    NSInteger daysInMonth(NSInteger era, NSInteger year, NSInteger month) const;
    // The instant of a wall time exactly as given (the calendar rolling over what is out of
    // range), unclamped; none where the calendar has none.
    std::optional<NSDate> dateOf(const Wall& wall) const;

    // The first and the last instant the picker can hold.
    std::pair<NSDate, NSDate> range() const;
    NSDate clamp(NSDate date) const;
    // The instant of a wall time as described above; none where the calendar has none.
    std::optional<NSDate> resolve(Wall wall) const;
    // The value after a step of one unit's part by delta; none when no step changes the wall time.
    std::optional<NSDate> stepped(const NSDate& from, Unit unit, int delta) const;
    // Whole days on from an instant, keeping its time of day (rolling over months and years).
    std::optional<NSDate> movedByDays(const NSDate& from, NSInteger days) const;
    // The month before (-1) or after (+1); none where the calendar has none.
    std::optional<Month> neighbourMonth(const Month& month, int delta) const;

private:
    const NSCalendar& calendar_;
    const NSCalendar& gregorian_;
    std::optional<NSDate> minimum_;
    std::optional<NSDate> maximum_;
};
