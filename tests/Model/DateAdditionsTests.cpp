// The date helpers: the three display strings in the user's locale, comparison by calendar day
// in the user's zone, and "before today", with the clock and TZ pinned by each test.

#include "../Foundation/CalendarTestSupport.h"
#include "NSDateAdditions.h"

#include <gtest/gtest.h>

#include <limits>

using namespace mirelda::test;

namespace {

// One user in two notations: lang goes into the environment that the helpers read, while locale
// goes straight to ICU for the expected text.
struct LocaleCase {
    const char* lang;
    const char* locale;
    const char* zone;
};

}  // namespace

TEST(DateAdditions, rendersTheUSEnglishExamples)
{
    // Formatters are kept for the life of the process with the locale and zone they were made in.
    // A fresh process makes sure that they are made under this environment and not under that of
    // an earlier test.
    EXPECT_IN_FRESH_PROCESS([] {
        DateEnvironment us("America/New_York", "en_US.UTF-8");
        NSDate date = wallClock("America/New_York", 2021, 3, 2, 15, 4, 5);  // a Tuesday
        Mismatches m;
        // 15:04:05 has to appear as 03:04:05 PM: hh is the two-digit hour of a twelve-hour clock,
        // which is why the pattern also carries the day-period field.
        m.expectEqual("long event date", longEventDateLocalizedString(date), std::optional<std::string>("Tue Mar 2, 03:04:05 PM"));
        m.expectEqual("month and day", monthAndDayLocalizedString(date), std::optional<std::string>("Tue, Mar 2"));
        m.expectEqual("time of day", withPlainSpaces(timeOfDayLocalizedString(date).value_or("(none)")), "3:04 PM");
        return m.text();
    });
}

TEST(DateAdditions, rendersInOtherLocalesWhatICUGivesForThem)
{
    const LocaleCase cases[] = {
        {"de_DE.UTF-8", "de_DE", "Europe/Berlin"},
        {"ja_JP.UTF-8", "ja_JP", "Asia/Tokyo"},
        {"fr_CA.UTF-8", "fr_CA", "America/Montreal"},
    };
    for (const auto& c : cases) {
        // Each locale needs its own process; in a shared one the Japanese and Canadian cases would
        // get the formatters made for Berlin.
        EXPECT_IN_FRESH_PROCESS([&c] {
            DateEnvironment user(c.zone, c.lang);
            NSDate date = wallClock(c.zone, 2021, 3, 2, 15, 4, 5);
            Mismatches m;
            // The expected text is made by ICU itself from the same pattern, locale and zone, so
            // changes in locale data do not break the test.
            m.expectEqual(std::string(c.locale) + " long event date", longEventDateLocalizedString(date).value_or(""),
                          icuPatternText("ccc LLL d, hh:mm:ss a", c.locale, c.zone, date));
            m.expectEqual(std::string(c.locale) + " month and day", monthAndDayLocalizedString(date).value_or(""),
                          icuPatternText("ccc, LLL d", c.locale, c.zone, date));
            m.expectEqual(std::string(c.locale) + " time of day", timeOfDayLocalizedString(date).value_or(""),
                          icuStyleText(icu::DateFormat::kNone, icu::DateFormat::kShort, c.locale, c.zone, date));
            // If both sides fell back to English they would still agree with each other; this
            // check catches that case.
            m.expectTrue(std::string(c.locale) + ": names not taken from the locale",
                         monthAndDayLocalizedString(date) != std::optional<std::string>("Tue, Mar 2"));
            return m.text();
        });
    }
}

TEST(DateAdditions, formattersKeepTheirLocaleAndZoneWhileDayComparisonsFollowTZ)
{
    EXPECT_IN_FRESH_PROCESS([] {
        Mismatches m;
        // 21:30 on 2 March in New York is already 3 March in Tokyo.
        NSDate evening = wallClock("America/New_York", 2021, 3, 2, 21, 30);
        // 08:00 in New York is 22:00 on the same day in Tokyo, while 21:30 is 11:30 on the next.
        // The two instants therefore share a day in New York but not in Tokyo.
        NSDate morning = wallClock("America/New_York", 2021, 3, 2, 8, 0);
        std::string first;
        {
            // The inner scope ends the New York environment before the Japanese one starts, and
            // the formatter is made inside it. This first call fixes its locale and zone.
            DateEnvironment us("America/New_York", "en_US.UTF-8");
            first = monthAndDayLocalizedString(evening).value_or("");
            m.expectTrue("same day in New York", isYearMonthAndDayEqual(evening, morning));
        }
        DateEnvironment japan("Asia/Tokyo", "ja_JP.UTF-8");
        // A formatter made anew here would give 3 March in Japanese; equality with the first
        // string shows that the old one is still in use.
        m.expectEqual("after TZ and LANG changed", monthAndDayLocalizedString(evening).value_or(""), first);
        m.expectEqual("kept formatter", first, std::string("Tue, Mar 2"));
        // The comparison takes the zone from TZ at each call, so it gives the Tokyo answer while
        // the formatter stays with New York.
        m.expectTrue("different days in Tokyo", !isYearMonthAndDayEqual(evening, morning));
        return m.text();
    });
}

TEST(DateAdditions, comparingDatesNeverMakesTheFormatterCaches)
{
    EXPECT_IN_FRESH_PROCESS([] {
        DateEnvironment us("America/New_York", "en_US.UTF-8");
        NSDate date = wallClock("America/New_York", 2021, 3, 2, 15, 4, 5);
        // Both comparisons must run before the first check, and formatting only after it. The
        // formatting call then proves that the probe can report true, so its earlier false means
        // something.
        bool older = isOlderThanToday(date);
        bool same = isYearMonthAndDayEqual(date, date);
        Mismatches m;
        m.expectTrue("answers", older && same);
        m.expectTrue("caches made by a comparison", !dateFormatterCachesExistForTesting());
        timeOfDayLocalizedString(date);
        m.expectTrue("caches not made by formatting", dateFormatterCachesExistForTesting());
        return m.text();
    });
}

struct OlderCase {
    const char* what;
    int year, month, day, hour, minute, second;
    bool older;
};

TEST(DateAdditions, isOlderThanTodayComparesCalendarDaysInTheUserZone)
{
    const char* zone = "America/Los_Angeles";
    ScopedEnvironment tz("TZ", zone);
    PinnedClock now(wallClock(zone, 2026, 6, 15, 10, 0));
    // Several rows have year, month and day pulling in different directions: 20 May has a later
    // day than 15 June yet is older, and March 2027 has an earlier month yet is not. Comparing any
    // one field alone would fail them.
    const OlderCase cases[] = {
        {"earlier today, at midnight", 2026, 6, 15, 0, 0, 0, false},
        {"later today", 2026, 6, 15, 23, 59, 59, false},
        {"yesterday, first second", 2026, 6, 14, 0, 0, 0, true},
        {"yesterday, last second", 2026, 6, 14, 23, 59, 59, true},
        {"later this month", 2026, 6, 20, 9, 0, 0, false},
        {"earlier month, later day", 2026, 5, 20, 9, 0, 0, true},
        {"next year, earlier month", 2027, 3, 1, 9, 0, 0, false},
        {"last year, later month", 2025, 11, 30, 9, 0, 0, true},
        {"same day last year", 2025, 6, 15, 10, 0, 0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isOlderThanToday(wallClock(zone, c.year, c.month, c.day, c.hour, c.minute, c.second)), c.older)
            << c.what;
}

TEST(DateAdditions, theLastEveningOfTheYearIsOlderThanNewYearsDayInTheUserZone)
{
    // Half past midnight on New Year's Day in Tokyo is still 31 December in UTC, so the answer
    // depends on the zone being that of TZ.
    const char* zone = "Asia/Tokyo";
    ScopedEnvironment tz("TZ", zone);
    PinnedClock now(wallClock(zone, 2027, 1, 1, 0, 30));
    EXPECT_TRUE(isOlderThanToday(wallClock(zone, 2026, 12, 31, 23, 59, 59)));
    EXPECT_TRUE(isOlderThanToday(wallClock(zone, 2026, 12, 31, 0, 0, 0)));
    EXPECT_FALSE(isOlderThanToday(wallClock(zone, 2027, 1, 1, 0, 0, 0)));
    EXPECT_FALSE(isOlderThanToday(wallClock(zone, 2027, 1, 1, 23, 0, 0)));
    // In UTC the pinned clock reads 15:30 on 31 December and the tested date 14:59:59 on the same
    // day, so the answer flips although neither instant has changed.
    ScopedEnvironment utc("TZ", "UTC");
    EXPECT_FALSE(isOlderThanToday(wallClock(zone, 2026, 12, 31, 23, 59, 59)));  // both 31 December in UTC
}

TEST(DateAdditions, isOlderThanTodayOnADaylightSavingChangeDay)
{
    const char* zone = "Europe/Berlin";
    ScopedEnvironment tz("TZ", zone);
    // This day has only 23 hours, since 02:00 becomes 03:00. Its last second is 21 h 29 min 59 s
    // after the pinned time, an hour less than the clock faces suggest, and must still count as
    // today.
    PinnedClock now(wallClock(zone, 2026, 3, 29, 1, 30));  // half an hour before the clocks jump
    EXPECT_FALSE(isOlderThanToday(wallClock(zone, 2026, 3, 29, 23, 59, 59)));
    EXPECT_FALSE(isOlderThanToday(wallClock(zone, 2026, 3, 29, 0, 0, 0)));
    EXPECT_TRUE(isOlderThanToday(wallClock(zone, 2026, 3, 28, 23, 59, 59)));
}

struct SameDayCase {
    const char* what;
    NSDate a, b;
    bool same;
};

TEST(DateAdditions, isYearMonthAndDayEqualUsesTheDayBoundariesOfTheUserZone)
{
    const char* ny = "America/New_York";
    ScopedEnvironment tz("TZ", ny);
    // On 7 November 2021 New York passes 01:30 twice. Adding 3600 seconds leads from the first to
    // the second, so the clock reads the same and the day must be the same.
    NSDate fallBackFirst = wallClock(ny, 2021, 11, 7, 1, 30);
    const SameDayCase cases[] = {
        {"midnight and the last second", wallClock(ny, 2021, 3, 2), wallClock(ny, 2021, 3, 2, 23, 59, 59), true},
        {"same clock time, next day", wallClock(ny, 2021, 3, 2, 9, 0), wallClock(ny, 2021, 3, 3, 9, 0), false},
        {"same month and day, next year", wallClock(ny, 2021, 3, 2, 9, 0), wallClock(ny, 2022, 3, 2, 9, 0), false},
        {"23:30 and an hour later", wallClock(ny, 2021, 3, 2, 23, 30), wallClock(ny, 2021, 3, 3, 0, 30), false},
        {"either side of midnight UTC", wallClock(ny, 2021, 3, 2, 18, 30), wallClock(ny, 2021, 3, 2, 19, 30), true},
        {"spring-forward day, first and last second", wallClock(ny, 2021, 3, 14), wallClock(ny, 2021, 3, 14, 23, 59, 59), true},
        {"fall-back day, 1:30 twice", fallBackFirst, fallBackFirst.dateByAddingTimeInterval(3600), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isYearMonthAndDayEqual(c.a, c.b), c.same) << c.what;
        // Swapping the arguments must not change the answer, so each row is checked both ways
        // round.
        EXPECT_EQ(isYearMonthAndDayEqual(c.b, c.a), c.same) << c.what << " (reversed)";
    }
    ScopedEnvironment utc("TZ", "UTC");
    // The same pair was equal in New York. In UTC it is 23:30 on 2 March and 00:30 on 3 March, so
    // the answer has to change with TZ.
    EXPECT_FALSE(isYearMonthAndDayEqual(wallClock(ny, 2021, 3, 2, 18, 30), wallClock(ny, 2021, 3, 2, 19, 30)));
}

TEST(DateAdditions, aDateThatIsNoNumberIsNeitherOlderNorOnAnyoneElsesDay)
{
    ScopedEnvironment tz("TZ", "Europe/Berlin");
    PinnedClock now(wallClock("Europe/Berlin", 2026, 6, 15, 10, 0));
    // NaN has no calendar day, so both helpers must answer false, and the equality helper must do
    // so whichever argument holds it.
    NSDate nan(std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(isOlderThanToday(nan));
    EXPECT_FALSE(isYearMonthAndDayEqual(nan, NSDate::date()));
    EXPECT_FALSE(isYearMonthAndDayEqual(NSDate::date(), nan));
}
