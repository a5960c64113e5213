#pragma once
// Memory pressure from the kernel, for both hosts: a PSI trigger on /proc/pressure/memory (the
// system is "some" stalled on memory for 150 ms within a second; 300 ms within 2 s where the
// process may not make finer triggers, as without CAP_SYS_RESOURCE), watched by a thread of its
// own that calls back on every report. Where the kernel has no PSI, or refuses the trigger, it
// watches nothing and says so in one log line; the hosts' SIGUSR1 still sends memory warnings.

#include <functional>
#include <string>
#include <thread>

class HostMemoryPressureMonitor {
public:
    // onPressure runs on the monitor's thread: hand the report to the main loop from there.
    explicit HostMemoryPressureMonitor(std::function<void()> onPressure,
                                       const std::string& path = "/proc/pressure/memory");
    // Stops the thread and closes the trigger.
    ~HostMemoryPressureMonitor();
    HostMemoryPressureMonitor(const HostMemoryPressureMonitor&) = delete;
    HostMemoryPressureMonitor& operator=(const HostMemoryPressureMonitor&) = delete;

    bool isWatching() const { return thread_.joinable(); }
    // The trigger written ("some <stall µs> <window µs>"), empty when none was accepted.
    const std::string& trigger() const { return trigger_; }

private:
    void watch();

    std::function<void()> onPressure_;
    int fd_ = -1;
    int stopFd_ = -1;
    std::string trigger_;
    std::thread thread_;
};
