// Date formatters: the platform's numbered styles mapped onto ICU's, Unicode patterns, the
// locale and zone a formatter keeps, and what it does with patterns and styles it cannot use.

#include "CalendarTestSupport.h"
#include "NSDateFormatter.h"
#include "NSException.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace mirelda::test;

namespace {

// Three locales whose date order, month names and clock differ, so a result that ignores the
// locale is noticed.
const char* const kLocales[] = {"en_US", "de_DE", "ja_JP"};
const char* const kZone = "America/New_York";

// 15:04:05 on Tuesday 2 March 2021 in New York.
NSDate tuesdayAfternoon()
{
    return wallClock(kZone, 2021, 3, 2, 15, 4, 5);
}

// A new formatter on each call, in New York time whatever TZ says, so no style or pattern carries
// over from an earlier case.
std::shared_ptr<NSDateFormatter> formatterFor(const std::string& locale)
{
    return NSDateFormatter::initWithLocale(NSLocale(locale), *NSTimeZone::timeZoneWithName(kZone));
}

}  // namespace

// Tries each pairing of the five date and time styles except none with none, which makes 24 for
// each locale.
TEST(DateFormatter, eachPlatformStyleRendersAsICUsStyleOfTheSameName)
{
    // The platform numbers its styles none, short, medium, long, full; ICU's enumeration runs the
    // other way round (full is 0), so a mapping by value would be wrong everywhere.
    const std::pair<unsigned, icu::DateFormat::EStyle> styles[] = {
        {NSDateFormatterNoStyle, icu::DateFormat::kNone},     {NSDateFormatterShortStyle, icu::DateFormat::kShort},
        {NSDateFormatterMediumStyle, icu::DateFormat::kMedium}, {NSDateFormatterLongStyle, icu::DateFormat::kLong},
        {NSDateFormatterFullStyle, icu::DateFormat::kFull},
    };
    for (const char* locale : kLocales) {
        for (const auto& [dateStyle, icuDate] : styles) {
            for (const auto& [timeStyle, icuTime] : styles) {
                // With both styles off there is no text to compare. The next test covers that
                // case.
                if (dateStyle == NSDateFormatterNoStyle && timeStyle == NSDateFormatterNoStyle) continue;
                auto formatter = formatterFor(locale);
                formatter->setDateStyle(dateStyle);
                formatter->setTimeStyle(timeStyle);
                EXPECT_EQ(formatter->stringFromDate(tuesdayAfternoon()),
                          icuStyleText(icuDate, icuTime, locale, kZone, tuesdayAfternoon()))
                    << locale << " date style " << dateStyle << ", time style " << timeStyle;
                // The getters must return the platform's own number, not the ICU style it was
                // mapped to.
                EXPECT_EQ(formatter->dateStyle(), dateStyle);
                EXPECT_EQ(formatter->timeStyle(), timeStyle);
            }
        }
    }
}

TEST(DateFormatter, rendersNothingUntilItHasAPatternOrAStyle)
{
    auto formatter = formatterFor("en_US");
    EXPECT_EQ(formatter->stringFromDate(tuesdayAfternoon()), "");
    // Choosing no style explicitly must give the same empty text as never having chosen one.
    formatter->setDateStyle(NSDateFormatterNoStyle);
    formatter->setTimeStyle(NSDateFormatterNoStyle);
    EXPECT_EQ(formatter->stringFromDate(tuesdayAfternoon()), "");
    EXPECT_EQ(formatter->dateFormat(), "");
}

TEST(DateFormatter, patternsKeepTheirFieldOrderAndTakeNamesFromTheLocale)
{
    auto us = formatterFor("en_US");
    // hh is the twelve-hour clock with two digits, so 15:04:05 becomes 03:04:05 with PM from the a
    // field.
    us->setDateFormat("ccc LLL d, hh:mm:ss a");
    EXPECT_EQ(us->stringFromDate(tuesdayAfternoon()), "Tue Mar 2, 03:04:05 PM");
    EXPECT_EQ(us->dateFormat(), "ccc LLL d, hh:mm:ss a");
    us->setDateFormat("ccc, LLL d");
    EXPECT_EQ(us->stringFromDate(tuesdayAfternoon()), "Tue, Mar 2");
    for (const char* locale : {"de_DE", "ja_JP"}) {
        // The last pattern tests quoting: 'at' is literal text, and a doubled quote stands for one
        // apostrophe.
        for (const char* pattern : {"ccc LLL d, hh:mm:ss a", "ccc, LLL d", "'at' HH:mm ''"}) {
            auto formatter = formatterFor(locale);
            formatter->setDateFormat(pattern);
            EXPECT_EQ(formatter->stringFromDate(tuesdayAfternoon()),
                      icuPatternText(pattern, locale, kZone, tuesdayAfternoon()))
                << locale << " " << pattern;
        }
    }
    auto german = formatterFor("de_DE");
    german->setDateFormat("ccc, LLL d");
    // The comparisons above would also pass if both sides ignored the locale, so this line
    // requires the German text to differ from the English.
    EXPECT_NE(german->stringFromDate(tuesdayAfternoon()), "Tue, Mar 2");  // the locale's names are used
}

TEST(DateFormatter, keepsTheLocaleAndZoneItWasMadeWith)
{
    NSDate date = tuesdayAfternoon();
    std::shared_ptr<NSDateFormatter> formatter;
    {
        // This environment ends with the block, before anything is rendered, so the formatter has
        // to keep what init() read from it.
        DateEnvironment tokyo("Asia/Tokyo", "ja_JP.UTF-8");
        formatter = NSDateFormatter::init();
        formatter->setDateFormat("ccc, LLL d HH:mm");
    }
    std::string before = formatter->stringFromDate(date);
    // The instant is 20:04 UTC on 2 March, which is 05:04 on the 3rd in Tokyo. Using the wrong
    // zone would change the weekday and date as well as the hour.
    EXPECT_EQ(before, icuPatternText("ccc, LLL d HH:mm", "ja_JP", "Asia/Tokyo", date));
    DateEnvironment berlin("Europe/Berlin", "de_DE.UTF-8");
    EXPECT_EQ(formatter->stringFromDate(date), before);
    EXPECT_EQ(formatter->locale().localeIdentifier(), "ja_JP");
    EXPECT_EQ(formatter->timeZone().name(), "Asia/Tokyo");
    formatter->setDateFormat("ccc, LLL d HH:mm");  // reconfiguring keeps them too
    EXPECT_EQ(formatter->stringFromDate(date), before);
}

TEST(DateFormatter, refusesAPatternICUWouldCutShortAndKeepsItsPreviousOne)
{
    // Each pattern fails in its own way: p is a letter ICU does not format, the quoted text never
    // closes because its doubled quote is an apostrophe, and j belongs in templates only.
    for (const char* pattern : {"ccc p LLL", "HH:mm 'o''clock", "jj:mm"}) {
        auto formatter = formatterFor("en_US");
        formatter->setDateFormat("ccc, LLL d");
        try {
            formatter->setDateFormat(pattern);
            // Reached only if no exception was thrown. ADD_FAILURE records this and lets the loop
            // go on to the remaining patterns.
            ADD_FAILURE() << "accepted " << pattern;
        } catch (const NSException& e) {
            EXPECT_EQ(e.name(), NSInvalidArgumentException) << pattern;
            EXPECT_NE(e.reason().find(pattern), std::string::npos) << e.reason();
        }
        // The refused pattern must leave no trace, so the one set before it still renders.
        EXPECT_EQ(formatter->stringFromDate(tuesdayAfternoon()), "Tue, Mar 2") << pattern;
    }
}

TEST(DateFormatter, refusesAStyleThePlatformDoesNotHave)
{
    auto formatter = formatterFor("en_US");
    // Set before the refused calls, so the checks can tell a style that was kept from one reset to
    // none.
    formatter->setTimeStyle(NSDateFormatterShortStyle);
    // The styles run from 0 to 4, which makes 5 the first number past the end.
    EXPECT_THROW(formatter->setDateStyle(5), NSException);
    EXPECT_THROW(formatter->setTimeStyle(99), NSException);
    EXPECT_EQ(formatter->dateStyle(), NSDateFormatterNoStyle);
    EXPECT_EQ(formatter->timeStyle(), NSDateFormatterShortStyle);
    // ICU may put a narrow no-break space before PM, so the text is normalized before it is
    // compared with an ordinary space.
    EXPECT_EQ(withPlainSpaces(formatter->stringFromDate(tuesdayAfternoon())), "3:04 PM");
}

TEST(DateFormatter, theFaultHookRaisesWhateverTheTestAsksForWhereTheFormatterWouldFail)
{
    // A subclass of NSException. Expecting exactly this type shows that the hook's exception
    // arrives unchanged.
    struct Custom : NSException {
        Custom() : NSException("CustomException", "made to fail") {}
    };
    NSDateFormatter::setFaultForTesting([](const std::string& operation) {
        if (operation == "init") throw Custom();
        if (operation == "setTimeStyle") throw std::runtime_error("not an NSException");
    });
    EXPECT_THROW(NSDateFormatter::init(), Custom);
    // Replaces the first hook with one that lets init through, because a formatter is needed
    // before setTimeStyle can be made to fail.
    NSDateFormatter::setFaultForTesting([](const std::string& operation) {
        if (operation == "setTimeStyle") throw std::runtime_error("not an NSException");
    });
    auto formatter = NSDateFormatter::init();
    EXPECT_THROW(formatter->setTimeStyle(NSDateFormatterShortStyle), std::runtime_error);
    // The hook is shared by the whole class, so it has to be cleared or it would still act in
    // later tests.
    NSDateFormatter::setFaultForTesting({});
    EXPECT_NO_THROW(formatter->setTimeStyle(NSDateFormatterShortStyle));
}

// In the template, j asks for the hour in the locale's usual clock. English gets h with a day
// period and German gets HH, while the hours=h12 keyword moves Japanese from H to h.
TEST(DateFormatter, aTemplateBecomesTheLocalesPatternWithItsOrderAndClock)
{
    const std::pair<const char*, const char*> cases[] = {
        {"en_US", "MMM d, y, h:mm\u202Fa"},  // ICU puts a narrow no-break space before the day period
        {"de_DE", "d. MMM y, HH:mm"},
        {"ja_JP", "y年M月d日 H:mm"},
        {"ja_JP@hours=h12", "y年M月d日 ah:mm"},
    };
    for (const auto& [locale, pattern] : cases)
        EXPECT_EQ(NSDateFormatter::dateFormatFromTemplate("yMMMdjmm", 0, NSLocale(locale)), pattern) << locale;
    // The letters of a template say which fields are wanted, not their order: the year comes first
    // in the template but last in the German pattern.
    EXPECT_EQ(NSDateFormatter::dateFormatFromTemplate("yMMMM", 0, NSLocale("de_DE")), "MMMM y");
}
