#pragma once
// Target-action, as controls and bar button items both send it: an action called on a target the
// sender does not hold, with the sender as argument; or, with no target, an action on the sender
// itself (a handler that captured what it needs).

#include "NSClassRegistry.h"
#include "NSObject.h"

#include <functional>
#include <memory>
#include <type_traits>

// An action as interface files and code both give it: called on the target with the sender.
using UIAction = NSClass::Action;

// A member function of T, taking nothing or the sender, as an action.
template <typename T, typename Method>
UIAction UIActionFromMethod(Method method)
{
    return [method](NSObject& target, const std::shared_ptr<NSObject>& sender) {
        T& object = static_cast<T&>(target);
        if constexpr (std::is_invocable_v<Method, T&, const std::shared_ptr<NSObject>&>)
            (object.*method)(sender);
        else
            (object.*method)();
    };
}

class UITargetAction {
public:
    UITargetAction() = default;
    // A target that is null means none: the action then runs on the sender.
    UITargetAction(const std::weak_ptr<NSObject>& target, UIAction action)
        : target_(target), hasTarget_(!target.expired()), action_(std::move(action)) {}
    // An action with no target, given the sender as its concrete class.
    template <typename Sender>
    static UITargetAction handler(std::function<void(Sender&)> handler)
    {
        if (!handler) return {};
        return UITargetAction({}, [handler = std::move(handler)](NSObject& sender, const std::shared_ptr<NSObject>&) {
            handler(static_cast<Sender&>(sender));
        });
    }

    std::shared_ptr<NSObject> target() const { return target_.lock(); }
    void setTarget(const std::shared_ptr<NSObject>& target)
    {
        target_ = target;
        hasTarget_ = target != nullptr;
    }
    bool hasTarget() const { return hasTarget_; }
    // A target was given and is still alive.
    bool hasLiveTarget() const { return hasTarget_ && !target_.expired(); }
    const UIAction& action() const { return action_; }
    void setAction(UIAction action) { action_ = std::move(action); }

    // Calls the action on the target (on the sender when there is none) with the sender.
    // Nothing, and false, when the action is empty, or a target was given and is gone.
    bool send(NSObject& sender) const;

private:
    std::weak_ptr<NSObject> target_;
    bool hasTarget_ = false;
    UIAction action_;
};
