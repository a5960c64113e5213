// The date picker's wall-time arithmetic without a view: days in a month, a wall time made an
// instant (clamped, moved past a skipped hour, the earlier of a repeated one), steps of each part,
// days moved and the range.

#include "UIDatePickerWallTime.h"

#include <gtest/gtest.h>

namespace {
using Wall = UIDatePickerWallTime::Wall;
using Unit = UIDatePickerWallTime::Unit;

// New York: clocks go from 02:00 to 03:00 on 10 March 2024 and from 02:00 back to 01:00 on
// 3 November 2024.
class DatePickerWallTimeTest : public testing::Test {
protected:
    std::shared_ptr<NSCalendar> calendar =
        NSCalendar::calendarWithTimeZone(*NSTimeZone::timeZoneWithName("America/New_York"), NSLocale("en_US"));
    std::shared_ptr<NSCalendar> gregorian = UIDatePickerWallTime::gregorianCalendarFor(*calendar);
    UIDatePickerWallTime time{*calendar, *gregorian, std::nullopt, std::nullopt};

    NSDate at(NSInteger year, NSInteger month, NSInteger day, NSInteger hour, NSInteger minute)
    {
        return *time.resolve(Wall{1, year, month, day, hour, minute});
    }
};
}  // namespace

TEST_F(DatePickerWallTimeTest, MakesEveryWallTimeAnInstant)
{
    EXPECT_EQ(time.daysInMonth(1, 2024, 2), 29);
    EXPECT_EQ(time.daysInMonth(1, 2023, 2), 28);
    EXPECT_EQ(time.monthsInYear(1, 2024), 12);
    // The day kept within its month, the year within 1 ... 9999.
    EXPECT_EQ(time.wallOf(*time.resolve(Wall{1, 2023, 2, 31, 9, 0})), (Wall{1, 2023, 2, 28, 9, 0}));
    EXPECT_EQ(time.wallOf(*time.resolve(Wall{1, 12000, 5, 1, 9, 0})).year, 9999);
    // A skipped wall time moves forward by the gap; a repeated one is its earlier instant.
    EXPECT_EQ(time.wallOf(at(2024, 3, 10, 2, 30)), (Wall{1, 2024, 3, 10, 3, 30}));
    NSDate repeated = at(2024, 11, 3, 1, 30);
    EXPECT_EQ(time.wallOf(repeated.dateByAddingTimeInterval(3600)), (Wall{1, 2024, 11, 3, 1, 30}))
        << "an hour later the clock shows 01:30 again";
    // The picker's bounds clamp, and the range ends with the year 9999.
    UIDatePickerWallTime bounded(*calendar, *gregorian, at(2024, 1, 1, 0, 0), at(2024, 12, 31, 0, 0));
    EXPECT_EQ(bounded.wallOf(*bounded.resolve(Wall{1, 2030, 6, 1, 0, 0})), (Wall{1, 2024, 12, 31, 0, 0}));
    EXPECT_EQ(bounded.clamp(at(1999, 1, 1, 0, 0)), at(2024, 1, 1, 0, 0));
    EXPECT_EQ(time.wallOf(time.range().second), (Wall{1, 9999, 12, 31, 23, 59}));
    EXPECT_EQ(time.wallOf(time.range().first).year, 1);
}

TEST_F(DatePickerWallTimeTest, StepsWrapEachPartButTheYearAndStepOverSkippedHours)
{
    struct Case {
        const char* what;
        NSDate from;
        Unit unit;
        int delta;
        std::optional<Wall> to;
    };
    const Case cases[] = {
        {"31 January a month on", at(2024, 1, 31, 9, 0), Unit::Month, 1, Wall{1, 2024, 2, 29, 9, 0}},
        {"December wraps to January", at(2023, 12, 5, 9, 0), Unit::Month, 1, Wall{1, 2023, 1, 5, 9, 0}},
        {"the last day wraps to the first", at(2023, 2, 28, 9, 0), Unit::Day, 1, Wall{1, 2023, 2, 1, 9, 0}},
        {"minutes wrap within the hour", at(2024, 5, 1, 9, 59), Unit::Minute, 1, Wall{1, 2024, 5, 1, 9, 0}},
        {"the day period", at(2024, 5, 1, 9, 15), Unit::DayPeriod, 1, Wall{1, 2024, 5, 1, 21, 15}},
        {"down from 03:00 over the skipped hour", at(2024, 3, 10, 3, 0), Unit::Hour, -1, Wall{1, 2024, 3, 10, 1, 0}},
        {"the year does not wrap", at(9999, 6, 1, 9, 0), Unit::Year, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto next = time.stepped(c.from, c.unit, c.delta);
        ASSERT_EQ(next.has_value(), c.to.has_value());
        if (next) {
            EXPECT_EQ(time.wallOf(*next), *c.to);
        }
    }
}

TEST_F(DatePickerWallTimeTest, MovesByDaysAndMonthsAcrossTheirEnds)
{
    EXPECT_EQ(time.wallOf(*time.movedByDays(at(2023, 12, 29, 8, 45), 7)), (Wall{1, 2024, 1, 5, 8, 45}));
    EXPECT_EQ(time.wallOf(*time.movedByDays(at(2024, 3, 1, 8, 45), -1)), (Wall{1, 2024, 2, 29, 8, 45}));
    auto next = time.neighbourMonth({1, 2023, 12}, 1);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->year, 2024);
    EXPECT_EQ(next->month, 1);
    auto previous = time.neighbourMonth({1, 2024, 1}, -1);
    ASSERT_TRUE(previous);
    EXPECT_EQ(previous->year, 2023);
    EXPECT_EQ(previous->month, 12);
}
