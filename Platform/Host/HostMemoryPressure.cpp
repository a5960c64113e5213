#include "HostMemoryPressure.h"

#include "NSLog.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

HostMemoryPressureMonitor::HostMemoryPressureMonitor(std::function<void()> onPressure, const std::string& path)
    : onPressure_(std::move(onPressure))
{
    fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        NSLogFormat("Memory pressure is not watched (%s: %s); SIGUSR1 sends a memory warning", path.c_str(),
                    std::strerror(errno));
        return;
    }
    // The finer trigger needs CAP_SYS_RESOURCE; anyone may ask for a window of whole 2 s.
    int error = 0;
    for (const char* trigger : {"some 150000 1000000", "some 300000 2000000"}) {
        if (::write(fd_, trigger, std::strlen(trigger) + 1) >= 0) {
            trigger_ = trigger;
            break;
        }
        error = errno;
    }
    if (trigger_.empty() || (stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) < 0) {
        if (trigger_.empty())
            NSLogFormat("Memory pressure is not watched (%s refuses a trigger: %s); SIGUSR1 sends a memory warning",
                        path.c_str(), std::strerror(error));
        ::close(fd_);
        fd_ = -1;
        trigger_.clear();
        return;
    }
    thread_ = std::thread([this] { watch(); });
}

HostMemoryPressureMonitor::~HostMemoryPressureMonitor()
{
    if (thread_.joinable()) {
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(stopFd_, &one, sizeof one);
        thread_.join();
    }
    if (stopFd_ >= 0) ::close(stopFd_);
    if (fd_ >= 0) ::close(fd_);
}

void HostMemoryPressureMonitor::watch()
{
    for (;;) {
        pollfd fds[2] = {{fd_, POLLPRI, 0}, {stopFd_, POLLIN, 0}};
        int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        // The trigger's owner went away (its cgroup was removed): nothing more will come.
        if (fds[0].revents & (POLLERR | POLLNVAL | POLLHUP)) return;
        if ((fds[0].revents & POLLPRI) && onPressure_) onPressure_();
    }
}
