#pragma once
// A callback once a frame, for motion that is not a fixed tween: inertia, rubber-banding, wheel
// glides that stack. The frame loop of the moment (UIFrameLoop::current(), the application's)
// runs every link that is still held by its owner and neither paused nor invalidated; it holds
// links weakly, so dropping the last holder stops a link. While any link runs the host ticks at the display's rate; paused or
// gone, it lets the host sleep.

#include "NSObject.h"

#include <functional>
#include <memory>

class CADisplayLink : public NSObject {
public:
    // Runs from the next frame on.
    static std::shared_ptr<CADisplayLink> displayLinkWithHandler(std::function<void(CADisplayLink&)> handler);

    // Stops the link for good (safe inside its own handler).
    void invalidate();
    bool isValid() const { return valid_; }
    bool isPaused() const { return paused_; }
    // A paused link is skipped; when it resumes, its first frame has a duration of 0 again.
    void setPaused(bool paused);
    // The time of the frame being run (NSProcessInfo::systemUptime seconds), 0 before the first.
    double timestamp() const { return timestamp_; }
    // Time since this link's previous frame; 0 on its first (and first after a pause).
    double duration() const { return duration_; }

    // --- For the frame loop ---
    // One frame of the link at `now`: its timestamp and duration, then its handler.
    void runFrame(double now);

    explicit CADisplayLink(std::function<void(CADisplayLink&)> handler);

private:
    std::function<void(CADisplayLink&)> handler_;
    bool valid_ = true;
    bool paused_ = false;
    bool started_ = false;
    double timestamp_ = 0;
    double duration_ = 0;
};
