// The hosts' memory pressure monitor: the kernel's PSI trigger where it is there and accepted
// (the finer one, or the one an unprivileged process may make), and one quiet log line and no
// thread where the file is absent or refuses the trigger; a stall becomes a warning only when
// memory is really short, and not again within a minute.

#include "HostMemoryPressure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

// The text is collected after the body has returned, so a monitor made inside it is already
// destroyed and anything it logged while stopping is included. Calls must not be nested, as
// googletest allows one capture of standard error at a time.
std::string logOf(const std::function<void()>& body)
{
    testing::internal::CaptureStderr();
    body();
    return testing::internal::GetCapturedStderr();
}

}  // namespace

TEST(MemoryPressureTest, AbsentOrRefusingFilesWatchNothingAndSaySoOnce)
{
    struct Case {
        const char* path;
        const char* why;
    };
    // The three paths fail at different points: the first does not exist, the second is a
    // directory and cannot be opened for writing, and the third opens but refuses each write as if
    // the disk were full.
    for (const Case& c : {Case{"/nonexistent/pressure/memory", "no PSI in this kernel"},
                          Case{"/proc", "not a file that can be opened for writing"},
                          Case{"/dev/full", "a write that is refused, as without the right to make triggers"}}) {
        SCOPED_TRACE(c.why);
        bool called = false;
        std::string log = logOf([&] {
            HostMemoryPressureMonitor monitor([&] { called = true; }, c.path);
            EXPECT_FALSE(monitor.isWatching());
            EXPECT_TRUE(monitor.trigger().empty());
        });
        // One line in all, even where more than one trigger could be tried on the same file.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find(c.path), std::string::npos) << log;
        EXPECT_FALSE(called);
    }
}

TEST(MemoryPressureTest, KernelTriggerIsSetAndTheWatcherStopsPromptly)
{
    // A machine without a writable pressure file has nothing to test here; the case above covers
    // how the monitor behaves then.
    if (access("/proc/pressure/memory", R_OK | W_OK) != 0) GTEST_SKIP() << "no writable /proc/pressure/memory here";
    std::string log = logOf([] {
        HostMemoryPressureMonitor monitor([] {});
        if (!monitor.isWatching()) return;  // a kernel that refuses both triggers (logged, checked below)
        // A trigger gives the stall and the window in microseconds: 150 ms within 1 s, or 300 ms
        // within 2 s. Both stand for the same share of time, 15 percent.
        EXPECT_TRUE(monitor.trigger() == "full 150000 1000000" || monitor.trigger() == "full 300000 2000000")
            << monitor.trigger();
    });
    // Leaves room for the single line of a kernel that refused both triggers.
    EXPECT_LE(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

TEST(MemoryPressureTest, MemoryInfoIsReadFromTheKernelsLinesAndNothingElse)
{
    using Info = HostMemoryPressureMonitor::MemoryInfo;
    struct Case {
        const char* why;
        const char* text;
        std::optional<Info> expected;
    };
    const char* real = "MemTotal:       24680640 kB\nMemFree:         1630904 kB\nMemAvailable:   19970756 kB\n"
                       "Buffers:          391460 kB\n";
    // An Info holds the available amount first and the total second, the reverse of the kernel's
    // order. An expected nullopt means the text must be refused as a whole: one missing or
    // malformed value is not replaced by a guess, and neither is a pair that makes no sense, such
    // as 200 kB available out of 100.
    for (const Case& c : {
             Case{"the kernel's own", real, Info{19970756, 24680640}},
             Case{"in another order, without the last newline", "MemAvailable: 10 kB\nMemTotal: 100 kB", Info{10, 100}},
             Case{"MemAvailable missing (a kernel before 3.14)", "MemTotal: 100 kB\nMemFree: 50 kB\n", std::nullopt},
             Case{"MemTotal missing", "MemAvailable: 10 kB\n", std::nullopt},
             Case{"not a number", "MemTotal: lots kB\nMemAvailable: 10 kB\n", std::nullopt},
             Case{"a negative number", "MemTotal: 100 kB\nMemAvailable: -10 kB\n", std::nullopt},
             Case{"another unit", "MemTotal: 100 MB\nMemAvailable: 10 MB\n", std::nullopt},
             Case{"past 64 bits", "MemTotal: 99999999999999999999999 kB\nMemAvailable: 10 kB\n", std::nullopt},
             Case{"more available than there is", "MemTotal: 100 kB\nMemAvailable: 200 kB\n", std::nullopt},
             Case{"no memory at all", "MemTotal: 0 kB\nMemAvailable: 0 kB\n", std::nullopt},
             Case{"empty", "", std::nullopt},
         }) {
        SCOPED_TRACE(c.why);
        auto info = HostMemoryPressureMonitor::parseMemoryInfo(c.text);
        // Fatal on a mismatch, because the lines below dereference both values. After it, either
        // both are there or neither is.
        ASSERT_EQ(info.has_value(), c.expected.has_value());
        if (!info) continue;
        EXPECT_EQ(info->availableKiB, c.expected->availableKiB);
        EXPECT_EQ(info->totalKiB, c.expected->totalKiB);
    }
}

TEST(MemoryPressureTest, AStallWarnsOnlyWhenMemoryIsShortAndNotTwiceAMinute)
{
    using Info = HostMemoryPressureMonitor::MemoryInfo;
    // A tenth of this is 2,000,000 KiB, the limit the cases lie around.
    constexpr std::uint64_t total = 20'000'000;
    struct Case {
        const char* why;
        std::optional<Info> memory;
        double now;
        std::optional<double> lastWarning;
        bool warns;
    };
    // Both limits are tested from each side. Exactly 2,000,000 available does not warn and
    // 1,999,999 does. At time 1000, a last warning at 941 is 59 s old and still holds a new one
    // back, while one at 940 is 60 s old and does not. Without a reading, the stall alone is
    // enough, but the minute still applies.
    for (const Case& c : {
             Case{"a busy machine with most of its memory free", Info{16'000'000, total}, 1000, std::nullopt, false},
             Case{"just a tenth available", Info{total / 10, total}, 1000, std::nullopt, false},
             Case{"under a tenth available", Info{total / 10 - 1, total}, 1000, std::nullopt, true},
             Case{"nearly nothing available", Info{50'000, total}, 1000, std::nullopt, true},
             Case{"short, but the last warning was 59 s ago", Info{50'000, total}, 1000, 941, false},
             Case{"short, and the last warning a minute ago", Info{50'000, total}, 1000, 940, true},
             Case{"plenty free, long after the last warning", Info{16'000'000, total}, 1000, 10, false},
             Case{"no reading of the memory: the stall is believed", std::nullopt, 1000, std::nullopt, true},
             Case{"no reading, but within the minute", std::nullopt, 1000, 990, false},
         }) {
        SCOPED_TRACE(c.why);
        // The time and the last warning are passed in, so the minute is tested without waiting and
        // without a real shortage of memory.
        EXPECT_EQ(HostMemoryPressureMonitor::shouldWarn(c.memory, c.now, c.lastWarning), c.warns);
    }
}
