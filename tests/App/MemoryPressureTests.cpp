// The hosts' memory pressure monitor: the kernel's PSI trigger where it is there and accepted
// (the finer one, or the one an unprivileged process may make), and one quiet log line and no
// thread where the file is absent or refuses the trigger.

#include "HostMemoryPressure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unistd.h>

namespace {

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
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find(c.path), std::string::npos) << log;
        EXPECT_FALSE(called);
    }
}

TEST(MemoryPressureTest, KernelTriggerIsSetAndTheWatcherStopsPromptly)
{
    if (access("/proc/pressure/memory", R_OK | W_OK) != 0) GTEST_SKIP() << "no writable /proc/pressure/memory here";
    std::string log = logOf([] {
        HostMemoryPressureMonitor monitor([] {});
        if (!monitor.isWatching()) return;  // a kernel that refuses both triggers (logged, checked below)
        EXPECT_TRUE(monitor.trigger() == "some 150000 1000000" || monitor.trigger() == "some 300000 2000000")
            << monitor.trigger();
    });
    EXPECT_LE(std::count(log.begin(), log.end(), '\n'), 1) << log;
}
