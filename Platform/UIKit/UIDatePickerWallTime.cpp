#include "UIDatePickerWallTime.h"

#include "NSException.h"
#include "NSLog.h"

#include <algorithm>

namespace {
constexpr int kStepAttempts = 60;  // enough to step over any skipped hour, minute by minute

constexpr unsigned kWallUnits = NSCalendarUnitEra | NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay |
                                NSCalendarUnitHour | NSCalendarUnitMinute;

NSInteger wrap(NSInteger value, NSInteger count) { return ((value % count) + count) % count; }

NSDateComponents componentsOf(NSInteger era, NSInteger year, NSInteger month, NSInteger day, NSInteger hour,
                              NSInteger minute)
{
    NSDateComponents c;
    c.setEra(era);
    c.setYear(year);
    c.setMonth(month);
    c.setDay(day);
    c.setHour(hour);
    c.setMinute(minute);
    c.setSecond(0);
    return c;
}
}  // namespace

UIDatePickerWallTime::UIDatePickerWallTime(const NSCalendar& calendar, const NSCalendar& gregorian,
                                           std::optional<NSDate> minimum, std::optional<NSDate> maximum)
    : calendar_(calendar), gregorian_(gregorian), minimum_(minimum), maximum_(maximum)
{
}

std::shared_ptr<NSCalendar> UIDatePickerWallTime::gregorianCalendarFor(const NSCalendar& calendar)
{
    return NSCalendar::calendarWithTimeZone(calendar.timeZone(), NSLocale("en_US@calendar=gregorian"));
}

std::shared_ptr<NSDateFormatter> UIDatePickerWallTime::formatterFor(const NSCalendar& calendar, const std::string& pattern)
{
    try {
        auto formatter = NSDateFormatter::initWithLocale(calendar.locale(), calendar.timeZone());
        formatter->setDateFormat(pattern);
        return formatter;
    } catch (const NSException& e) {
        NSLog("UIDatePicker: no formatter for \"" + pattern + "\": " + e.what());
        return nullptr;
    }
}

UIDatePickerWallTime::Wall UIDatePickerWallTime::wallOf(const NSDate& date) const
{
    NSDateComponents c = calendar_.components(kWallUnits, date);
    if (c.year() == NSDateComponentUndefined) return Wall{};
    return Wall{c.era(), c.year(), c.month(), c.day(), c.hour(), c.minute()};
}

std::optional<NSDate> UIDatePickerWallTime::dateOf(const Wall& wall) const
{
    return calendar_.dateFromComponents(componentsOf(wall.era, wall.year, wall.month, wall.day, wall.hour, wall.minute));
}

NSInteger UIDatePickerWallTime::monthsInYear(NSInteger era, NSInteger year) const
{
    auto date = calendar_.dateFromComponents(componentsOf(era, year, 1, 1, 12, 0));
    auto range = date ? calendar_.rangeOfUnit(NSCalendarUnitMonth, NSCalendarUnitYear, *date) : std::nullopt;
    return range ? range->second : 12;
}

NSInteger UIDatePickerWallTime::daysInMonth(NSInteger era, NSInteger year, NSInteger month) const
{
    auto date = calendar_.dateFromComponents(componentsOf(era, year, month, 1, 12, 0));
    auto range = date ? calendar_.rangeOfUnit(NSCalendarUnitDay, NSCalendarUnitMonth, *date) : std::nullopt;
    return range ? range->second : 31;
}

std::pair<NSDate, NSDate> UIDatePickerWallTime::range() const
{
    auto utcMidnight = [](std::int64_t year) {
        return NSDate::dateWithTimeIntervalSince1970(static_cast<double>(NSDate::daysFromCivil(year, 1, 1)) * 86400);
    };
    NSDate lower = gregorian_.dateFromComponents(componentsOf(1, 1, 1, 1, 0, 0)).value_or(utcMidnight(1));
    NSDate upper = gregorian_.dateFromComponents(componentsOf(1, 10000, 1, 1, 0, 0))
                       .value_or(utcMidnight(10000))
                       .dateByAddingTimeInterval(-0.001);
    if (minimum_ && *minimum_ > lower) lower = *minimum_;
    if (maximum_ && *maximum_ < upper) upper = *maximum_;
    if (upper < lower) upper = lower;
    return {lower, upper};
}

NSDate UIDatePickerWallTime::clamp(NSDate date) const
{
    auto [lower, upper] = range();
    return std::clamp(date, lower, upper);
}

std::optional<NSDate> UIDatePickerWallTime::resolve(Wall wall) const
{
    wall.year = std::clamp<NSInteger>(wall.year, 1, 9999);
    wall.month = std::clamp<NSInteger>(wall.month, 1, monthsInYear(wall.era, wall.year));
    wall.day = std::clamp<NSInteger>(wall.day, 1, daysInMonth(wall.era, wall.year, wall.month));
    auto date = dateOf(wall);
    if (!date) return std::nullopt;
    return clamp(*date);
}

std::optional<NSDate> UIDatePickerWallTime::stepped(const NSDate& from, Unit unit, int delta) const
{
    const Wall start = wallOf(from);
    Wall wall = start;
    // A step that lands in a skipped hour resolves back to where it began: step again.
    for (int attempt = 0; attempt < kStepAttempts; ++attempt) {
        switch (unit) {
        case Unit::Year: wall.year += delta; break;
        case Unit::Month: {
            NSInteger count = monthsInYear(wall.era, wall.year);
            wall.month = wrap(std::min(wall.month, count) - 1 + delta, count) + 1;
            break;
        }
        case Unit::Day: {
            NSInteger count = daysInMonth(wall.era, wall.year, wall.month);
            wall.day = wrap(std::min(wall.day, count) - 1 + delta, count) + 1;
            break;
        }
        case Unit::Hour: wall.hour = wrap(wall.hour + delta, 24); break;
        case Unit::Minute: wall.minute = wrap(wall.minute + delta, 60); break;
        case Unit::DayPeriod: wall.hour = (wall.hour + 12) % 24; break;
        }
        NSDate next = resolve(wall).value_or(from);
        if (!(wallOf(next) == start)) return next;
    }
    return std::nullopt;
}

std::optional<NSDate> UIDatePickerWallTime::movedByDays(const NSDate& from, NSInteger days) const
{
    Wall wall = wallOf(from);
    // The calendar rolls a day beyond the month over into the month next to it.
    auto moved = dateOf(Wall{wall.era, wall.year, wall.month, wall.day + days, 12, 0});
    // Past the first or the last day the picker holds it stops rather than wrapping the year.
    auto [lower, upper] = range();
    if (!moved || *moved < lower || *moved > upper) return std::nullopt;
    Wall day = wallOf(*moved);
    wall.era = day.era;
    wall.year = day.year;
    wall.month = day.month;
    wall.day = day.day;
    return resolve(wall);
}

std::optional<UIDatePickerWallTime::Month> UIDatePickerWallTime::neighbourMonth(const Month& month, int delta) const
{
    NSInteger year = month.year, m = month.month + delta;
    if (m < 1) {
        --year;
        m = monthsInYear(month.era, year);
    } else if (m > monthsInYear(month.era, year)) {
        ++year;
        m = 1;
    }
    // Round trip through the calendar, which knows where eras turn.
    auto first = dateOf(Wall{month.era, year, m, 1, 12, 0});
    if (!first) return std::nullopt;
    Wall wall = wallOf(*first);
    return Month{wall.era, wall.year, wall.month};
}
