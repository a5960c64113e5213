/*
 * Polls two descriptors on one thread: the caller's, and an eventfd that only signals the end.
 * start() prepares the eventfd and callback before creating the thread that reads them; stop()
 * signals, joins, then closes.
 */
#include "HostPollThread.h"

#include <cerrno>
#include <cstdint>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

HostPollThread::~HostPollThread() { stop(); }

bool HostPollThread::start(int fd, short events, std::function<bool(short revents)> onReady)
{
    stop();
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0) return false;
    onReady_ = std::move(onReady);
    thread_ = std::thread([this, fd, events] { run(fd, events); });
    return true;
}

void HostPollThread::stop()
{
    if (thread_.joinable()) {
        std::uint64_t one = 1;
        // Nothing reads the counter back, so a stop sent before the thread reaches poll() is still
        // seen there.
        [[maybe_unused]] ssize_t written = ::write(stopFd_, &one, sizeof one);
        thread_.join();
    }
    if (stopFd_ >= 0) ::close(stopFd_);
    stopFd_ = -1;
}

void HostPollThread::run(int fd, short events)
{
    for (;;) {
        pollfd fds[2] = {{fd, events, 0}, {stopFd_, POLLIN, 0}};
        int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        // Tested before the error bits, so data arriving together with POLLHUP is still delivered.
        if (fds[0].revents & events) {
            if (!onReady_(fds[0].revents)) return;
        } else if (fds[0].revents & (POLLERR | POLLNVAL | POLLHUP)) {
            // The descriptor's other end went away (a trigger's cgroup removed): nothing more comes.
            return;
        }
    }
}
