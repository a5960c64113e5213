#pragma once
// GLib's default main context driven from a loop that is not GLib's, the window host's: what
// speaks D-Bus through GLib (the accessibility bridge, the desktop notifications' replies and
// actions) is dispatched on the host's thread whether or not the bridge runs. dispatch() runs what
// is ready (on the calling thread, which owns the context); arm() hands the context's descriptors
// and next timeout to a watcher thread, which waits on them and calls wake once when one is
// ready or the timeout passes, so the owner's loop can sleep in its own wait meanwhile. Nothing
// ready and no timeout: the watcher waits without one, and the process takes no CPU.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

struct pollfd;

class HostMainContext {
public:
    explicit HostMainContext(std::function<void()> wake);
    ~HostMainContext();
    HostMainContext(const HostMainContext&) = delete;
    HostMainContext& operator=(const HostMainContext&) = delete;

    void dispatch();
    void arm();
    void stop();

private:
    void run();

    std::function<void()> wake_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // What to wait on: the context's descriptors as GLib's poll records (fd, events), the timeout.
    std::vector<std::pair<int, short>> descriptors_;
    int timeoutMilliseconds_ = -1;
    bool armed_ = false;
    bool stopping_ = false;
    // Written to interrupt the watcher's poll when a new set is armed or on stop.
    int interruptFd_ = -1;
    bool owned_ = false;
    std::thread thread_;
};
