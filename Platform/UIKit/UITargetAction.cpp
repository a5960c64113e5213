#include "UITargetAction.h"

bool UITargetAction::send(NSObject& sender) const
{
    if (!action_) return false;
    auto target = target_.lock();
    if (hasTarget_ && !target) return false;
    // Held for the call: an action may drop the sender's last owner (a screen closing itself).
    auto self = sender.weak_from_this().lock();
    auto action = action_;
    action(target ? *target : sender, self);
    return true;
}
