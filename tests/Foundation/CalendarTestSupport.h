#pragma once
// Helpers for the calendar, formatter and date-helper tests: instants built from a wall-clock
// time in a named zone, and the text ICU itself renders, so that expectations for a locale come
// from ICU's data rather than from strings written down by hand.

#include "NSDate.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace mirelda::test {

// The instant at which the wall clock of zone shows that time (the first one, if it shows it
// twice; for a time the zone skips, the instant the clock jumps).
inline NSDate wallClock(const std::string& zone, int year, int month, int day, int hour = 0, int minute = 0,
                        int second = 0)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)), icu::Locale("en_US@calendar=gregorian"),
        status));
    cal->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    cal->clear();
    cal->set(year, month - 1, day, hour, minute, second);
    double millis = cal->getTime(status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    return NSDate::dateWithTimeIntervalSince1970(millis / 1000.0);
}

inline std::string utf8(const icu::UnicodeString& text)
{
    std::string out;
    return text.toUTF8String(out);
}

// What ICU renders for a pattern in a locale and zone.
inline std::string icuPatternText(const std::string& pattern, const std::string& locale, const std::string& zone,
                                  const NSDate& date)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString::fromUTF8(pattern), icu::Locale(locale.c_str()), status);
    format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)));
    icu::UnicodeString text;
    format.format(date.timeIntervalSince1970() * 1000.0, text);
    return utf8(text);
}

// What ICU renders for its own date and time styles in a locale and zone.
inline std::string icuStyleText(icu::DateFormat::EStyle dateStyle, icu::DateFormat::EStyle timeStyle,
                                const std::string& locale, const std::string& zone, const NSDate& date)
{
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(dateStyle, timeStyle, icu::Locale(locale.c_str())));
    format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)));
    icu::UnicodeString text;
    format->format(date.timeIntervalSince1970() * 1000.0, text);
    return utf8(text);
}

// ICU 72 puts a narrow no-break space (U+202F) before the AM/PM marker of its time styles; the
// US English examples are written with a plain space.
inline std::string withPlainSpaces(std::string text)
{
    const std::string narrow = "\xE2\x80\xAF";
    for (auto at = text.find(narrow); at != std::string::npos; at = text.find(narrow, at)) text.replace(at, 3, " ");
    return text;
}

// The user's environment for one test: zone and date locale, with LC_ALL and LC_TIME cleared so
// that LANG decides, as on a desktop that sets only LANG.
class DateEnvironment {
public:
    DateEnvironment(const std::string& zone, const std::string& lang)
        : tz_("TZ", zone), lang_("LANG", lang), all_("LC_ALL", std::nullopt), time_("LC_TIME", std::nullopt)
    {
    }

private:
    ScopedEnvironment tz_, lang_, all_, time_;
};

// Collects what differs, inside a fresh process, where gtest's own checks do not report back.
class Mismatches {
public:
    template <typename A, typename B>
    void expectEqual(const std::string& what, const A& actual, const B& expected)
    {
        if (!(actual == expected)) text_ += what + ": got \"" + show(actual) + "\", expected \"" + show(expected) + "\"\n";
    }
    void expectTrue(const std::string& what, bool condition)
    {
        if (!condition) text_ += what + "\n";
    }
    const std::string& text() const { return text_; }

private:
    static std::string show(const std::string& s) { return s; }
    static std::string show(const char* s) { return s; }
    static std::string show(const std::optional<std::string>& s) { return s ? *s : "(none)"; }
    template <typename T>
    static std::string show(const T& v) { return std::to_string(v); }
    std::string text_;
};

}  // namespace mirelda::test

// Runs body, a callable returning the mismatches it found (empty for none), in a new process of
// this test program: one that has made no formatter yet, since cached formatters keep the locale
// and zone of the moment they were made for the rest of a process.
#define EXPECT_IN_FRESH_PROCESS(body)                                                                   \
    do {                                                                                                \
        const std::string previousStyle_ = GTEST_FLAG_GET(death_test_style);                            \
        GTEST_FLAG_SET(death_test_style, "threadsafe");                                                 \
        EXPECT_EXIT(                                                                                    \
            {                                                                                           \
                std::string failures_ = (body)();                                                       \
                std::fputs(failures_.c_str(), stderr);                                                  \
                std::fflush(stderr);                                                                    \
                std::_Exit(failures_.empty() ? 0 : 1);                                                  \
            },                                                                                          \
            ::testing::ExitedWithCode(0), "");                                                          \
        GTEST_FLAG_SET(death_test_style, previousStyle_);                                               \
    } while (false)
