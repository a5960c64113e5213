#include "NSTimer.h"

#include "NSProcessInfo.h"
#include "NSRunLoop.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double minimumInterval = 0.0001;
}

NSTimer::NSTimer(double interval, bool repeats, std::function<void(NSTimer&)> block)
    : interval_(std::isfinite(interval) ? std::max(interval, repeats ? minimumInterval : 0.0) : minimumInterval),
      repeats_(repeats), block_(std::move(block))
{
}

std::shared_ptr<NSTimer> NSTimer::scheduledTimerWithTimeInterval(double seconds, bool repeats,
                                                                 std::function<void(NSTimer&)> block)
{
    auto timer = std::make_shared<NSTimer>(seconds, repeats, std::move(block));
    timer->fireDate_ = NSProcessInfo::systemUptime() + timer->interval_;
    NSRunLoop::mainRunLoop().addTimer(timer);
    return timer;
}

void NSTimer::invalidate()
{
    if (!valid_) return;
    valid_ = false;
    // The block may hold what holds the timer: let it go with the timer's schedule.
    auto block = std::move(block_);
    block_ = nullptr;
    NSRunLoop::mainRunLoop().removeTimer(this);
}

void NSTimer::setFireDate(double date)
{
    if (std::isnan(date)) return;
    fireDate_ = date;
}

void NSTimer::fire()
{
    if (!valid_) return;
    // The block may invalidate the timer and so drop the last holder of its captures: run a copy.
    auto block = block_;
    if (block) block(*this);
    if (!repeats_) invalidate();
}

void NSTimer::fireAt(double now)
{
    if (!valid_) return;
    if (repeats_) {
        // The next date on the timer's own schedule after now: a loop that was busy for several
        // intervals fires once, not once for each it missed.
        double missed = std::floor((now - fireDate_) / interval_) + 1;
        fireDate_ += std::max(1.0, missed) * interval_;
        if (fireDate_ <= now) fireDate_ = now + interval_;
    }
    fire();
}
