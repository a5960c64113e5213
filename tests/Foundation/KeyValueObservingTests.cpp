// Key-value observation: a setter tells the observers of its key synchronously, with the
// registration's options and context; registrations vanish with either side.

#include "NSObject.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

// The observed side of these tests. Each setter copies the old value, stores the new one and then
// announces both, so an observer that calls temperature() from its callback already reads the new
// number.
class Thermostat : public NSObject {
public:
    int temperature() const { return temperature_; }
    void setTemperature(int value)
    {
        int old = temperature_;
        temperature_ = value;
        // Nothing compares old with value, so setting 20 over 20 is announced as well. No member
        // is touched after this call, because an observer may drop the last outside reference to
        // the thermostat while it runs.
        didChangeValueForKey("temperature", old, value);
    }
    void setMode(const std::string& mode)
    {
        std::string old = mode_;
        mode_ = mode;
        didChangeValueForKey("mode", old, mode_);
    }

private:
    int temperature_ = 20;
    std::string mode_ = "heat";
};

// A copy of what one callback received, kept for checks after it returned. The object pointer
// serves for identity and does not keep the observed object alive.
struct Call {
    std::string keyPath;
    NSObject* object;
    NSKeyValueChange change;
    void* context;
};

class Recorder : public NSKeyValueObserver {
public:
    std::vector<Call> calls;
    std::function<void(const Call&)> then;
    void observeValueForKeyPath(const std::string& keyPath, NSObject& object, const NSKeyValueChange& change,
                                void* context) override
    {
        // The call is stored before the hook runs, so a hook can count the current call too:
        // during the first one calls.size() is already 1.
        calls.push_back({keyPath, &object, change, context});
        // The hook gets a reference into calls, which the next push_back may invalidate; a hook
        // that sets off another call to the same recorder must not use its argument afterwards.
        if (then) then(calls.back());
    }
};

// Only the addresses of these two serve, as distinct context pointers; their values are not read.
int contextA = 0;
int contextB = 0;
constexpr unsigned kOldAndNew = NSKeyValueObservingOptionNew | NSKeyValueObservingOptionOld;

}  // namespace

TEST(KeyValueObservingTest, OptionsDecideWhichValuesArrive)
{
    struct Case {
        unsigned options;
        bool hasOld;
        bool hasNew;
    };
    // The last row registers with no options: the call still comes, but carries neither value.
    const Case cases[] = {{kOldAndNew, true, true}, {NSKeyValueObservingOptionNew, false, true},
                          {NSKeyValueObservingOptionOld, true, false}, {0, false, false}};
    for (const auto& c : cases) {
        // A new pair for each row puts the temperature back to 20 and leaves one registration, so
        // the expected single call and old value hold for every row.
        auto thermostat = std::make_shared<Thermostat>();
        auto recorder = std::make_shared<Recorder>();
        thermostat->addObserver(recorder, "temperature", c.options, &contextA);
        thermostat->setTemperature(23);

        ASSERT_EQ(recorder->calls.size(), 1u) << "options " << c.options;
        const Call& call = recorder->calls[0];
        EXPECT_EQ(call.keyPath, "temperature");
        EXPECT_EQ(call.object, thermostat.get());
        EXPECT_EQ(call.context, &contextA);
        EXPECT_EQ(call.change.oldValue.has_value(), c.hasOld);
        EXPECT_EQ(call.change.newValue.has_value(), c.hasNew);
        if (c.hasOld) {
            EXPECT_EQ(std::any_cast<int>(call.change.oldValue), 20);
        }
        if (c.hasNew) {
            EXPECT_EQ(std::any_cast<int>(call.change.newValue), 23);
        }
    }
}

TEST(KeyValueObservingTest, OnlyObserversOfTheKeyAreToldInRegistrationOrderWithTheirContexts)
{
    auto thermostat = std::make_shared<Thermostat>();
    auto first = std::make_shared<Recorder>();
    auto second = std::make_shared<Recorder>();
    // Both hooks append to one vector, since the separate calls lists could not show which
    // recorder was told first.
    std::vector<void*> order;
    first->then = [&](const Call& c) { order.push_back(c.context); };
    second->then = [&](const Call& c) { order.push_back(c.context); };
    thermostat->addObserver(first, "temperature", kOldAndNew, &contextA);
    thermostat->addObserver(second, "temperature", kOldAndNew, &contextB);
    thermostat->addObserver(second, "mode", kOldAndNew, &contextA);

    thermostat->setTemperature(18);
    EXPECT_EQ(order, (std::vector<void*>{&contextA, &contextB}));

    thermostat->setMode("cool");
    ASSERT_EQ(second->calls.size(), 2u);
    EXPECT_EQ(second->calls[1].keyPath, "mode");
    EXPECT_EQ(std::any_cast<std::string>(second->calls[1].change.oldValue), "heat");
    EXPECT_EQ(first->calls.size(), 1u);
}

TEST(KeyValueObservingTest, EverySetterCallIsAnnouncedEvenWithoutAChange)
{
    auto thermostat = std::make_shared<Thermostat>();
    auto recorder = std::make_shared<Recorder>();
    thermostat->addObserver(recorder, "temperature", kOldAndNew, nullptr);
    thermostat->setTemperature(20);
    thermostat->setTemperature(20);
    EXPECT_EQ(recorder->calls.size(), 2u);
}

TEST(KeyValueObservingTest, RemovalUndoesOneRegistrationAndMissingOnesAreIgnored)
{
    auto thermostat = std::make_shared<Thermostat>();
    auto recorder = std::make_shared<Recorder>();
    auto stranger = std::make_shared<Recorder>();

    thermostat->removeObserver(recorder.get(), "temperature");  // never registered
    thermostat->addObserver(recorder, "temperature", kOldAndNew, &contextA);
    thermostat->addObserver(recorder, "temperature", kOldAndNew, &contextB);
    // These two removals each miss by one half of the pair, first the observer and then the key,
    // so both registrations stay.
    thermostat->removeObserver(stranger.get(), "temperature");
    thermostat->removeObserver(recorder.get(), "mode");
    EXPECT_EQ(thermostat->observationCount(), 2u);

    thermostat->removeObserver(recorder.get(), "temperature");  // the most recent one
    thermostat->setTemperature(25);
    ASSERT_EQ(recorder->calls.size(), 1u);
    // The context tells the twin registrations apart: the one with contextB went, the one with
    // contextA is left.
    EXPECT_EQ(recorder->calls[0].context, &contextA);

    thermostat->removeObserver(recorder.get(), "temperature");
    thermostat->removeObserver(recorder.get(), "temperature");
    thermostat->setTemperature(26);
    EXPECT_EQ(recorder->calls.size(), 1u);
    EXPECT_EQ(thermostat->observationCount(), 0u);
}

TEST(KeyValueObservingTest, ObserverRemovedByAnEarlierObserverIsNotCalled)
{
    auto thermostat = std::make_shared<Thermostat>();
    auto first = std::make_shared<Recorder>();
    auto second = std::make_shared<Recorder>();
    // The hook removes a registration the running announcement has yet to reach, so that one has
    // to be checked again just before its turn.
    first->then = [&](const Call&) { thermostat->removeObserver(second.get(), "temperature"); };
    thermostat->addObserver(first, "temperature", kOldAndNew, nullptr);
    thermostat->addObserver(second, "temperature", kOldAndNew, nullptr);

    thermostat->setTemperature(30);
    EXPECT_EQ(first->calls.size(), 1u);
    EXPECT_TRUE(second->calls.empty());
}

TEST(KeyValueObservingTest, ObserverAddedDuringAnAnnouncementWaitsForTheNextOne)
{
    auto thermostat = std::make_shared<Thermostat>();
    auto first = std::make_shared<Recorder>();
    auto late = std::make_shared<Recorder>();
    first->then = [&](const Call&) {
        if (first->calls.size() == 1) thermostat->addObserver(late, "temperature", kOldAndNew, nullptr);
    };
    thermostat->addObserver(first, "temperature", kOldAndNew, nullptr);
    thermostat->setTemperature(1);
    EXPECT_TRUE(late->calls.empty());
    thermostat->setTemperature(2);
    EXPECT_EQ(late->calls.size(), 1u);
}

TEST(KeyValueObservingTest, DestroyedObserverIsNeverReached)
{
    auto thermostat = std::make_shared<Thermostat>();
    auto recorder = std::make_shared<Recorder>();
    std::weak_ptr<Recorder> watch = recorder;
    thermostat->addObserver(recorder, "temperature", kOldAndNew, nullptr);
    recorder.reset();
    // Proves that the registration does not own its observer; otherwise the recorder would still
    // be alive and the rest would test nothing.
    ASSERT_TRUE(watch.expired());

    thermostat->setTemperature(21);  // would reach freed memory if the registration held a raw pointer
    EXPECT_EQ(thermostat->observationCount(), 0u);
}

TEST(KeyValueObservingTest, ObservedObjectMayGoFirstOrDuringTheAnnouncement)
{
    auto recorder = std::make_shared<Recorder>();
    {
        auto thermostat = std::make_shared<Thermostat>();
        thermostat->addObserver(recorder, "temperature", kOldAndNew, nullptr);
    }
    // The observer outlives the object and can still be used and destroyed.
    EXPECT_TRUE(recorder->calls.empty());

    auto thermostat = std::make_shared<Thermostat>();
    std::weak_ptr<Thermostat> watch = thermostat;
    auto later = std::make_shared<Recorder>();
    recorder->then = [&](const Call&) { thermostat.reset(); };  // drops the last outside reference
    thermostat->addObserver(recorder, "temperature", kOldAndNew, nullptr);
    thermostat->addObserver(later, "temperature", kOldAndNew, nullptr);
    // The first hook empties the variable while the setter is still running, so the announcement
    // itself has to keep the thermostat alive until the later recorder was told. Afterwards the
    // weak pointer shows that nothing kept it longer.
    thermostat->setTemperature(22);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(later->calls.size(), 1u);
}

TEST(KeyValueObservingTest, ElementsOfAnArrayAreObservedAtTheGivenIndexes)
{
    std::vector<std::shared_ptr<Thermostat>> rooms{std::make_shared<Thermostat>(), nullptr,
                                                   std::make_shared<Thermostat>(), std::make_shared<Thermostat>()};
    auto recorder = std::make_shared<Recorder>();
    // Index 1 holds null and 9 lies past the end, so both must be skipped. That leaves rooms 0 and
    // 2; room 3 is changed below but was not listed, hence two calls from three setters.
    addObserverToObjectsAtIndexes(rooms, {0, 1, 2, 9}, recorder, "temperature", kOldAndNew, &contextB);

    for (auto& room : rooms)
        if (room) room->setTemperature(19);
    ASSERT_EQ(recorder->calls.size(), 2u);
    EXPECT_EQ(recorder->calls[0].object, rooms[0].get());
    EXPECT_EQ(recorder->calls[1].object, rooms[2].get());
    EXPECT_EQ(recorder->calls[1].context, &contextB);

    // The removal takes the same list, with its null and out-of-range entries, and the count stays
    // at 2 after another round of setters.
    removeObserverFromObjectsAtIndexes(rooms, {0, 1, 2, 9}, recorder.get(), "temperature");
    for (auto& room : rooms)
        if (room) room->setTemperature(17);
    EXPECT_EQ(recorder->calls.size(), 2u);
}

// Every object's registrations share one table: records freed by objects that went are reused by
// others, and each object still reaches only its own observers, with their own contexts.
TEST(KeyValueObservingTest, ManyObjectsKeepTheirOwnRegistrationsAsOthersComeAndGo)
{
    auto recorder = std::make_shared<Recorder>();
    auto other = std::make_shared<Recorder>();
    std::vector<std::shared_ptr<Thermostat>> rooms;
    std::vector<int> contexts(600);
    for (int i = 0; i < 300; ++i) {
        rooms.push_back(std::make_shared<Thermostat>());
        rooms.back()->addObserver(recorder, "temperature", kOldAndNew, &contexts[static_cast<std::size_t>(i)]);
        if (i % 3 == 0) rooms.back()->addObserver(other, "mode", kOldAndNew, nullptr);
    }
    for (std::size_t i = 0; i < rooms.size(); i += 2) rooms[i].reset();  // their records are freed
    for (int i = 300; i < 600; ++i) {
        rooms.push_back(std::make_shared<Thermostat>());
        rooms.back()->addObserver(recorder, "temperature", kOldAndNew, &contexts[static_cast<std::size_t>(i)]);
    }

    std::size_t alive = 0;
    for (std::size_t i = 0; i < rooms.size(); ++i) {
        if (!rooms[i]) continue;
        ++alive;
        rooms[i]->setTemperature(static_cast<int>(i));
        ASSERT_EQ(recorder->calls.size(), alive);
        EXPECT_EQ(recorder->calls.back().object, rooms[i].get());
        EXPECT_EQ(recorder->calls.back().context, &contexts[i]) << "room " << i;
        EXPECT_EQ(rooms[i]->observationCount(), i < 300 && i % 3 == 0 ? 2u : 1u) << "room " << i;
    }
    for (auto& room : rooms)
        if (room) room->setMode("off");
    EXPECT_EQ(other->calls.size(), 50u);  // rooms 3, 9, 15, ...: the odd multiples of 3 below 300
}

namespace {
// Observers made in one place, so that one made after another has gone lives at the very address
// the first had (its control block, which the registration's weak reference keeps, is elsewhere).
alignas(Recorder) unsigned char observerStorage[sizeof(Recorder)];
std::shared_ptr<Recorder> recorderInStorage()
{
    return std::shared_ptr<Recorder>(new (observerStorage) Recorder, [](Recorder* r) { r->~Recorder(); });
}
}  // namespace

TEST(KeyValueObservingTest, AnObserverBornWhereAGoneOneLivedGetsNoneOfItsRegistrations)
{
    auto thermostat = std::make_shared<Thermostat>();
    const void* firstAddress = nullptr;
    {
        auto gone = recorderInStorage();
        firstAddress = gone.get();
        thermostat->addObserver(gone, "temperature", kOldAndNew, &contextA);
    }
    auto newcomer = recorderInStorage();
    ASSERT_EQ(static_cast<const void*>(newcomer.get()), firstAddress);
    thermostat->addObserver(newcomer, "temperature", kOldAndNew, &contextB);

    thermostat->setTemperature(24);
    ASSERT_EQ(newcomer->calls.size(), 1u) << "told once, for its own registration only";
    EXPECT_EQ(newcomer->calls[0].context, &contextB);
    EXPECT_EQ(thermostat->observationCount(), 1u);
}

// Objects are made, observed, announced and destroyed on any thread at once (the store is read
// on one while the screens observe on another).
TEST(KeyValueObservingTest, ObjectsOnSeveralThreadsAreObservedAtOnce)
{
    constexpr int threadCount = 4, rounds = 300;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&failures] {
            auto recorder = std::make_shared<Recorder>();
            for (int i = 0; i < rounds; ++i) {
                auto thermostat = std::make_shared<Thermostat>();
                thermostat->addObserver(recorder, "temperature", kOldAndNew, &contextA);
                thermostat->addObserver(recorder, "mode", kOldAndNew, &contextB);
                thermostat->setTemperature(i);
                thermostat->removeObserver(recorder.get(), "mode");
                thermostat->setMode("auto");
                if (thermostat->observationCount() != 1) ++failures;
            }
            if (recorder->calls.size() != static_cast<std::size_t>(rounds)) ++failures;
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(KeyValueObservingTest, ManyObjectsObservedInOnePassEachGetOneRegistration)
{
    std::vector<std::shared_ptr<Thermostat>> rooms{std::make_shared<Thermostat>(), nullptr, std::make_shared<Thermostat>()};
    auto recorder = std::make_shared<Recorder>();
    auto early = std::make_shared<Recorder>();
    rooms[2]->addObserver(early, "temperature", kOldAndNew, &contextA);
    addObserverToObjects(rooms, recorder, "temperature", NSKeyValueObservingOptionNew, &contextB);

    rooms[2]->setTemperature(5);
    EXPECT_EQ(early->calls.size(), 1u) << "registered before, told first";
    ASSERT_EQ(recorder->calls.size(), 1u);
    EXPECT_EQ(recorder->calls[0].context, &contextB);
    EXPECT_FALSE(recorder->calls[0].change.oldValue.has_value());
    rooms[0]->setTemperature(6);
    EXPECT_EQ(recorder->calls.size(), 2u);

    // Each is a registration of its own: removed one at a time, and gone with its observer.
    rooms[0]->removeObserver(recorder.get(), "temperature");
    EXPECT_EQ(rooms[0]->observationCount(), 0u);
    EXPECT_EQ(rooms[2]->observationCount(), 2u);
    recorder.reset();
    EXPECT_EQ(rooms[2]->observationCount(), 1u);
}
