#include "CADisplayLink.h"

#include <algorithm>
#include <vector>

namespace {
std::vector<std::weak_ptr<CADisplayLink>>& links()
{
    static std::vector<std::weak_ptr<CADisplayLink>> registered;
    return registered;
}

bool isRunning(const std::shared_ptr<CADisplayLink>& link) { return link && link->isValid() && !link->isPaused(); }
}  // namespace

CADisplayLink::CADisplayLink(std::function<void(CADisplayLink&)> handler) : handler_(std::move(handler)) {}

std::shared_ptr<CADisplayLink> CADisplayLink::displayLinkWithHandler(std::function<void(CADisplayLink&)> handler)
{
    auto link = std::make_shared<CADisplayLink>(std::move(handler));
    links().push_back(link);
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

void CADisplayLink::runLinks(double now)
{
    auto& all = links();
    std::erase_if(all, [](const std::weak_ptr<CADisplayLink>& weak) {
        auto link = weak.lock();
        return !link || !link->isValid();
    });
    // A snapshot, still weak: handlers may make, drop or invalidate links, this one included,
    // and a link its owner dropped in an earlier handler does not run.
    auto snapshot = all;
    for (const auto& weak : snapshot) {
        auto link = weak.lock();
        if (!isRunning(link)) continue;
        link->duration_ = link->started_ ? std::max(0.0, now - link->timestamp_) : 0;
        link->timestamp_ = now;
        link->started_ = true;
        auto handler = link->handler_;
        if (handler) handler(*link);
    }
}

bool CADisplayLink::hasRunningLinks()
{
    return std::any_of(links().begin(), links().end(), [](const auto& weak) { return isRunning(weak.lock()); });
}

void CADisplayLink::resetForTesting() { links().clear(); }
