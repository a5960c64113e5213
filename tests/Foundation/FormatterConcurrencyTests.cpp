// What the shared formatters stand on when several threads use them: a formatter rendering on
// many threads at once, the plain lock, and the monitor of an object.

#include "CalendarTestSupport.h"
#include "NSDateFormatter.h"
#include "NSLock.h"
#include "NSMonitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace mirelda::test;
using namespace std::chrono_literals;

// The expected texts are rendered first on one thread. Eight threads then share the same
// formatter, and a text mixed up between two calls would differ from its expected one.
TEST(FormatterConcurrency, oneFormatterRendersOnManyThreadsAtOnceAsItDoesOnOne)
{
    auto formatter = NSDateFormatter::initWithLocale(NSLocale("de_DE"), *NSTimeZone::timeZoneWithName("Europe/Berlin"));
    formatter->setDateFormat("ccc, d. LLL y HH:mm:ss");
    std::vector<NSDate> dates;
    std::vector<std::string> expected;
    for (int i = 0; i < 64; ++i) {
        // Days stop at 28, so the date exists in each month.
        dates.push_back(wallClock("Europe/Berlin", 2021, 1 + i % 12, 1 + i % 28, i % 24, i, i));
        expected.push_back(formatter->stringFromDate(dates.back()));
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round)
                for (std::size_t i = 0; i < dates.size(); ++i) {
                    // Each thread starts seven dates after the previous one, so threads running
                    // together are mostly rendering different dates. If they all rendered the same
                    // one, a mix-up could go unnoticed.
                    std::size_t k = (i + static_cast<std::size_t>(t) * 7) % dates.size();
                    if (formatter->stringFromDate(dates[k]) != expected[k]) ++wrong;
                }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(FormatterConcurrency, aLockLetsOneThreadInAtATime)
{
    NSLock lock;
    // Deliberately not atomic: only the lock keeps increments from being lost, and 8 threads of
    // 10000 each must give 80000.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                lock.lock();
                ++counter;
                lock.unlock();
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 80000);
    lock.lock();
    // The attempt runs on a second thread while this one holds the lock, and get() waits for its
    // answer before the unlock below.
    EXPECT_FALSE(std::async(std::launch::async, [&] { return lock.tryLock(); }).get());
    lock.unlock();
    EXPECT_TRUE(lock.tryLock());
    lock.unlock();
}

TEST(FormatterConcurrency, aMonitorIsRecursiveAndBelongsToItsObjectAlone)
{
    int guarded = 0;
    int other = 0;
    // Counted first so that the final check compares with this state, whatever other monitors
    // exist.
    std::size_t before = NSMonitor::liveMonitorCount();
    NSMonitor::enter(&guarded);
    NSMonitor::enter(&guarded);  // the same thread enters again
    // Another object's monitor is free meanwhile; this object's is not.
    EXPECT_EQ(std::async(std::launch::async, [&] { NSSynchronized s(&other); return 1; }).wait_for(5s),
              std::future_status::ready);
    // Reads guarded while inside the monitor, so it can return 42 only if it got in after the last
    // leave below.
    auto blocked = std::async(std::launch::async, [&] { NSSynchronized s(&guarded); return guarded; });
    // A timeout is the expected result, so a slow machine cannot make this check fail.
    EXPECT_EQ(blocked.wait_for(50ms), std::future_status::timeout);
    NSMonitor::leave(&guarded);  // one enter is still held
    EXPECT_EQ(blocked.wait_for(50ms), std::future_status::timeout);
    // Written while the monitor is still held, so the waiting thread is sure to see it.
    guarded = 42;
    NSMonitor::leave(&guarded);
    ASSERT_EQ(blocked.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(blocked.get(), 42);
    // The future becomes ready only after the lambda's NSSynchronized has been destroyed, so that
    // thread has already left the monitor.
    EXPECT_EQ(NSMonitor::liveMonitorCount(), before);  // nothing left behind for gone objects
}

TEST(FormatterConcurrency, aMonitorIsLeftWhenItsScopeEndsByAnException)
{
    int object = 0;
    try {
        NSSynchronized s(&object);
        throw std::runtime_error("leaving");
    } catch (const std::runtime_error&) {
    }
    // Entered from another thread because the monitor is recursive: this thread could enter again
    // even if the exception had left it held.
    auto other = std::async(std::launch::async, [&] { NSSynchronized s(&object); return true; });
    ASSERT_EQ(other.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(other.get());
}

TEST(FormatterConcurrency, threadsContendingForOneMonitorNeverOverlap)
{
    int object = 0;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                NSSynchronized s(&object);
                // fetch_add returns the count before this thread arrived, so anything but 0 means
                // another thread is inside at the same time.
                if (inside.fetch_add(1) != 0) ++overlaps;
                // A plain long guarded only by the monitor. Lost increments would leave it short
                // of 8 times 5000.
                ++counter;
                inside.fetch_sub(1);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(counter, 40000);
}
