// The notification center: synchronous delivery in registration order, filters by name and
// sender, removal, and registrations that outlive their observer or sender.

#include "NSNotificationCenter.h"
#include "NSObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class Listener : public NSObject {
public:
    std::vector<std::string>* log = nullptr;
    std::string label;
};

class Sender : public NSObject {};

// Each test gets its own center, so registrations left by other tests cannot interfere.
class NotificationCenterTest : public ::testing::Test {
protected:
    NSNotificationCenter center;
    std::vector<std::string> log;

    // Registers a handler that writes label:name to the shared log. A missing name or a null
    // sender matches everything. The caller must keep the returned pointer, since the center does
    // not keep the listener alive.
    std::shared_ptr<Listener> listen(const std::string& label, const std::optional<std::string>& name,
                                     const std::shared_ptr<NSObject>& sender = nullptr)
    {
        auto listener = std::make_shared<Listener>();
        listener->label = label;
        // The handler captures this and a copy of the label but not the listener: a shared pointer
        // to it inside its own registration would keep it alive, and the test of a destroyed
        // observer would prove nothing.
        center.addObserver(listener, [this, label](const NSNotification& n) { log.push_back(label + ":" + n.name); },
                           name, sender);
        return listener;
    }
};

}  // namespace

TEST_F(NotificationCenterTest, DeliversSynchronouslyInRegistrationOrder)
{
    auto a = listen("a", "Changed");
    auto b = listen("b", "Changed");
    auto c = listen("c", std::nullopt);
    center.postNotificationName("Changed", nullptr);
    // The log is complete as soon as the post returns, with no run loop in between. The listener
    // without a name comes last because it was registered last.
    EXPECT_EQ(log, (std::vector<std::string>{"a:Changed", "b:Changed", "c:Changed"}));
}

TEST_F(NotificationCenterTest, FiltersByNameAndSender)
{
    auto mine = std::make_shared<Sender>();
    auto other = std::make_shared<Sender>();
    auto byName = listen("name", "Changed");
    auto bySender = listen("sender", std::nullopt, mine);
    auto byBoth = listen("both", "Changed", mine);

    center.postNotificationName("Changed", other);
    center.postNotificationName("Other", mine);
    center.postNotificationName("Changed", mine);
    // A post without a sender reaches only the listener that asked for none. The four posts thus
    // give one, one, three and one entries, six in all.
    center.postNotificationName("Changed", nullptr);

    EXPECT_EQ(log, (std::vector<std::string>{"name:Changed", "sender:Other", "name:Changed", "sender:Changed",
                                             "both:Changed", "name:Changed"}));
}

TEST_F(NotificationCenterTest, HandlerSeesNameSenderAndUserInfo)
{
    auto sender = std::make_shared<Sender>();
    auto listener = std::make_shared<Listener>();
    // Holds a copy, so the notification can be checked after the post has ended.
    std::optional<NSNotification> seen;
    center.addObserver(listener, [&](const NSNotification& n) { seen = n; }, "Changed", nullptr);

    center.postNotificationName("Changed", sender, NSUserInfo{{"count", 3}});
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->name, "Changed");
    EXPECT_EQ(seen->object, sender);
    ASSERT_TRUE(seen->userInfo);
    EXPECT_EQ(std::any_cast<int>(seen->userInfo->at("count")), 3);

    // The second post overwrites seen and carries no user info, which must arrive as absent and
    // not as an empty map.
    center.postNotificationName("Changed", nullptr);
    EXPECT_FALSE(seen->userInfo);
}

TEST_F(NotificationCenterTest, SelectorFormCallsTheMember)
{
    struct Counter : NSObject {
        int calls = 0;
        void changed(const NSNotification&) { ++calls; }
    };
    auto counter = std::make_shared<Counter>();
    center.addObserver(counter, &Counter::changed, "Changed", nullptr);
    center.postNotificationName("Changed", nullptr);
    EXPECT_EQ(counter->calls, 1);
}

TEST_F(NotificationCenterTest, RemovalByNameSenderOrWhole)
{
    auto mine = std::make_shared<Sender>();
    auto listener = std::make_shared<Listener>();
    int changed = 0, other = 0, fromMine = 0;
    center.addObserver(listener, [&](const NSNotification&) { ++changed; }, "Changed", nullptr);
    center.addObserver(listener, [&](const NSNotification&) { ++other; }, "Other", nullptr);
    center.addObserver(listener, [&](const NSNotification&) { ++fromMine; }, "Changed", mine);

    // The narrowest form removes only the registration made with this very sender. The one for any
    // sender stays and still hears the post from mine, hence 1, 0, 0.
    center.removeObserver(listener.get(), "Changed", mine.get());
    center.postNotificationName("Changed", mine);
    EXPECT_EQ(std::tie(changed, other, fromMine), std::make_tuple(1, 0, 0));

    // Without a sender every registration of this observer for the name goes; Other is untouched
    // and counts once.
    center.removeObserver(listener.get(), "Changed");
    center.postNotificationName("Changed", mine);
    center.postNotificationName("Other", mine);
    EXPECT_EQ(std::tie(changed, other, fromMine), std::make_tuple(1, 1, 0));

    center.removeObserver(listener.get());
    center.postNotificationName("Other", mine);
    EXPECT_EQ(other, 1);
    EXPECT_EQ(center.registrationCount(), 0u);

    // Removing what is not registered does nothing.
    center.removeObserver(listener.get(), "Never");
    auto stranger = std::make_shared<Listener>();
    center.removeObserver(stranger.get());
}

TEST_F(NotificationCenterTest, ObserverRemovedDuringAPostIsNotCalled)
{
    auto first = std::make_shared<Listener>();
    auto second = std::make_shared<Listener>();
    int secondCalls = 0;
    // The handler removes a registration the running post has yet to reach. A list taken at the
    // start is therefore not enough: each entry has to be checked again before its call.
    center.addObserver(first, [&](const NSNotification&) { center.removeObserver(second.get()); }, "Changed", nullptr);
    center.addObserver(second, [&](const NSNotification&) { ++secondCalls; }, "Changed", nullptr);

    center.postNotificationName("Changed", nullptr);
    EXPECT_EQ(secondCalls, 0);
}

TEST_F(NotificationCenterTest, ObserverRemovingItselfDuringAPostIsCalledOnce)
{
    auto listener = std::make_shared<Listener>();
    int calls = 0;
    center.addObserver(listener, [&](const NSNotification&) {
        ++calls;
        // The registration being removed is the one whose handler is running, so the center must
        // keep that handler alive until it returns.
        center.removeObserver(listener.get());
    }, "Changed", nullptr);
    center.postNotificationName("Changed", nullptr);
    center.postNotificationName("Changed", nullptr);
    EXPECT_EQ(calls, 1);
}

TEST_F(NotificationCenterTest, ObserverAddedDuringAPostWaitsForTheNextPost)
{
    auto adder = std::make_shared<Listener>();
    auto late = std::make_shared<Listener>();
    int lateCalls = 0;
    bool added = false;
    center.addObserver(adder, [&](const NSNotification&) {
        if (added) return;
        added = true;
        // The inner lambda refers to lateCalls in the test body, so it stays valid after the outer
        // handler has returned. The flag keeps the second post from adding another registration.
        center.addObserver(late, [&](const NSNotification&) { ++lateCalls; }, "Changed", nullptr);
    }, "Changed", nullptr);

    center.postNotificationName("Changed", nullptr);
    EXPECT_EQ(lateCalls, 0);
    center.postNotificationName("Changed", nullptr);
    EXPECT_EQ(lateCalls, 1);
}

TEST_F(NotificationCenterTest, DestroyedObserverIsSkippedAndForgotten)
{
    auto kept = listen("kept", "Changed");
    auto gone = listen("gone", "Changed");
    gone.reset();
    center.postNotificationName("Changed", nullptr);
    EXPECT_EQ(log, std::vector<std::string>{"kept:Changed"});
    // After the post only the kept listener counts; the dead registration is gone without a call
    // to removeObserver.
    EXPECT_EQ(center.registrationCount(), 1u);
}

TEST_F(NotificationCenterTest, ObserverDestroyedByAnEarlierHandlerIsNotCalled)
{
    auto second = std::make_shared<Listener>();
    std::weak_ptr<Listener> watch = second;
    auto first = std::make_shared<Listener>();
    int secondCalls = 0;
    // Here the observer is destroyed, not removed, so the center may not hold strong references to
    // later observers during a post; the expired weak pointer checks that.
    center.addObserver(first, [&](const NSNotification&) { second.reset(); }, "Changed", nullptr);
    center.addObserver(second, [&](const NSNotification&) { ++secondCalls; }, "Changed", nullptr);

    center.postNotificationName("Changed", nullptr);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(secondCalls, 0);
}

TEST_F(NotificationCenterTest, DestroyedSenderNeverMatchesAgain)
{
    auto sender = std::make_shared<Sender>();
    const void* address = sender.get();
    auto listener = listen("listener", "Changed", sender);
    sender.reset();

    // A new object may well be given the dead sender's address; it is still another sender.
    std::vector<std::shared_ptr<Sender>> candidates;
    // The candidates all stay alive together, so their addresses differ, which raises the chance
    // that one takes the freed address.
    for (int i = 0; i < 64; ++i) candidates.push_back(std::make_shared<Sender>());
    for (auto& candidate : candidates) center.postNotificationName("Changed", candidate);
    // A post without a sender must not match either, although a weak pointer to the dead sender
    // would also lock to null.
    center.postNotificationName("Changed", nullptr);
    EXPECT_TRUE(log.empty()) << "address reused: "
                             << (std::find_if(candidates.begin(), candidates.end(),
                                              [&](auto& c) { return c.get() == address; }) != candidates.end());
}

TEST(DefaultNotificationCenterTest, IsOneCenterForTheProcess)
{
    EXPECT_EQ(&NSNotificationCenter::defaultCenter(), &NSNotificationCenter::defaultCenter());
}
