#pragma once
// A thread of its own that sleeps in poll() on one descriptor and calls back each time it is
// ready, until stopped: how the hosts watch the kernel's memory pressure trigger and the socket
// another start of the app speaks to, without a busy loop and with a prompt, clean stop.

#include <functional>
#include <thread>

class HostPollThread {
public:
    HostPollThread() = default;
    // Stops the thread.
    ~HostPollThread();
    HostPollThread(const HostPollThread&) = delete;
    HostPollThread& operator=(const HostPollThread&) = delete;

    // Watches fd (not owned) for events (POLLIN, POLLPRI); onReady runs on the thread with what
    // poll() said, and ends the watch by returning false. An error or hang-up on fd without the
    // events asked for ends it too. False, with no thread, when the stop signal cannot be made.
    bool start(int fd, short events, std::function<bool(short revents)> onReady);
    bool isRunning() const { return thread_.joinable(); }
    // Wakes the thread and waits for it to end; nothing once it has.
    void stop();

private:
    void run(int fd, short events);

    std::function<bool(short)> onReady_;
    int stopFd_ = -1;
    std::thread thread_;
};
