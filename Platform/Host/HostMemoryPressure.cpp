/*
 * Turns the kernel's stall reports into rate-limited calls of onPressure_. The constructor opens
 * the pressure file, registers the first trigger the kernel accepts and hands the descriptor to
 * thread_, which calls report() on each POLLPRI. report() reads the memory file afresh, has
 * parseMemoryInfo() pick out two figures and lets shouldWarn() judge them against lastWarning_.
 * The trigger lives only as long as its descriptor, and the thread polls it, so the destructor
 * ends the thread before closing.
 */
#include "HostMemoryPressure.h"

#include "NSLog.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {
double steadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::optional<HostMemoryPressureMonitor::MemoryInfo> readMemoryInfo(const std::string& path)
{
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return HostMemoryPressureMonitor::parseMemoryInfo(text.str());
}
}  // namespace

HostMemoryPressureMonitor::HostMemoryPressureMonitor(std::function<void()> onPressure, const std::string& path,
                                                     const std::string& memoryInfoPath)
    : onPressure_(std::move(onPressure)), memoryInfoPath_(memoryInfoPath)
{
    fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        NSLogFormat("Memory pressure is not watched (%s: %s); SIGUSR1 sends a memory warning", path.c_str(),
                    std::strerror(errno));
        return;
    }
    // The finer trigger needs CAP_SYS_RESOURCE; anyone may ask for a window of whole 2 s.
    int error = 0;
    for (const char* trigger : {"full 150000 1000000", "full 300000 2000000"}) {
        // The kernel overwrites the last byte it is given with a terminator, so the string's own
        // null goes along; without it the window would lose its final digit.
        if (::write(fd_, trigger, std::strlen(trigger) + 1) >= 0) {
            trigger_ = trigger;
            break;
        }
        error = errno;
    }
    if (trigger_.empty() || !thread_.start(fd_, POLLPRI, [this](short) {
            report();
            return true;
        })) {
        if (trigger_.empty())
            NSLogFormat("Memory pressure is not watched (%s refuses a trigger: %s); SIGUSR1 sends a memory warning",
                        path.c_str(), std::strerror(error));
        ::close(fd_);
        fd_ = -1;
        trigger_.clear();
        return;
    }
}

HostMemoryPressureMonitor::~HostMemoryPressureMonitor()
{
    thread_.stop();
    if (fd_ >= 0) ::close(fd_);
}

void HostMemoryPressureMonitor::report()
{
    if (!onPressure_) return;
    double now = steadySeconds();
    if (!shouldWarn(readMemoryInfo(memoryInfoPath_), now, lastWarning_)) return;
    // Set only when a warning goes out, so a stall turned down for ample memory does not restart
    // the interval. Only the watching thread touches it, hence no lock.
    lastWarning_ = now;
    onPressure_();
}

std::optional<HostMemoryPressureMonitor::MemoryInfo> HostMemoryPressureMonitor::parseMemoryInfo(std::string_view text)
{
    // Lines of "Name:   <number> kB"; each name once.
    std::optional<std::uint64_t> available, total;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack a newline: find() then gives npos, substr() takes the rest, and
        // the emptied text ends the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view name = line.substr(0, colon);
        std::optional<std::uint64_t>* field = name == "MemAvailable" ? &available : name == "MemTotal" ? &total : nullptr;
        if (!field || *field) continue;
        std::string_view rest = line.substr(colon + 1);
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
        std::uint64_t value = 0;
        auto [after, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
        // An unsigned from_chars accepts no minus sign and reports overflow, so "-5" or a number
        // past 64 bits voids the whole reading, which shouldWarn() treats as unknown.
        if (error != std::errc() || after == rest.data()) return std::nullopt;
        std::string_view unit(after, static_cast<std::size_t>(rest.data() + rest.size() - after));
        if (unit != " kB") return std::nullopt;
        *field = value;
    }
    if (!available || !total || *total == 0 || *available > *total) return std::nullopt;
    return MemoryInfo{*available, *total};
}

bool HostMemoryPressureMonitor::shouldWarn(const std::optional<MemoryInfo>& memory, double now,
                                           std::optional<double> lastWarning)
{
    if (lastWarning && now - *lastWarning < minimumWarningInterval) return false;
    if (!memory) return true;
    // Integer division rounds the limit down: for a total of 16000009 KiB it is 1600000, so
    // 1599999 available warns and 1600000 does not.
    return memory->availableKiB < memory->totalKiB / 10;
}
