/*
 * Keeps registrations in one list under a mutex and delivers from a copy of it with the mutex
 * released, so a handler may itself post, add or remove without deadlock. List and copies share
 * the same Registration objects, which is how a removal reaches a post already under way.
 */
#include "NSNotificationCenter.h"

#include "NSObject.h"

NSNotificationCenter& NSNotificationCenter::defaultCenter()
{
    static NSNotificationCenter center;
    return center;
}

void NSNotificationCenter::addObserver(const std::shared_ptr<NSObject>& observer, Handler selector,
                                       const std::optional<std::string>& name,
                                       const std::shared_ptr<NSObject>& object)
{
    if (!observer || !selector) return;
    // The raw addresses serve only for comparison, the weak pointers tell whether the object still
    // lives.
    auto registration = std::make_shared<Registration>(
        Registration{observer, observer.get(), std::move(selector), name, object, object.get()});
    std::lock_guard lock(mutex_);
    registrations_.push_back(std::move(registration));
}

void NSNotificationCenter::removeObserver(const NSObject* observer, const std::optional<std::string>& name,
                                          const NSObject* object)
{
    std::lock_guard lock(mutex_);
    std::erase_if(registrations_, [&](const std::shared_ptr<Registration>& r) {
        // A registration for every name has no name to equal, so removing with "A" leaves it in
        // place; the same holds for the sender.
        bool match = r->observerIdentity == observer && (!name || r->name == name) &&
                     (!object || r->senderIdentity == object);
        if (match) r->removed = true;
        return match;
    });
}

void NSNotificationCenter::postNotificationName(const std::string& name, const std::shared_ptr<NSObject>& object,
                                                std::optional<NSUserInfo> userInfo)
{
    std::vector<std::shared_ptr<Registration>> snapshot;
    {
        std::lock_guard lock(mutex_);
        // A registration added by a handler is not in this copy and first hears the next post.
        snapshot = registrations_;
    }
    const NSNotification notification{name, object, std::move(userInfo)};
    bool sawDead = false;
    for (auto& r : snapshot) {
        if (r->removed) continue;
        if (r->name && *r->name != name) continue;
        if (r->senderIdentity) {
            // A sender that has gone away can never match, even if its address is reused.
            if (r->senderIdentity != object.get() || r->sender.expired()) continue;
        }
        // The strong reference keeps the observer alive through the call, since the method form's
        // handler captures only a raw pointer.
        auto observer = r->observer.lock();
        if (!observer) {
            sawDead = true;
            continue;
        }
        r->handler(notification);
    }
    // Only matching registrations set the flag, but the sweep then drops every dead one.
    if (sawDead) {
        std::lock_guard lock(mutex_);
        std::erase_if(registrations_, [](const std::shared_ptr<Registration>& r) { return r->observer.expired(); });
    }
}

std::size_t NSNotificationCenter::registrationCount() const
{
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (auto& r : registrations_)
        if (!r->observer.expired()) ++count;
    return count;
}
