#include "CADisplayLink.h"

#include "UIFrameLoop.h"

#include <algorithm>


CADisplayLink::CADisplayLink(std::function<void(CADisplayLink&)> handler) : handler_(std::move(handler)) {}

std::shared_ptr<CADisplayLink> CADisplayLink::displayLinkWithHandler(std::function<void(CADisplayLink&)> handler)
{
    auto link = std::make_shared<CADisplayLink>(std::move(handler));
    UIFrameLoop::current().addDisplayLink(link);
    return link;
}

void CADisplayLink::invalidate()
{
    if (!valid_) return;
    valid_ = false;
    // The handler may hold the link's owner: let it go now rather than when the owner does.
    auto handler = std::move(handler_);
    handler_ = nullptr;
}

void CADisplayLink::setPaused(bool paused)
{
    if (paused == paused_) return;
    paused_ = paused;
    if (!paused) started_ = false;
}

void CADisplayLink::runFrame(double now)
{
    duration_ = started_ ? std::max(0.0, now - timestamp_) : 0;
    timestamp_ = now;
    started_ = true;
    // A copy: the handler may invalidate the link, which lets its own handler go.
    auto handler = handler_;
    if (handler) handler(*this);
}
