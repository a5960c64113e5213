// The shared formatter caches: one formatter per pattern and per pair of styles, for every
// thread; and what each cache does when making a formatter fails.

#include "../Foundation/CalendarTestSupport.h"
#include "NSDateAdditions.h"
#include "NSException.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace mirelda::test;
using namespace std::chrono_literals;
using testing::HasSubstr;

namespace {

// The caches outlive a single test, so each test uses patterns or styles whose state it can
// account for, and the environment is pinned before a formatter is made.
class DateFormatterCache : public testing::Test {
protected:
    // Runs even when an ASSERT leaves a test early, so an injected fault cannot reach the next
    // test.
    void TearDown() override { NSDateFormatter::setFaultForTesting({}); }

    DateEnvironment environment_{"America/New_York", "en_US.UTF-8"};
    NSDate date_ = wallClock("America/New_York", 2021, 3, 2, 15, 4, 5);
};

std::size_t lineCount(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Whether a cache operation can run to its end on another thread: a lock left held by a failed
// call would keep it waiting.
template <typename F>
bool completesOnAnotherThread(F f)
{
    // std::launch::async forces a real second thread; a deferred call would run nothing and never
    // report ready.
    return std::async(std::launch::async, f).wait_for(5s) == std::future_status::ready;
}

}  // namespace

TEST_F(DateFormatterCache, theTimeOfDayComesFromOneFormatterKeptForLaterCalls)
{
    std::optional<std::string> first = timeOfDayLocalizedString(date_);
    ASSERT_TRUE(first);
    // ICU may separate the time from PM with a narrow no-break space, so spaces are made plain
    // before the comparison.
    EXPECT_EQ(withPlainSpaces(*first), "3:04 PM");
    auto formatter = cachedDateFormatterWithDateStyle(NSDateFormatterNoStyle, NSDateFormatterShortStyle);
    ASSERT_TRUE(formatter);
    EXPECT_EQ(formatter->stringFromDate(date_), *first);
    // The bare numbers 0 and 1 are the no-style and short-style values used above; getting the
    // same pointer shows that both calls reach one cache entry.
    EXPECT_EQ(cachedDateFormatterWithDateStyle(0, 1), formatter);
    EXPECT_EQ(timeOfDayLocalizedString(date_.dateByAddingTimeInterval(60)), formatter->stringFromDate(date_.dateByAddingTimeInterval(60)));
}

TEST_F(DateFormatterCache, equalPatternsShareAFormatterAndDifferentOnesDoNot)
{
    // Equality has to come from the text: the two strings own different buffers, so a cache keyed
    // by address would make two formatters.
    std::string pattern = "ccc, LLL d";
    std::string samePattern(pattern.begin(), pattern.end());  // another string object, equal text
    auto a = cachedDateFormatterWithFormat(pattern);
    auto b = cachedDateFormatterWithFormat(samePattern);
    auto c = cachedDateFormatterWithFormat("ccc LLL d, hh:mm:ss a");
    ASSERT_TRUE(a && c);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(a->dateFormat(), pattern);
    EXPECT_EQ(formattedDateWithDateFormat(date_, samePattern), a->stringFromDate(date_));
}

TEST_F(DateFormatterCache, styleKeysKeepTheOrderOfDateStyleAndTimeStyle)
{
    // The pairs (0, 1) and (1, 0) hold the same numbers, so a key that lost their order would give
    // both callers one formatter, and dates would come out as times.
    auto timeOnly = cachedDateFormatterWithDateStyle(0, 1);
    auto dateOnly = cachedDateFormatterWithDateStyle(1, 0);
    ASSERT_TRUE(timeOnly && dateOnly);
    EXPECT_NE(timeOnly, dateOnly);
    EXPECT_EQ(dateOnly->dateStyle(), NSDateFormatterShortStyle);
    EXPECT_EQ(dateOnly->timeStyle(), NSDateFormatterNoStyle);
    EXPECT_EQ(formattedDateWithDateStyle(date_, 1, 0), dateOnly->stringFromDate(date_));
    EXPECT_EQ(cachedDateFormatterWithDateStyle(1, 0), dateOnly);
}

TEST_F(DateFormatterCache, manyThreadsAskingAtOnceGetOneFormatterPerKey)
{
    // Keys of this test alone, so every one is a miss that all threads race for.
    const std::vector<std::string> patterns = {"'race' y", "'race' MM", "'race' dd", "'race' HH", "'race' mm"};
    // Mirrored pairs such as (3, 0) and (0, 3) are raced together, so a mix-up of the two styles
    // would show here as well.
    const std::vector<std::pair<unsigned, unsigned>> styles = {{2, 2}, {3, 0}, {0, 3}, {4, 1}, {1, 4}};
    constexpr int kThreads = 16;
    // Each thread appends only to its own inner vector, and the outer vectors never change size
    // while threads run, so the recording needs no lock.
    std::vector<std::vector<std::shared_ptr<NSDateFormatter>>> seen(kThreads);
    std::vector<std::vector<std::string>> rendered(kThreads);
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // No thread goes on until all sixteen have arrived, which makes the first lookups
            // collide instead of letting the first thread fill the cache alone.
            start.arrive_and_wait();
            for (int round = 0; round < 20; ++round) {
                for (const auto& p : patterns) {
                    // Every round appends five pattern results and then five style results, in the
                    // same order on each thread. The check after the join relies on this to find
                    // the key from the index.
                    seen[t].push_back(cachedDateFormatterWithFormat(p));
                    rendered[t].push_back(formattedDateWithDateFormat(date_, p).value_or("(none)"));
                }
                for (const auto& [d, s] : styles) {
                    seen[t].push_back(cachedDateFormatterWithDateStyle(d, s));
                    rendered[t].push_back(formattedDateWithDateStyle(date_, d, s).value_or("(none)"));
                }
            }
        });
    for (auto& t : threads) t.join();
    std::set<NSDateFormatter*> distinct;
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), seen[0].size());
        for (std::size_t i = 0; i < seen[t].size(); ++i) {
            ASSERT_TRUE(seen[t][i]);
            // Ten keys make one round, so i % 10 names the key. Call 27, for example, is index 7
            // of the third round, the style pair (0, 3), and must match call 7 of thread 0.
            EXPECT_EQ(seen[t][i], seen[0][i % 10]) << "thread " << t << ", call " << i;
            EXPECT_EQ(rendered[t][i], rendered[0][i % 10]);
            distinct.insert(seen[t][i].get());
        }
    }
    // The comparisons above show one formatter per key; this count of ten also shows that no two
    // keys share one.
    EXPECT_EQ(distinct.size(), patterns.size() + styles.size());
}

TEST_F(DateFormatterCache, aPatternThatFailsIsLoggedAndItsFormatterHandedOutButNotKept)
{
    const std::string pattern = "ccc p";  // 'p' is no pattern field
    std::string reason;
    // An uncached formatter is given the same pattern first, to learn the exact text of the
    // exception. The expected log line is built from it, and an empty reason stops the test, since
    // then nothing would have failed.
    try {
        NSDateFormatter::init()->setDateFormat(pattern);
    } catch (const NSException& e) {
        reason = e.description();
    }
    ASSERT_FALSE(reason.empty());

    testing::internal::CaptureStderr();
    auto first = cachedDateFormatterWithFormat(pattern);
    auto second = cachedDateFormatterWithFormat(pattern);
    std::string log = testing::internal::GetCapturedStderr();

    // The failure came after the formatter existed: the caller gets it, the cache does not.
    ASSERT_TRUE(first && second);
    // Two different objects mean that the second call made its own formatter instead of finding
    // the first in the cache.
    EXPECT_NE(first, second);
    EXPECT_THAT(log, HasSubstr("Exception raised while creating formatter with format string ccc p.  Exception : " +
                               reason + "\n"));
    EXPECT_EQ(lineCount(log), 2u);  // one line per failed call
    // The result is a present but empty string, because a formatter without a usable pattern was
    // still handed out. When no formatter can be made at all, the result is no string.
    EXPECT_EQ(formattedDateWithDateFormat(date_, pattern), std::optional<std::string>(""));
    // The pattern is new, so the other thread has to make and store a formatter, not merely look
    // one up.
    EXPECT_TRUE(completesOnAnotherThread([] { return cachedDateFormatterWithFormat("'unlocked' y"); }));
}

TEST_F(DateFormatterCache, aFailureToMakeTheFormatterGivesNoFormatterAndNoString)
{
    struct FormatterUnavailable : NSException {
        FormatterUnavailable() : NSException(NSGenericException, "no formatter today") {}
    };
    // The fault strikes at "init", before any formatter exists, so unlike a bad pattern it leaves
    // nothing to hand out.
    NSDateFormatter::setFaultForTesting([](const std::string& operation) {
        if (operation == "init") throw FormatterUnavailable();  // a subclass is caught too
    });
    testing::internal::CaptureStderr();
    // Both calls ask for the same pattern and both fail, the second through the formatting helper,
    // which must pass the missing formatter on as a missing string.
    auto formatter = cachedDateFormatterWithFormat("'unmade' y");
    std::optional<std::string> text = formattedDateWithDateFormat(date_, "'unmade' y");
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(formatter);
    EXPECT_FALSE(text);
    EXPECT_THAT(log, HasSubstr("Exception raised while creating formatter with format string 'unmade' y.  Exception : "
                               "no formatter today\n"));

    // The same pattern has to succeed once the fault is gone; a cached null would keep it failing
    // for the rest of the process.
    NSDateFormatter::setFaultForTesting({});
    auto later = cachedDateFormatterWithFormat("'unmade' y");  // nothing was cached by the failures
    ASSERT_TRUE(later);
    EXPECT_EQ(later->stringFromDate(date_), "unmade 2021");
    EXPECT_EQ(cachedDateFormatterWithFormat("'unmade' y"), later);
}

TEST_F(DateFormatterCache, somethingOtherThanAnNSExceptionPassesThroughAfterTheLockIsReleased)
{
    // This fault comes at the same step as a bad pattern does, after init, but with a type outside
    // NSException. The pattern cache logs and swallows only NSException, so this one must reach
    // the caller with nothing logged.
    NSDateFormatter::setFaultForTesting([](const std::string& operation) {
        if (operation == "setDateFormat") throw std::runtime_error("not the platform's exception");
    });
    testing::internal::CaptureStderr();
    EXPECT_THROW(cachedDateFormatterWithFormat("'passes' y"), std::runtime_error);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    NSDateFormatter::setFaultForTesting({});
    // The same pattern is asked for again from another thread, which needs both a free lock and no
    // leftover entry from the failed call.
    EXPECT_TRUE(completesOnAnotherThread([] { return cachedDateFormatterWithFormat("'passes' y"); }));
}

TEST_F(DateFormatterCache, theStyleCachePassesEveryExceptionOnAndLeavesItsMonitor)
{
    // The style cache differs from the pattern cache here: even an NSException goes to the caller,
    // unlogged. Failing in setTimeStyle means the formatter already exists, half configured, when
    // the exception leaves.
    NSDateFormatter::setFaultForTesting([](const std::string& operation) {
        if (operation == "setTimeStyle") throw NSException("ICUFailure", "styles unavailable");
    });
    testing::internal::CaptureStderr();
    try {
        cachedDateFormatterWithDateStyle(2, 1);
        ADD_FAILURE() << "no exception";
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), "ICUFailure");
        EXPECT_EQ(e.reason(), "styles unavailable");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // nothing logged
    NSDateFormatter::setFaultForTesting({});
    std::shared_ptr<NSDateFormatter> made;
    // The other thread assigns made; a ready future orders that write before the reads below. The
    // style (2, 1) is the pair that failed, so success also shows that no half-configured
    // formatter was kept.
    EXPECT_TRUE(completesOnAnotherThread([&] { made = cachedDateFormatterWithDateStyle(2, 1); }));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->timeStyle(), NSDateFormatterShortStyle);
    EXPECT_EQ(cachedDateFormatterWithDateStyle(2, 1), made);
    EXPECT_THROW(cachedDateFormatterWithDateStyle(9, 0), NSException);  // no such style
    // Asked after the rejected style 9, this shows that an exception from a bad argument releases
    // the lock too.
    EXPECT_TRUE(completesOnAnotherThread([] { return cachedDateFormatterWithDateStyle(2, 1); }));
}
