#pragma once
// The main thread's run loop as the hosts drive it: it holds the scheduled timers, fires those
// that are due, and says when the next one is, so that a host can sleep until then. The toolkit's
// application owns its run loop (in its frame loop) and makes it the main one while it is the
// application of the process; without one, the main run loop is the process's own.

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

class NSTimer;

class NSRunLoop {
public:
    static NSRunLoop& mainRunLoop();
    // Makes the loop the main one (not held: the owner undoes it before the loop goes); none: the
    // process's own again.
    static void setMainRunLoop(NSRunLoop* loop);

    NSRunLoop() = default;
    NSRunLoop(const NSRunLoop&) = delete;
    NSRunLoop& operator=(const NSRunLoop&) = delete;

    // Holds the timer until it is invalidated or, not repeating, has fired. Adding it twice does nothing.
    void addTimer(const std::shared_ptr<NSTimer>& timer);
    // Fires the timers due at `now`, earliest fire date first (in the order they were added when
    // dates are equal); each at most once per call, so a block that schedules or reschedules
    // timers for "now" cannot keep the call going. Returns how many fired.
    std::size_t fireDueTimers(double now);
    // The earliest fire date of a valid timer; none when no timer is scheduled.
    std::optional<double> nextTimerFireDate() const;
    std::size_t timerCount() const { return timers_.size(); }
    // Invalidates every timer without firing it.
    void invalidateAllTimers();

private:
    friend class NSTimer;
    void removeTimer(const NSTimer* timer);

    std::vector<std::shared_ptr<NSTimer>> timers_;
};
