// The user's calendar: calendar days in the time zone TZ names at the moment of asking, across
// zone offsets, daylight-saving changes and changes of TZ while the process runs.

#include "CalendarTestSupport.h"
#include "NSCalendar.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <unicode/calendar.h>

#include <climits>
#include <cmath>
#include <limits>
#include <ctime>
#include <algorithm>
#include <map>
#include <random>
#include <vector>
#include <unistd.h>

using mirelda::test::ScopedEnvironment;
using mirelda::test::wallClock;

namespace {

// The three units that show() prints. Tests comparing days through show() ask for at least these,
// because a unit that is not asked for comes back undefined.
constexpr unsigned kYMD = NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay;

// Sets only year, month and day, so the time parts stay undefined. The equality test and the
// daylight-saving test both depend on that.
NSDateComponents ymd(NSInteger y, NSInteger m, NSInteger d)
{
    NSDateComponents c;
    c.setYear(y);
    c.setMonth(m);
    c.setDay(d);
    return c;
}

// Numbers are not padded, so 2 March 2021 is "2021-3-2". The literals in the tests and the text
// from cLibraryDay have the same form, and a failed comparison prints both days readably.
std::string show(const NSDateComponents& c)
{
    return std::to_string(c.year()) + "-" + std::to_string(c.month()) + "-" + std::to_string(c.day());
}

// Takes the month as 1 to 12 and the full year, while std::tm counts months from 0 and years from
// 1900. timegm reads the fields as UTC whatever TZ says, so an expected instant built here does
// not move when a test switches zones.
NSDate utc(int y, int mo, int d, int h, int mi, int s)
{
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    return NSDate::dateWithTimeIntervalSince1970(static_cast<double>(timegm(&tm)));
}

// Asks for the current calendar on each call instead of holding one, so a change of TZ between two
// calls takes effect in the second.
NSDateComponents currentDay(const NSDate& date)
{
    return NSCalendar::currentCalendar()->components(kYMD, date);
}

}  // namespace

// A local time as a clock in the zone shows it, with the month counted from 1. The test expects
// the calendar to give back the same year, month and day.
struct WallClockCase {
    const char* zone;
    int year, month, day, hour, minute, second;
};

// Most rows sit close enough to midnight that the UTC date is a different one. Pago Pago's 23:00
// on 15 June, for example, is 10:00 UTC on the 16th, so a calendar working in UTC would report the
// wrong day.
TEST(Calendar, aWallClockTimeBelongsToItsOwnDayInEveryZone)
{
    const WallClockCase cases[] = {
        {"America/New_York", 2021, 3, 2, 23, 30, 0},      // 04:30 UTC the next day
        {"America/New_York", 2021, 3, 2, 0, 0, 0},
        {"America/Los_Angeles", 2021, 12, 31, 23, 59, 59},  // New Year already in UTC
        {"Asia/Tokyo", 2021, 1, 1, 0, 30, 0},              // still 31 December in UTC
        {"Asia/Kolkata", 2021, 6, 15, 23, 45, 0},          // half-hour offset
        {"America/St_Johns", 2021, 6, 15, 23, 59, 59},     // -2:30 in summer
        {"Pacific/Kiritimati", 2021, 6, 15, 0, 0, 0},      // +14
        {"Pacific/Pago_Pago", 2021, 6, 15, 23, 0, 0},      // -11
    };
    for (const auto& c : cases) {
        // Must be set before currentDay runs, because the calendar takes its zone from TZ at that
        // moment. The helper below gets the zone as an argument instead.
        ScopedEnvironment tz("TZ", c.zone);
        NSDate date = wallClock(c.zone, c.year, c.month, c.day, c.hour, c.minute, c.second);
        EXPECT_EQ(show(currentDay(date)), show(ymd(c.year, c.month, c.day))) << c.zone << " " << c.hour << ":" << c.minute;
    }
}

// One fixed instant is asked for three times while only TZ differs. Going back to New York at the
// end shows that the UTC answer in between has not replaced the earlier zone's.
TEST(Calendar, theSameInstantFallsOnDifferentDaysAsTZChangesWhileTheProcessRuns)
{
    NSDate instant = utc(2021, 3, 3, 4, 30, 0);  // 23:30 on 2 March in New York
    {
        ScopedEnvironment tz("TZ", "America/New_York");
        EXPECT_EQ(show(currentDay(instant)), "2021-3-2");
        // Checks the zone itself as well as the day, since other zones with the same offset would
        // give the same date.
        EXPECT_EQ(NSCalendar::currentCalendar()->timeZone().name(), "America/New_York");
    }
    {
        ScopedEnvironment tz("TZ", "UTC");
        EXPECT_EQ(show(currentDay(instant)), "2021-3-3");
    }
    {
        ScopedEnvironment tz("TZ", "America/New_York");  // a zone seen before: its kept calendar
        EXPECT_EQ(show(currentDay(instant)), "2021-3-2");
    }
}

// Each row checks the length of the day, then walks through it in quarter hours, then tests both
// sides of its end. An implementation that adds 86400 seconds to find the next midnight fails on
// these days.
TEST(Calendar, daysOfADaylightSavingChangeHaveTheirOwnLengthAndEveryInstantOfThemBelongs)
{
    struct Case {
        const char* zone;
        int year, month, day;
        // The real time between the two midnights in hours. It is fractional because Lord Howe
        // moves its clocks by only 30 minutes.
        double hours;
    } cases[] = {
        {"America/New_York", 2021, 3, 14, 23},  // 02:00 -> 03:00
        {"America/New_York", 2021, 11, 7, 25},  // 02:00 -> 01:00
        {"Europe/Berlin", 2021, 3, 28, 23},
        {"Australia/Lord_Howe", 2021, 4, 4, 24.5},  // a half-hour change
    };
    for (const auto& c : cases) {
        ScopedEnvironment tz("TZ", c.zone);
        // One calendar serves the whole row, so later questions reach an object that has already
        // answered for the same day.
        auto calendar = NSCalendar::currentCalendar();
        NSDate start = wallClock(c.zone, c.year, c.month, c.day);
        // No row falls on the last day of its month, so day + 1 is a real date here.
        NSDate next = wallClock(c.zone, c.year, c.month, c.day + 1);
        EXPECT_DOUBLE_EQ(next.timeIntervalSinceDate(start), c.hours * 3600) << c.zone;
        // Stops before the full length, because that instant is already the next day. The 23-hour
        // day gives 92 steps and the 25-hour day 100.
        for (double t = 0; t < c.hours * 3600; t += 900) {
            NSDate date = start.dateByAddingTimeInterval(t);
            // ASSERT ends the test at the first wrong quarter hour, where EXPECT could repeat the
            // same failure for the rest of the day.
            ASSERT_EQ(show(calendar->components(kYMD, date)), show(ymd(c.year, c.month, c.day))) << c.zone << " +" << t;
            ASSERT_EQ(calendar->startOfDayForDate(date), start) << c.zone << " +" << t;
        }
        // A millisecond before the next midnight still belongs to this day, which would not hold
        // if the instant were rounded to whole seconds first. The next midnight itself does not
        // belong.
        EXPECT_EQ(show(calendar->components(kYMD, next.dateByAddingTimeInterval(-0.001))), show(ymd(c.year, c.month, c.day)));
        EXPECT_NE(show(calendar->components(kYMD, next)), show(ymd(c.year, c.month, c.day))) << c.zone;
    }
}

TEST(Calendar, aDayWhoseMidnightIsSkippedStartsWhenTheClockJumps)
{
    // Brazil began daylight saving at midnight: on 4 November 2018 the clock went from 23:59:59
    // on the 3rd straight to 01:00 on the 4th, at 03:00 UTC.
    ScopedEnvironment tz("TZ", "America/Sao_Paulo");
    auto calendar = NSCalendar::currentCalendar();
    // Local time here is three hours behind UTC before the jump and two after it. 03:00 UTC would
    // have been 00:00 and is shown as 01:00.
    NSDate jump = utc(2018, 11, 4, 3, 0, 0);
    EXPECT_EQ(show(calendar->components(kYMD, jump.dateByAddingTimeInterval(-1))), "2018-11-3");
    EXPECT_EQ(show(calendar->components(kYMD, jump)), "2018-11-4");
    // Asked at 13:00 local time on the 4th. No 00:00 exists on that date, so its start has to be
    // the jump itself.
    EXPECT_EQ(calendar->startOfDayForDate(jump.dateByAddingTimeInterval(3600 * 12)), jump);
    // Repeats the first question after the calendar has worked out the bounds of the 4th. The
    // answer for the second before must not change because of what was computed in between.
    EXPECT_EQ(show(calendar->components(kYMD, jump.dateByAddingTimeInterval(-1))), "2018-11-3");
}

// Compares one long-lived calendar with a plain ICU calendar over 5000 instants. A wrong boundary
// kept from an earlier answer would show up as a day that differs from ICU's.
TEST(Calendar, rememberedDaysGiveWhatICUComputesForInstantsInAnyOrder)
{
    const char* zone = "Europe/Berlin";
    ScopedEnvironment tz("TZ", zone);
    auto calendar = NSCalendar::currentCalendar();
    UErrorCode status = U_ZERO_ERROR;
    // ICU's createInstance takes ownership of the time zone passed to it, so only the calendar
    // needs a smart pointer. The en_US locale gives a Gregorian reference.
    std::unique_ptr<icu::Calendar> reference(icu::Calendar::createInstance(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)), icu::Locale("en_US"), status));
    // A fixed seed repeats the same sequence on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    NSDate first = wallClock(zone, 2020, 1, 1);
    // Mostly near the previous instant (hits), sometimes far away (misses), across DST changes.
    NSDate date = first;
    for (int i = 0; i < 5000; ++i) {
        // About one step in four jumps anywhere within three years of the start. The others move
        // up to 40000 seconds, roughly 11 hours, either way, which is enough to cross midnight
        // often in both directions.
        if (random() % 4 == 0) date = first.dateByAddingTimeInterval(std::uniform_real_distribution<>(0, 3 * 365 * 86400.0)(random));
        else date = date.dateByAddingTimeInterval(std::uniform_real_distribution<>(-40000, 40000)(random));
        // ICU counts milliseconds from 1970, hence the factor of 1000.
        reference->setTime(date.timeIntervalSince1970() * 1000.0, status);
        // ICU numbers months from 0, while NSDateComponents counts them from 1.
        auto expected = ymd(reference->get(UCAL_YEAR, status), reference->get(UCAL_MONTH, status) + 1,
                            reference->get(UCAL_DATE, status));
        ASSERT_EQ(show(calendar->components(kYMD, date)), show(expected)) << date.description();
    }
}

TEST(Calendar, componentsAreEqualExactlyWhenAllTheirPartsAre)
{
    // Each of the three parts is then changed alone, so leaving one out of the comparison would
    // fail one of the lines below.
    EXPECT_TRUE(ymd(2021, 3, 2).isEqual(ymd(2021, 3, 2)));
    EXPECT_FALSE(ymd(2021, 3, 2).isEqual(ymd(2022, 3, 2)));
    EXPECT_FALSE(ymd(2021, 3, 2).isEqual(ymd(2021, 4, 2)));
    EXPECT_FALSE(ymd(2021, 3, 2).isEqual(ymd(2021, 3, 3)));
    NSDateComponents withHour = ymd(2021, 3, 2);
    // Midnight is hour 0, a real value. ymd() leaves the hour undefined, and the two must compare
    // as different.
    withHour.setHour(0);
    EXPECT_FALSE(withHour == ymd(2021, 3, 2));  // an undefined part is not zero
    EXPECT_EQ(NSDateComponents().year(), NSDateComponentUndefined);
}

// A round trip: an instant is taken apart into date, time and weekday, and the same parts must
// lead back to that instant.
TEST(Calendar, componentsGiveTheTimeOfDayAndDateFromComponentsGoesBack)
{
    ScopedEnvironment tz("TZ", "Asia/Tokyo");
    auto calendar = NSCalendar::currentCalendar();
    NSDate date = wallClock("Asia/Tokyo", 2021, 3, 2, 15, 4, 5);
    auto parts = calendar->components(kYMD | NSCalendarUnitHour | NSCalendarUnitMinute | NSCalendarUnitSecond |
                                          NSCalendarUnitWeekday,
                                      date);
    EXPECT_EQ(show(parts), "2021-3-2");
    EXPECT_EQ(parts.hour(), 15);
    EXPECT_EQ(parts.minute(), 4);
    EXPECT_EQ(parts.second(), 5);
    EXPECT_EQ(parts.weekday(), 3);  // Tuesday; 1 is Sunday
    EXPECT_EQ(calendar->dateFromComponents(parts), date);
    // Only the month was asked for, so the year stays undefined even though the calendar could
    // have supplied it.
    EXPECT_EQ(calendar->components(NSCalendarUnitMonth, date).year(), NSDateComponentUndefined);
}

TEST(Calendar, theCalendarFollowsTheDateLocale)
{
    // LC_ALL overrides LC_TIME, so it has to be unset for the Thai setting to count.
    ScopedEnvironment tz("TZ", "Asia/Bangkok"), all("LC_ALL", std::nullopt), time("LC_TIME", "th_TH.UTF-8");
    auto calendar = NSCalendar::currentCalendar();
    NSDate date = wallClock("Asia/Bangkok", 2021, 3, 2, 12);
    UErrorCode status = U_ZERO_ERROR;
    // ICU's default calendar for th_TH is the Buddhist one, which counts 2021 as 2564. Taking the
    // expected values from ICU tests both the kind of calendar and its year.
    std::unique_ptr<icu::Calendar> thai(icu::Calendar::createInstance(
        icu::TimeZone::createTimeZone("Asia/Bangkok"), icu::Locale("th_TH"), status));
    thai->setTime(date.timeIntervalSince1970() * 1000.0, status);
    EXPECT_EQ(calendar->calendarIdentifier(), thai->getType());
    EXPECT_EQ(calendar->components(kYMD, date).year(), thai->get(UCAL_YEAR, status));
    // The encoding suffix of LC_TIME is not part of the locale identifier.
    EXPECT_EQ(calendar->locale().localeIdentifier(), "th_TH");
}

// Checks only that such dates are handled without an exception and that a range, if one is
// returned, is consistent. It does not prescribe which day they get.
TEST(Calendar, datesOutsideICUsRangeGetAnAnswerAndNoException)
{
    ScopedEnvironment tz("TZ", "Europe/Berlin");
    auto calendar = NSCalendar::currentCalendar();
    NSDate nan(std::numeric_limits<double>::quiet_NaN());
    // NaN belongs to no day, so the components come back with their parts undefined, and there is
    // no day range either.
    EXPECT_EQ(calendar->components(kYMD, nan), NSDateComponents());
    EXPECT_FALSE(calendar->dayRangeForDate(nan));
    // Covers huge finite values, both infinities and 1e15 seconds, which is some 31 million years
    // and still beyond what ICU can represent.
    for (double seconds : {1e300, -1e300, HUGE_VAL, -HUGE_VAL, 1e15}) {
        NSDate far(seconds);
        EXPECT_NO_THROW(calendar->components(kYMD, far)) << seconds;
        EXPECT_NO_THROW(calendar->components(kYMD | NSCalendarUnitHour, far)) << seconds;
        EXPECT_NO_THROW(calendar->startOfDayForDate(far)) << seconds;
        // A missing range is accepted. A returned one must contain the instant, with its start
        // included and its end excluded.
        if (auto range = calendar->dayRangeForDate(far)) {
            EXPECT_TRUE(far >= range->first && far < range->second) << seconds;
        }
    }
}

TEST(Calendar, aDayRangeHoldsExactlyTheInstantsOfThatDay)
{
    ScopedEnvironment tz("TZ", "America/New_York");
    auto calendar = NSCalendar::currentCalendar();
    // Noon lies well inside the day, so neither bound can simply be the instant passed in. The end
    // is the next day's midnight, 23 hours after the start.
    auto range = calendar->dayRangeForDate(wallClock("America/New_York", 2021, 3, 14, 12));  // 23 hours
    ASSERT_TRUE(range);
    EXPECT_EQ(range->first, wallClock("America/New_York", 2021, 3, 14));
    EXPECT_EQ(range->second, wallClock("America/New_York", 2021, 3, 15));
}

// The name is what defaultTimeZone must report. For a TZ value with a leading colon or a zoneinfo
// path, that is the bare identifier, such as Asia/Tokyo for ":Asia/Tokyo".
struct ZoneCase {
    std::optional<std::string> tz;
    std::string name;
    double januaryOffset;  // seconds east of UTC on 15 January 2021
};

TEST(TimeZone, theUserZoneComesFromTZInEachOfItsFormsOrFromTheSystem)
{
    const ZoneCase cases[] = {
        {"Europe/Berlin", "Europe/Berlin", 3600},
        {":Asia/Tokyo", "Asia/Tokyo", 9 * 3600},
        {"/usr/share/zoneinfo/America/New_York", "America/New_York", -5 * 3600},
        {"", "UTC", 0},
        {"UTC", "UTC", 0},
        {"EST5EDT", "EST5EDT", -5 * 3600},
        // A POSIX rule ICU does not know: the C library's standard offset (its DST part is lost).
        {"CET-1CEST,M3.5.0,M10.5.0/3", "CET-1CEST,M3.5.0,M10.5.0/3", 3600},
        // Nonsense: UTC, as the C library reads it.
        {"Nowhere/Atlantis", "Nowhere/Atlantis", 0},
    };
    // In January the northern zones in the table are on standard time, so Berlin must give 3600
    // and not its summer 7200.
    NSDate january = utc(2021, 1, 15, 12, 0, 0);
    for (const auto& c : cases) {
        ScopedEnvironment tz("TZ", c.tz);
        NSTimeZone zone = NSTimeZone::defaultTimeZone();
        // The value of TZ goes into the message because several rows expect the same name or
        // offset.
        EXPECT_EQ(zone.name(), c.name) << c.tz.value_or("(unset)");
        EXPECT_EQ(zone.secondsFromGMTForDate(january), c.januaryOffset) << c.tz.value_or("(unset)");
    }
    // With TZ unset, the zone is the system's, which is compared with the target of the
    // /etc/localtime link.
    ScopedEnvironment unset("TZ", std::nullopt);
    char target[4096];
    // readlink does not end its result with a zero byte, so the string below is built from the
    // returned length. If the path is missing or is not a link, the result is -1 and the
    // comparison is skipped.
    ssize_t n = readlink("/etc/localtime", target, sizeof target - 1);
    if (n > 0) {
        std::string link(target, static_cast<std::size_t>(n));
        // "zoneinfo/" has nine characters, so "/usr/share/zoneinfo/Europe/Berlin" leaves
        // "Europe/Berlin".
        EXPECT_EQ(link.substr(link.rfind("zoneinfo/") + 9), NSTimeZone::defaultTimeZone().name());
    }
    // An explicit lookup of an unknown name gives no zone at all, whereas the same name in TZ
    // falls back to an offset of zero.
    EXPECT_FALSE(NSTimeZone::timeZoneWithName("Nowhere/Atlantis"));
    EXPECT_EQ(NSTimeZone::timeZoneWithName("Asia/Tokyo")->secondsFromGMTForDate(january), 9 * 3600);
}

TEST(Calendar, wallClockTimesADaylightSavingChangeSkipsOrRepeatsHaveOneInstant)
{
    // Berlin: 28 March 2021 jumps from 02:00 CET to 03:00 CEST (01:00 UTC); 31 October 2021
    // goes back from 03:00 CEST to 02:00 CET (01:00 UTC), so 02:00-02:59 is shown twice.
    ScopedEnvironment tz("TZ", "Europe/Berlin");
    auto calendar = NSCalendar::currentCalendar();
    struct Case {
        int month, day, hour, minute;
        // Given in UTC because a Berlin wall time inside the gap or the repeated hour would not
        // name one instant. 02:30 in the gap is read with the old offset of one hour, giving 01:30
        // UTC; the repeated 02:30 uses the summer offset of two, giving 00:30 UTC.
        NSDate expected;
        const char* what;
    } cases[] = {
        {3, 28, 1, 59, utc(2021, 3, 28, 0, 59, 0), "before the gap"},
        {3, 28, 2, 30, utc(2021, 3, 28, 1, 30, 0), "in the gap: forward by its hour, 03:30 CEST"},
        {3, 28, 3, 0, utc(2021, 3, 28, 1, 0, 0), "after the gap"},
        {10, 31, 2, 30, utc(2021, 10, 31, 0, 30, 0), "repeated: the earlier, 02:30 CEST"},
        {10, 31, 3, 0, utc(2021, 10, 31, 2, 0, 0), "after the repeated hour"},
    };
    for (const auto& c : cases) {
        // Seconds are left undefined, and the expected instants end in :00, so an undefined second
        // has to count as zero.
        NSDateComponents parts = ymd(2021, c.month, c.day);
        parts.setHour(c.hour);
        parts.setMinute(c.minute);
        EXPECT_EQ(calendar->dateFromComponents(parts), c.expected) << c.what;
    }
}

TEST(Calendar, rangesOfDaysInAMonthAndMonthsInAYear)
{
    // In UTC, the instant at 23:59:59 on 28 February stays in February.
    ScopedEnvironment tz("TZ", "UTC");
    auto calendar = NSCalendar::currentCalendar();
    using Range = std::optional<std::pair<NSInteger, NSInteger>>;
    struct Case {
        NSDate date;
        NSCalendarUnit smaller, larger;
        // The first number is 1 in each row that has a range, so the second is both the last value
        // and the count. 2100 has 28 days in February, being divisible by 100 but not by 400. A
        // pair of units such as hours in a day gives no range.
        Range expected;
    } cases[] = {
        {utc(2024, 2, 10, 12, 0, 0), NSCalendarUnitDay, NSCalendarUnitMonth, Range({1, 29})},
        {utc(2023, 2, 28, 23, 59, 59), NSCalendarUnitDay, NSCalendarUnitMonth, Range({1, 28})},
        {utc(2100, 2, 1, 0, 0, 0), NSCalendarUnitDay, NSCalendarUnitMonth, Range({1, 28})},
        {utc(2021, 12, 31, 0, 0, 0), NSCalendarUnitDay, NSCalendarUnitMonth, Range({1, 31})},
        {utc(2021, 4, 30, 0, 0, 0), NSCalendarUnitDay, NSCalendarUnitMonth, Range({1, 30})},
        {utc(2021, 4, 30, 0, 0, 0), NSCalendarUnitMonth, NSCalendarUnitYear, Range({1, 12})},
        {utc(2021, 4, 30, 0, 0, 0), NSCalendarUnitHour, NSCalendarUnitDay, std::nullopt},
        {NSDate(std::nan("")), NSCalendarUnitDay, NSCalendarUnitMonth, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(calendar->rangeOfUnit(c.smaller, c.larger, c.date), c.expected) << c.date.description();
}

// Weekdays run from 1 for Sunday, so 2 means the week starts on Monday and 7 that it starts on
// Saturday, as in Egypt.
TEST(Calendar, theFirstWeekdayIsTheLocalesOwn)
{
    // LC_ALL and LC_TIME both take precedence over LANG. Either one left set would hide the locale
    // chosen in the loop.
    ScopedEnvironment tz("TZ", "UTC"), all("LC_ALL", std::nullopt), time("LC_TIME", std::nullopt);
    const std::pair<const char*, NSInteger> cases[] = {
        {"en_US.UTF-8", 1}, {"de_DE.UTF-8", 2}, {"ja_JP.UTF-8", 1}, {"ar_EG.UTF-8", 7}, {"en_GB.UTF-8", 2}};
    for (const auto& [lang, first] : cases) {
        ScopedEnvironment l("LANG", lang);
        EXPECT_EQ(NSCalendar::currentCalendar()->firstWeekday(), first) << lang;
    }
}

namespace {

// The calendar day the C library gives an instant under the current TZ.
std::string cLibraryDay(const NSDate& date)
{
    // The conversion drops fractions of a second. The instants passed in are quarter-hour steps
    // from a whole hour, so nothing is lost.
    std::time_t t = static_cast<std::time_t>(date.timeIntervalSince1970());
    std::tm local{};
    localtime_r(&t, &local);
    return std::to_string(local.tm_year + 1900) + "-" + std::to_string(local.tm_mon + 1) + "-" +
           std::to_string(local.tm_mday);
}

}  // namespace

TEST(Calendar, aMidnightTheClockShowsTwiceStartsTheDayAtItsFirstOccurrenceWhateverWasAskedBefore)
{
    // Both zones set their clocks back from 01:00 to 00:00, so the first hour of the new day
    // happens twice; the day begins with the first one.
    struct Case {
        const char* zone;
        // Havana goes back at 05:00 UTC, when its clock reaches 01:00. Midnight is therefore shown
        // first at 04:00 UTC and again at 05:00, and the day must start at 04:00.
        NSDate change;  // the instant the clock goes back
    } cases[] = {
        {"Atlantic/Azores", utc(2023, 10, 29, 1, 0, 0)},
        {"America/Havana", utc(2023, 11, 5, 5, 0, 0)},
    };
    for (const auto& c : cases) {
        ScopedEnvironment tz("TZ", c.zone);
        // localtime_r is not required to reread TZ, so the C library has to be told before
        // cLibraryDay is used as the reference.
        tzset();
        std::vector<NSDate> instants;
        // Thirty hours on either side cover the day of the change and reach into its neighbours.
        for (double t = -30 * 3600; t <= 30 * 3600; t += 900) instants.push_back(c.change.dateByAddingTimeInterval(t));
        // The first instant of each day, as the C library sees the days.
        std::map<std::string, NSDate> firstOfDay;
        // emplace leaves an existing entry alone. Since the instants are still in ascending order
        // here, the earliest one of each day is kept.
        for (const auto& date : instants) firstOfDay.emplace(cLibraryDay(date), date);

        // The same instants forwards, backwards and shuffled, so the repeated hour is reached from
        // both sides and also by jumps.
        std::vector<std::vector<NSDate>> orders{instants, {instants.rbegin(), instants.rend()}, instants};
        std::shuffle(orders[2].begin(), orders[2].end(), std::mt19937(3));
        for (std::size_t order = 0; order < orders.size(); ++order) {
            // A new calendar for each order, so nothing learned in an earlier order can help or
            // mislead it. currentCalendar could return one that has already been used.
            auto calendar = NSCalendar::calendarWithTimeZone(NSTimeZone::defaultTimeZone(), NSLocale::currentLocale());
            for (const auto& date : orders[order]) {
                std::string day = cLibraryDay(date);
                ASSERT_EQ(show(calendar->components(kYMD, date)), day) << c.zone << " order " << order << " " << date.description();
                auto range = calendar->dayRangeForDate(date);
                ASSERT_TRUE(range) << c.zone << " " << date.description();
                // The first sampled instant of the day only appears on whole hours of UTC; these
                // zones' days start on one.
                if (firstOfDay.at(day).timeIntervalSince1970() > instants.front().timeIntervalSince1970()) {
                    // The first day in the sample is left out because the sample begins partway
                    // through it, so its earliest instant there is not its midnight.
                    ASSERT_EQ(range->first, firstOfDay.at(day)) << c.zone << " order " << order << " " << date.description();
                }
                ASSERT_EQ(calendar->startOfDayForDate(date), range->first);
            }
        }
    }
}

// Takes localtime_r as the authority for each TZ form and compares offset, day, hour and minute
// over two years, so the dates of the daylight-saving changes have to agree as well as the
// offsets.
TEST(TimeZone, everyFormOfTZGivesTheCLibrarysLocalTimes)
{
    // Declared outside the loop because two of the TZ values name a file in this folder, which
    // must still exist when they are used.
    mirelda::test::TemporaryDirectory folder;
    // A zone file outside any zoneinfo folder, under a name that says nothing.
    mirelda::test::writeFile(folder.file("zone"), mirelda::test::readFile("/usr/share/zoneinfo/America/Havana"));
    const std::optional<std::string> values[] = {
        "Europe/Berlin",
        ":Europe/Berlin",
        ":/usr/share/zoneinfo/Atlantic/Azores",
        ":" + folder.file("zone"),
        folder.file("zone"),
        ":/etc/localtime",
        "CET-1CEST,M3.5.0,M10.5.0/3",
        "AEST-10AEDT,M10.1.0,M4.1.0/3",  // southern summer across the new year
        "<+0330>-3:30",
        "NZST-12NZDT,J300/2,J90/3",
        "EST5EDT",
        "Nowhere/Atlantis",
        "",
        std::nullopt,
    };
    for (const auto& value : values) {
        std::string what = value.value_or("(unset)");
        ScopedEnvironment tz("TZ", value);
        // Makes the C library read the new TZ before localtime_r supplies the expected values.
        tzset();
        NSTimeZone zone = NSTimeZone::defaultTimeZone();
        auto calendar = NSCalendar::currentCalendar();
        constexpr unsigned units = kYMD | NSCalendarUnitHour | NSCalendarUnitMinute;
        // Two years in steps that walk across every hour of the day.
        for (double t = 1672531200; t < 1672531200 + 2 * 365 * 86400.0; t += 7 * 3600 + 13 * 60) {
            std::time_t seconds = static_cast<std::time_t>(t);
            std::tm local{};
            localtime_r(&seconds, &local);
            NSDate date = NSDate::dateWithTimeIntervalSince1970(t);
            // tm_gmtoff counts seconds east of UTC with daylight saving included, the same sense
            // as secondsFromGMTForDate.
            ASSERT_EQ(zone.secondsFromGMTForDate(date), local.tm_gmtoff) << what << " " << date.description();
            NSDateComponents parts = calendar->components(units, date);
            ASSERT_EQ(parts.day(), local.tm_mday) << what << " " << date.description();
            ASSERT_EQ(parts.hour(), local.tm_hour) << what << " " << date.description();
            ASSERT_EQ(parts.minute(), local.tm_min) << what << " " << date.description();
        }
    }
}
