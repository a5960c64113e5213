#pragma once
// The parts of a date in some calendar: era, year, month, day, time of day, weekday. A value
// type; parts that were not asked for hold NSDateComponentUndefined. Two components are equal
// when all their parts are.

#include <cstdint>
#include <limits>

using NSInteger = std::int64_t;

inline constexpr NSInteger NSDateComponentUndefined = std::numeric_limits<NSInteger>::max();

// The platform's calendar unit flags, with its values.
enum NSCalendarUnit : unsigned {
    NSCalendarUnitEra = 1u << 1,
    NSCalendarUnitYear = 1u << 2,
    NSCalendarUnitMonth = 1u << 3,
    NSCalendarUnitDay = 1u << 4,
    NSCalendarUnitHour = 1u << 5,
    NSCalendarUnitMinute = 1u << 6,
    NSCalendarUnitSecond = 1u << 7,
    NSCalendarUnitWeekday = 1u << 9,
};

class NSDateComponents {
public:
    NSInteger era() const { return era_; }
    NSInteger year() const { return year_; }
    NSInteger month() const { return month_; }  // 1 to 12 (13 in calendars that have one)
    NSInteger day() const { return day_; }
    NSInteger hour() const { return hour_; }
    NSInteger minute() const { return minute_; }
    NSInteger second() const { return second_; }
    NSInteger weekday() const { return weekday_; }  // 1 is Sunday

    void setEra(NSInteger v) { era_ = v; }
    void setYear(NSInteger v) { year_ = v; }
    void setMonth(NSInteger v) { month_ = v; }
    void setDay(NSInteger v) { day_ = v; }
    void setHour(NSInteger v) { hour_ = v; }
    void setMinute(NSInteger v) { minute_ = v; }
    void setSecond(NSInteger v) { second_ = v; }
    void setWeekday(NSInteger v) { weekday_ = v; }

    bool isEqual(const NSDateComponents& other) const { return *this == other; }
    bool operator==(const NSDateComponents&) const = default;

private:
    NSInteger era_ = NSDateComponentUndefined;
    NSInteger year_ = NSDateComponentUndefined;
    NSInteger month_ = NSDateComponentUndefined;
    NSInteger day_ = NSDateComponentUndefined;
    NSInteger hour_ = NSDateComponentUndefined;
    NSInteger minute_ = NSDateComponentUndefined;
    NSInteger second_ = NSDateComponentUndefined;
    NSInteger weekday_ = NSDateComponentUndefined;
};
