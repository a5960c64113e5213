#pragma once
// The main thread's run loop as the hosts drive it: it holds the scheduled timers, fires those
// that are due, and says when the next one is, so that a host can sleep until then.

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

class NSTimer;

class NSRunLoop {
public:
    static NSRunLoop& mainRunLoop();

    // Holds the timer until it is invalidated or, not repeating, has fired. Adding it twice does nothing.
    void addTimer(const std::shared_ptr<NSTimer>& timer);
    // Fires the timers due at `now`, earliest fire date first (in the order they were added when
    // dates are equal); each at most once per call, so a block that schedules or reschedules
    // timers for "now" cannot keep the call going. Returns how many fired.
    std::size_t fireDueTimers(double now);
    // The earliest fire date of a valid timer; none when no timer is scheduled.
    std::optional<double> nextTimerFireDate() const;
    std::size_t timerCount() const { return timers_.size(); }
    // Drops every timer without firing it (tests start from a clean loop).
    void resetForTesting();

private:
    friend class NSTimer;
    void removeTimer(const NSTimer* timer);

    std::vector<std::shared_ptr<NSTimer>> timers_;
};
