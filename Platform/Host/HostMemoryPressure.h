#pragma once
// Memory pressure from the kernel, for both hosts: a PSI trigger on /proc/pressure/memory (every
// task "full"y stalled on memory for 150 ms within a second; 300 ms within 2 s where the process
// may not make finer triggers, as without CAP_SYS_RESOURCE), watched by a thread of its own. A
// stall alone is no shortage (a build's page cache churn stalls a machine with gigabytes free),
// so a report is confirmed with /proc/meminfo: it calls back only while less than a tenth of the
// memory is available, and at most once a minute, since each warning makes screens drop and
// rebuild their data. Where the kernel has no PSI, or refuses the trigger, it watches nothing and
// says so in one log line; the hosts' SIGUSR1 still sends memory warnings.

#include "HostPollThread.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class HostMemoryPressureMonitor {
public:
    // onPressure runs on the monitor's thread: hand the report to the main loop from there.
    explicit HostMemoryPressureMonitor(std::function<void()> onPressure,
                                       const std::string& path = "/proc/pressure/memory",
                                       const std::string& memoryInfoPath = "/proc/meminfo");
    // Stops the thread and closes the trigger.
    ~HostMemoryPressureMonitor();
    HostMemoryPressureMonitor(const HostMemoryPressureMonitor&) = delete;
    HostMemoryPressureMonitor& operator=(const HostMemoryPressureMonitor&) = delete;

    bool isWatching() const { return thread_.isRunning(); }
    // The trigger written ("full <stall µs> <window µs>"), empty when none was accepted.
    const std::string& trigger() const { return trigger_; }

    // What /proc/meminfo says of the whole machine, in KiB.
    struct MemoryInfo {
        std::uint64_t availableKiB = 0;
        std::uint64_t totalKiB = 0;
    };
    // MemAvailable and MemTotal from the file's text; none when either is missing or unreadable.
    static std::optional<MemoryInfo> parseMemoryInfo(std::string_view text);

    // The shortest time between two warnings, in seconds.
    static constexpr double minimumWarningInterval = 60;
    // Whether a stall the kernel reported at `now` (seconds on a steady clock) is worth a warning:
    // not within minimumWarningInterval of the last one, and with less than a tenth of the memory
    // available. Without a reading of the memory (no /proc/meminfo) the stall is taken at its word.
    static bool shouldWarn(const std::optional<MemoryInfo>& memory, double now, std::optional<double> lastWarning);

private:
    // A stall reported: a warning if shouldWarn says so. On the watching thread.
    void report();

    std::function<void()> onPressure_;
    std::string memoryInfoPath_;
    int fd_ = -1;
    std::string trigger_;
    std::optional<double> lastWarning_;
    HostPollThread thread_;
};
