// Target-action as controls and bar button items share it: the target is not held, the sender is
// the argument, an action with no target runs on the sender, and an action may release its sender.

#include "UIBarButtonItem.h"
#include "UIControl.h"
#include "UITargetAction.h"

#include <gtest/gtest.h>

namespace {
class Target : public NSObject {
public:
    std::vector<const NSObject*> senders;
    void act(const std::shared_ptr<NSObject>& sender) { senders.push_back(sender.get()); }
};

// Both kinds of sender, sending their action once.
struct Sender {
    const char* name;
    std::function<std::shared_ptr<NSObject>(const std::shared_ptr<NSObject>& target, UIAction action)> make;
    std::function<void(NSObject&)> send;
};

const std::vector<Sender>& senders()
{
    static const std::vector<Sender> all = {
        {"control",
         [](const std::shared_ptr<NSObject>& target, UIAction action) -> std::shared_ptr<NSObject> {
             auto control = UIControl::initWithFrame(CGRectMake(0, 0, 10, 10));
             if (target)
                 control->addTarget(target, std::move(action), UIControlEventTouchUpInside);
             else
                 control->addHandler([action](UIControl& c) { action(c, c.weak_from_this().lock()); }, UIControlEventTouchUpInside);
             return control;
         },
         [](NSObject& s) { static_cast<UIControl&>(s).sendActionsForControlEvents(UIControlEventTouchUpInside); }},
        {"bar button item",
         [](const std::shared_ptr<NSObject>& target, UIAction action) -> std::shared_ptr<NSObject> {
             return UIBarButtonItem::initWithTitle("Go", UIBarButtonItemStyleBordered, target, std::move(action));
         },
         [](NSObject& s) { static_cast<UIBarButtonItem&>(s).sendAction(); }},
    };
    return all;
}
}  // namespace

TEST(TargetActionTest, ControlsAndBarItemsSendAlike)
{
    for (const auto& kind : senders()) {
        SCOPED_TRACE(kind.name);
        auto target = std::make_shared<Target>();
        auto sender = kind.make(target, UIActionFromMethod<Target>(&Target::act));
        kind.send(*sender);
        EXPECT_EQ(target->senders, (std::vector<const NSObject*>{sender.get()})) << "the sender is the argument";
        std::weak_ptr<Target> gone = target;
        target.reset();
        EXPECT_TRUE(gone.expired()) << "the sender does not hold its target";
        kind.send(*sender);  // skipped, no crash

        // No target: the action runs on the sender itself.
        std::vector<const NSObject*> calledOn;
        auto handler = kind.make(nullptr, [&](NSObject& on, const std::shared_ptr<NSObject>&) { calledOn.push_back(&on); });
        kind.send(*handler);
        EXPECT_EQ(calledOn, (std::vector<const NSObject*>{handler.get()}));

        // An action that drops the sender's last owner (a screen closing itself) finishes safely.
        std::shared_ptr<NSObject> owner;
        int calls = 0;
        owner = kind.make(nullptr, [&](NSObject&, const std::shared_ptr<NSObject>& s) {
            owner.reset();
            ++calls;
            EXPECT_TRUE(s) << "the sender lives through its action";
        });
        NSObject* raw = owner.get();
        kind.send(*raw);
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(owner);
    }
}

TEST(TargetActionTest, AnEmptyActionOrAGoneTargetSendsNothing)
{
    auto sender = std::make_shared<Target>();
    auto target = std::make_shared<Target>();
    EXPECT_FALSE(UITargetAction().send(*sender));
    UITargetAction empty(target, nullptr);
    EXPECT_FALSE(empty.send(*sender));
    UITargetAction live(target, UIActionFromMethod<Target>(&Target::act));
    EXPECT_TRUE(live.hasLiveTarget());
    EXPECT_TRUE(live.send(*sender));
    target.reset();
    EXPECT_TRUE(live.hasTarget());
    EXPECT_FALSE(live.hasLiveTarget());
    EXPECT_FALSE(live.send(*sender));
}
