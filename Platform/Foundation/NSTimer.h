#pragma once
// A block that runs once after an interval, or again and again at it, on the main thread from the
// main run loop (the host's loop). Never early: a timer fires at the first turn of the loop at or
// after its fire date. Time is NSProcessInfo::systemUptime() seconds.

#include "NSObject.h"

#include <functional>
#include <memory>

class NSTimer : public NSObject {
public:
    // Made and added to the main run loop, which holds it until it is invalidated or, when it does
    // not repeat, has fired. The first firing is `seconds` from now; a repeating timer then fires
    // every `seconds` (at least 0.1 ms), skipping the firings a busy loop missed.
    static std::shared_ptr<NSTimer> scheduledTimerWithTimeInterval(double seconds, bool repeats,
                                                                  std::function<void(NSTimer&)> block);

    // Stops the timer for good and lets the run loop drop it (safe inside its own block).
    void invalidate();
    bool isValid() const { return valid_; }
    double fireDate() const { return fireDate_; }
    // Moves the next firing (a date in the past fires at the next turn of the loop).
    void setFireDate(double date);
    double timeInterval() const { return interval_; }
    bool repeats() const { return repeats_; }
    // Runs the block now, without changing a repeating timer's schedule; a one-shot timer is
    // invalidated after it, as the platform does.
    void fire();

    NSTimer(double interval, bool repeats, std::function<void(NSTimer&)> block);

private:
    friend class NSRunLoop;
    // Called by the run loop when the fire date has come: runs the block and, if the timer
    // repeats, moves the fire date to the first one after now.
    void fireAt(double now);

    double interval_;
    bool repeats_;
    bool valid_ = true;
    double fireDate_ = 0;
    std::function<void(NSTimer&)> block_;
};
