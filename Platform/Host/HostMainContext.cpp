#include "HostMainContext.h"

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

HostMainContext::HostMainContext(std::function<void()> wake)
    : wake_(std::move(wake))
{
    owned_ = g_main_context_acquire(g_main_context_default());
    interruptFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { run(); });
}

HostMainContext::~HostMainContext()
{
    stop();
    if (interruptFd_ >= 0) ::close(interruptFd_);
    if (owned_) g_main_context_release(g_main_context_default());
}

void HostMainContext::stop()
{
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
    }
    changed_.notify_all();
    std::uint64_t one = 1;
    if (interruptFd_ >= 0) [[maybe_unused]] auto written = ::write(interruptFd_, &one, sizeof one);
    if (thread_.joinable()) thread_.join();
}

void HostMainContext::dispatch()
{
    // Bounded, so that a source that is always ready cannot hold the host's loop.
    for (int i = 0; i < 64 && g_main_context_iteration(g_main_context_default(), FALSE); ++i) {
    }
}

void HostMainContext::arm()
{
    // One cycle of the context as GLib's own loop runs it, polling without waiting; again while
    // something was ready (a bounded number of times), until it has nothing to do now.
    std::vector<GPollFD> fds(8);
    gint timeout = -1;
    for (int round = 0; round < 64; ++round) {
        gint priority = 0;
        g_main_context_prepare(g_main_context_default(), &priority);
        gint n;
        while ((n = g_main_context_query(g_main_context_default(), priority, &timeout, fds.data(), static_cast<gint>(fds.size()))) >
               static_cast<gint>(fds.size()))
            fds.resize(static_cast<std::size_t>(n));
        fds.resize(static_cast<std::size_t>(n));
        for (auto& fd : fds) fd.revents = 0;
        g_poll(fds.data(), static_cast<guint>(fds.size()), 0);
        if (!g_main_context_check(g_main_context_default(), priority, fds.data(), static_cast<gint>(fds.size()))) break;
        g_main_context_dispatch(g_main_context_default());
        fds.resize(std::max<std::size_t>(fds.size(), 8));
    }
    {
        std::lock_guard lock(mutex_);
        descriptors_.clear();
        for (auto& fd : fds) descriptors_.emplace_back(fd.fd, static_cast<short>(fd.events));
        timeoutMilliseconds_ = timeout;
        armed_ = true;
    }
    changed_.notify_all();
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(interruptFd_, &one, sizeof one);
}

void HostMainContext::run()
{
    for (;;) {
        std::vector<pollfd> fds;
        int timeout;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return armed_ || stopping_; });
            if (stopping_) return;
            for (auto [fd, events] : descriptors_) fds.push_back({fd, events, 0});
            timeout = timeoutMilliseconds_;
        }
        fds.push_back({interruptFd_, POLLIN, 0});
        int ready = ::poll(fds.data(), fds.size(), timeout);
        if (ready < 0 && errno == EINTR) continue;
        if (fds.back().revents & POLLIN) {
            // A new set (or stop): drain the counter and look again.
            std::uint64_t count;
            [[maybe_unused]] auto got = ::read(interruptFd_, &count, sizeof count);
            bool onlyInterrupt = ready == 1;
            if (onlyInterrupt) continue;
        }
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            armed_ = false;
        }
        wake_();
    }
}
