// The event store: its set, the change notification and its user info, observation of
// "events", reading and writing whole files, and the date-ordered list.

#include "NSNotificationCenter.h"
#include "NSPropertyListSerialization.h"
#include "TestSupport.h"
#include "ToDoEventStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <sys/stat.h>

using mirelda::test::TemporaryDirectory;

namespace {

const NSDate kMonday = NSDate::dateWithTimeIntervalSince1970(1798362000);  // 2026-12-27 09:00 UTC
const NSDate kTuesday = kMonday.dateByAddingTimeInterval(86400);

// Two calls with the same arguments still give two different members of a store, because
// membership goes by unique ID. A test that needs two objects with one identity copies the ID
// across with setUniqueID.
std::shared_ptr<ToDoEvent> makeEvent(const std::string& title, NSDate due = kMonday, float priority = 1.0f)
{
    auto event = ToDoEvent::initWithTitle(title, due);
    event->setPriority(priority);
    return event;
}

// Records every change notification of any store, and what the store held while it was delivered.
class ChangeRecorder : public NSObject {
public:
    struct Seen {
        std::shared_ptr<NSObject> object;
        NSUserInfo userInfo;
        // Read from the recorder's own store during delivery, so it shows whether the set had
        // already changed when the notification went out.
        std::size_t eventCount;
        // Tells a notification without user info from one with an empty map; both leave userInfo
        // empty.
        bool userInfoGiven;
    };
    std::vector<Seen> seen;
    std::shared_ptr<ToDoEventStore> store;

    // The null object in the registration accepts notifications from any sender, while the event
    // count is taken from the store passed here. The callback captures a raw pointer and so adds
    // no ownership of the recorder; the caller keeps the returned pointer for as long as it
    // expects deliveries.
    static std::shared_ptr<ChangeRecorder> listeningTo(const std::shared_ptr<ToDoEventStore>& store)
    {
        auto recorder = std::make_shared<ChangeRecorder>();
        recorder->store = store;
        NSNotificationCenter::defaultCenter().addObserver(
            recorder, [raw = recorder.get()](const NSNotification& n) {
                raw->seen.push_back({n.object, n.userInfo.value_or(NSUserInfo{}), raw->store->events().size(),
                                     n.userInfo.has_value()});
            },
            std::string(ToDoEventStoreDidChangeNotification), nullptr);
        return recorder;
    }
};

// A missing key makes at() throw, and a value of another type makes any_cast throw, so a wrong
// user info fails the test instead of passing as an empty list.
ToDoEventArray eventsUnder(const NSUserInfo& info, const char* key)
{
    return std::any_cast<ToDoEventArray>(info.at(key));
}

// Appends changes without looking at the key path, so an instance should be registered for a
// single key if its count is to mean anything.
class KeyRecorder : public NSKeyValueObserver {
public:
    std::vector<NSKeyValueChange> changes;
    void observeValueForKeyPath(const std::string&, NSObject&, const NSKeyValueChange& change, void*) override
    {
        changes.push_back(change);
    }
};

// Fills the store before a test can attach anything to it, so the initial setEvents never shows up
// in a recorder. Events sharing a unique ID would collapse into one here.
std::shared_ptr<ToDoEventStore> storeWith(const ToDoEventArray& events)
{
    auto store = std::make_shared<ToDoEventStore>();
    store->setEvents(ToDoEventSet(events.begin(), events.end()));
    return store;
}

}  // namespace

TEST(StoreTest, AddingPostsInsertionOnlyAfterTheSetChanged)
{
    auto store = storeWith({});
    auto recorder = ChangeRecorder::listeningTo(store);
    auto event = makeEvent("Renew passport");

    store->addEvent(event);
    ASSERT_EQ(recorder->seen.size(), 1u);
    const auto& seen = recorder->seen[0];
    EXPECT_EQ(seen.object, store);
    EXPECT_EQ(seen.eventCount, 1u);  // delivered inside addEvent, after the change
    // One entry means that the removal key is absent, not present with an empty list.
    ASSERT_EQ(seen.userInfo.size(), 1u);
    EXPECT_EQ(eventsUnder(seen.userInfo, ToDoEventStoreChangeInsertionKey), ToDoEventArray{event});
    EXPECT_EQ(store->events().count(event), 1u);
}

TEST(StoreTest, AddingAnEventWhoseIDIsHeldKeepsTheHeldOneAndStillPosts)
{
    auto held = makeEvent("Held");
    auto store = storeWith({held});
    auto twin = held->copy();
    // Sharing the ID makes twin the same member as held, although it is a separate object; the
    // different title then shows whether the held event was overwritten.
    twin->setUniqueID(held->uniqueID());
    twin->setTitle("Twin");
    auto recorder = ChangeRecorder::listeningTo(store);

    store->addEvent(twin);
    ASSERT_EQ(store->events().size(), 1u);
    // Compares pointers, so an equal-looking replacement would fail.
    EXPECT_EQ(*store->events().begin(), held);
    ASSERT_EQ(recorder->seen.size(), 1u);
    // The list carries the object passed in, even though the set did not take it. A listener
    // cannot conclude from an insertion that the store holds that very object.
    EXPECT_EQ(eventsUnder(recorder->seen[0].userInfo, ToDoEventStoreChangeInsertionKey), ToDoEventArray{twin});
}

TEST(StoreTest, RemovingPostsRemovalOnlyWhetherOrNotTheEventWasHeld)
{
    auto held = makeEvent("Held");
    auto stranger = makeEvent("Never added");
    auto store = storeWith({held});
    auto recorder = ChangeRecorder::listeningTo(store);

    // The set stays as it was, yet a removal is still posted; it is the first of the two
    // notifications counted below.
    store->removeEvent(stranger);
    EXPECT_EQ(store->events().size(), 1u);

    // Another object with the same ID removes the held one.
    auto sameID = makeEvent("Other object");
    sameID->setUniqueID(held->uniqueID());
    store->removeEvent(sameID);
    EXPECT_TRUE(store->events().empty());

    ASSERT_EQ(recorder->seen.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        ASSERT_EQ(recorder->seen[i].userInfo.size(), 1u);
        EXPECT_EQ(recorder->seen[i].userInfo.count(ToDoEventStoreChangeRemovalKey), 1u);
    }
    EXPECT_EQ(eventsUnder(recorder->seen[0].userInfo, ToDoEventStoreChangeRemovalKey), ToDoEventArray{stranger});
    // The notification names the object handed to removeEvent, not the one that left the set, so
    // listeners have to match by ID and not by pointer.
    EXPECT_EQ(eventsUnder(recorder->seen[1].userInfo, ToDoEventStoreChangeRemovalKey), ToDoEventArray{sameID});
    EXPECT_EQ(recorder->seen[1].eventCount, 0u);
}

TEST(StoreTest, PostingWithNeitherListGivesAnEmptyUserInfo)
{
    auto store = storeWith({});
    auto recorder = ChangeRecorder::listeningTo(store);
    // The first argument is the insertions, the second the removals. With both absent a
    // notification still goes out, and its user info is an empty map, not a missing one.
    store->postChangeNotificationWithInsertions(std::nullopt, std::nullopt);
    ASSERT_EQ(recorder->seen.size(), 1u);
    EXPECT_TRUE(recorder->seen[0].userInfoGiven);
    EXPECT_TRUE(recorder->seen[0].userInfo.empty());
}

TEST(StoreTest, NullEventsAreIgnoredWithoutNotification)
{
    auto store = storeWith({makeEvent("Kept")});
    auto recorder = ChangeRecorder::listeningTo(store);
    // Null is turned away before both the set and the notification, so listeners need not expect a
    // null event in the lists from these two calls.
    store->addEvent(nullptr);
    store->removeEvent(nullptr);
    EXPECT_TRUE(recorder->seen.empty());
    EXPECT_EQ(store->events().size(), 1u);
}

TEST(StoreTest, EventsIsTheStoresOwnSetAndMembersMayChange)
{
    auto event = makeEvent("Edit me");
    auto store = storeWith({event});
    // Keeps the address to show that events() returns the same set object after an insertion, and
    // not a copy made per call.
    const ToDoEventSet* set = &store->events();
    store->addEvent(makeEvent("Another"));
    EXPECT_EQ(&store->events(), set);
    // Title and priority must play no part in how the set finds its members. If they did, editing
    // an event in place would leave it where the lookup below no longer finds it.
    event->setTitle("Edited");
    event->setPriority(9.0f);
    EXPECT_EQ(store->events().count(event), 1u);
}

TEST(StoreTest, OnlySetEventsAnnouncesEvents)
{
    auto store = std::make_shared<ToDoEventStore>();
    auto observer = std::make_shared<KeyRecorder>();
    // Both options are needed because the test casts the old value as well as the new one.
    store->addObserver(observer, "events", NSKeyValueObservingOptionNew | NSKeyValueObservingOptionOld, nullptr);

    auto first = makeEvent("First");
    store->setEvents(ToDoEventSet{first});
    ASSERT_EQ(observer->changes.size(), 1u);
    EXPECT_TRUE(std::any_cast<ToDoEventSet>(observer->changes[0].oldValue).empty());
    EXPECT_EQ(std::any_cast<ToDoEventSet>(observer->changes[0].newValue).count(first), 1u);

    store->setEvents(store->events());  // the very set it holds: nothing happens
    store->addEvent(makeEvent("Second"));
    store->removeEvent(first);
    // Still the one change from the first setEvents: addEvent and removeEvent alter the set
    // without announcing the key, so an observer of "events" has to listen to the notification
    // too. The size below is 1 + 1 - 1 = 1.
    EXPECT_EQ(observer->changes.size(), 1u);
    EXPECT_EQ(store->events().size(), 1u);
}

TEST(StoreTest, SetEventsKeepsItsOwnCopy)
{
    ToDoEventSet given{makeEvent("One")};
    auto store = std::make_shared<ToDoEventStore>();
    store->setEvents(given);
    // Altering the caller's set afterwards must not reach the store, which would otherwise change
    // without telling anyone.
    given.insert(makeEvent("Two"));
    EXPECT_EQ(store->events().size(), 1u);
}

TEST(StoreTest, DateOrderedEventsFollowsDatesThenPriorityAndIsForgottenOnChange)
{
    auto tuesday = makeEvent("Tuesday", kTuesday, 0.0f);
    auto mondayLow = makeEvent("Monday low", kMonday, 2.0f);
    auto mondayHigh = makeEvent("Monday high", kMonday, 1.0f);
    auto store = storeWith({tuesday, mondayLow, mondayHigh});
    // Dates decide first, then the lower priority number: on the same date 1.0 comes before 2.0,
    // and Tuesday's 0.0 does not bring it forward. This call also makes the store work out its
    // list, so the changes below test that a list already built is dropped.
    EXPECT_EQ(store->dateOrderedEvents(), (ToDoEventArray{mondayHigh, mondayLow, tuesday}));

    auto sunday = makeEvent("Sunday", kMonday.dateByAddingTimeInterval(-86400));
    std::size_t seenInsideNotification = 0;
    auto listener = std::make_shared<NSObject>();
    // Passing the store as the object limits this listener to its notifications. The lambda
    // captures locals by reference, which holds because the store changes only within this test.
    NSNotificationCenter::defaultCenter().addObserver(
        listener, [&](const NSNotification&) { seenInsideNotification = store->dateOrderedEvents().size(); },
        std::string(ToDoEventStoreDidChangeNotification), store);
    store->addEvent(sunday);
    // Three events plus the new one. A list dropped only after posting would still have given 3
    // inside the listener.
    EXPECT_EQ(seenInsideNotification, 4u);
    EXPECT_EQ(store->dateOrderedEvents().front(), sunday);
    store->removeEvent(tuesday);
    EXPECT_EQ(store->dateOrderedEvents(), (ToDoEventArray{sunday, mondayHigh, mondayLow}));
}

TEST(StoreTest, DateOrderedEventsCopesWithNaNAndUndatedEvents)
{
    ToDoEventArray events;
    for (int i = 0; i < 40; ++i) {
        // NaN compares false with every number, so a plain less-than on priorities would not be
        // the consistent ordering that sorting needs. Every third event gets NaN and every seventh
        // loses its date; numbers 0 and 21 get both.
        auto event = makeEvent("e" + std::to_string(i), kMonday, i % 3 == 0 ? std::nanf("") : float(i % 5));
        if (i % 7 == 0) event->setDueDate(std::nullopt);
        events.push_back(event);
    }
    auto store = storeWith(events);
    const auto& ordered = store->dateOrderedEvents();
    ASSERT_EQ(ordered.size(), events.size());
    EXPECT_FALSE(ordered.back()->dueDate());  // undated ones last
    EXPECT_TRUE(ordered.front()->dueDate());
}

TEST(StoreTest, ReadingFiles)
{
    TemporaryDirectory folder;
    // A missing file gives null, while a file holding an empty list gives a store without events,
    // so callers can tell the two apart.
    EXPECT_EQ(ToDoEventStore::eventStoreFromPlist(NSURL::fileURLWithPath(folder.file("missing.plist"))), nullptr);

    NSURL empty = NSURL::fileURLWithPath(folder.file("empty.plist"));
    ASSERT_TRUE(NSPropertyListSerialization::writeToURL({}, empty, true));
    auto store = ToDoEventStore::eventStoreFromPlist(empty);
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->events().empty());

    NSURL written = NSURL::fileURLWithPath(folder.file("written.plist"));
    // An empty store still writes a file, with an empty array in it.
    ASSERT_TRUE(store->writeToURL(written));
    auto array = NSPropertyListSerialization::arrayWithContentsOfURL(written);
    ASSERT_TRUE(array);
    EXPECT_TRUE(array->empty());
}

TEST(StoreTest, ReadingReportsWhatHadToBeGivenUp)
{
    TemporaryDirectory folder;
    NSURL url = NSURL::fileURLWithPath(folder.file("mixed.plist"));
    // Three elements, one of each kind: a title of the wrong type is replaced and its event kept,
    // a plain string is skipped, and the last reads normally. That gives two events, one replaced
    // value and one skipped element.
    ASSERT_TRUE(NSPropertyListSerialization::writeToURL(
        {NSPropertyListDictionary{{"title", 5}}, "not an event", NSPropertyListDictionary{{"title", "Fine"}}}, url, true));
    ToDoEventReadReport report;
    auto store = ToDoEventStore::eventStoreFromPlist(url, &report);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->events().size(), 2u);
    EXPECT_EQ(report.skippedElements, 1u);
    EXPECT_EQ(report.replacedValues, 1u);
}

TEST(StoreTest, WrittenEventsReadBackAsTheSameDataWithNewIDs)
{
    TemporaryDirectory folder;
    NSURL url = NSURL::fileURLWithPath(folder.file("SavedEvents.plist"));
    auto a = makeEvent("Book flights", kMonday, 0.5f);
    a->setCategory("Travel");
    auto b = makeEvent("Return library books", kTuesday, 2.0f);
    b->setCompleted(true);
    auto store = storeWith({a, b});
    ASSERT_TRUE(store->writeToURL(url));

    auto read = ToDoEventStore::eventStoreFromPlist(url);
    ASSERT_TRUE(read);
    std::set<std::string> descriptions;
    for (const auto& e : read->events()) {
        // Reading gives new IDs, so looking up a read event in the first store finds nothing. The
        // comparison therefore goes by the data, gathered in a std::set so that the order of the
        // events does not matter.
        EXPECT_EQ(store->events().count(e), 0u);  // new identities
        descriptions.insert(e->title() + "|" + e->category().value_or("-") + "|" + e->dueDate()->description() + "|" +
                            std::to_string(e->priority()) + "|" + std::to_string(e->isCompleted()));
    }
    // The second event was never given a category and reads back with an empty one; an absent
    // category would show as "-".
    EXPECT_EQ(descriptions, (std::set<std::string>{
                                "Book flights|Travel|2026-12-27 09:00:00 +0000|0.500000|0",
                                "Return library books||2026-12-28 09:00:00 +0000|2.000000|1",
                            }));
}

TEST(StoreTest, WritingIntoAMissingFolderFailsAndChangesNothing)
{
    TemporaryDirectory folder;
    auto store = storeWith({makeEvent("Unsaved")});
    std::string error;
    EXPECT_FALSE(store->writeToURL(NSURL::fileURLWithPath(folder.file("no/such/folder/SavedEvents.plist")), &error));
    EXPECT_NE(error.find("no/such/folder"), std::string::npos) << error;
    EXPECT_EQ(store->events().size(), 1u);
    // Checks the topmost missing folder, so a write that created even part of the path before
    // failing would be caught.
    EXPECT_FALSE(mirelda::test::fileExists(folder.file("no")));
}

TEST(StoreTest, SettingAFileAsideKeepsItInPlaceAndNeverReplacesAnother)
{
    TemporaryDirectory folder;
    mirelda::test::PinnedClock clock(NSDate::dateWithTimeIntervalSince1970(1797903900));  // 2026-12-22 01:45:00 UTC
    NSURL url = NSURL::fileURLWithPath(folder.file("SavedEvents.plist"));
    std::vector<std::string> kept;
    for (const char* contents : {"first", "second", "third"}) {
        // Each save puts a new file in the old one's place.
        std::filesystem::remove(url.path());
        mirelda::test::writeFile(url.path(), contents);
        auto path = ToDoEventStore::setAsideFileAtURL(url, "unreadable");
        ASSERT_TRUE(path);
        kept.push_back(*path);
        EXPECT_EQ(mirelda::test::readFile(url.path()), contents) << "the file stays at its name";
    }
    EXPECT_EQ(kept, (std::vector<std::string>{folder.file("SavedEvents.plist.unreadable-20261222-014500"),
                                              folder.file("SavedEvents.plist.unreadable-20261222-014500-2"),
                                              folder.file("SavedEvents.plist.unreadable-20261222-014500-3")}));
    EXPECT_EQ(mirelda::test::readFile(kept[0]), "first");
    EXPECT_EQ(mirelda::test::readFile(kept[2]), "third");

    std::filesystem::remove(url.path());
    std::string error;
    EXPECT_FALSE(ToDoEventStore::setAsideFileAtURL(url, "unreadable", &error));
    EXPECT_NE(error.find("SavedEvents.plist"), std::string::npos) << error;
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

TEST(StoreTest, SampleEventsReadInFull)
{
    ToDoEventReadReport report;
    auto store = ToDoEventStore::eventStoreFromPlist(
        NSURL::fileURLWithPath(mirelda::test::resourceDir() + "/SampleEvents.plist"), &report);
    ASSERT_TRUE(store);
    EXPECT_TRUE(report.isLossless());
    std::set<std::string> categories;
    std::size_t completed = 0, uncategorised = 0;
    for (const auto& e : store->events()) {
        // An empty category counts as none and stays out of the set, so the distinct names counted
        // below are real ones.
        if (e->category()->empty()) ++uncategorised;
        else categories.insert(*e->category());
        completed += e->isCompleted();
        EXPECT_FALSE(e->title().empty());
    }
    // Lower bounds let the sample grow without breaking the test. The last two checks together
    // require at least one completed and one open event.
    EXPECT_GE(store->events().size(), 10u);
    EXPECT_GE(categories.size(), 3u);
    EXPECT_GE(uncategorised, 1u);
    EXPECT_GE(completed, 1u);
    EXPECT_LT(completed, store->events().size());
}

TEST(StoreTest, RemovingAnElementOfTheStoresOwnListsIsSafe)
{
    auto first = makeEvent("First", kMonday);
    auto second = makeEvent("Second", kTuesday);
    auto store = storeWith({first, second});
    auto recorder = ChangeRecorder::listeningTo(store);
    // Gives up the test's own pointers, so that the store's containers keep the events alive and a
    // removal can really free them.
    first.reset();
    second.reset();

    // Both references point into storage that the removal itself frees.
    store->removeEvent(store->dateOrderedEvents().front());
    store->removeEvent(*store->events().begin());
    EXPECT_TRUE(store->events().empty());
    ASSERT_EQ(recorder->seen.size(), 2u);
    // The title is read after the removal, so the recorded list must hold its own pointer to the
    // event. Monday sorts first, which leaves "Second" for the other removal.
    EXPECT_EQ(eventsUnder(recorder->seen[0].userInfo, ToDoEventStoreChangeRemovalKey).front()->title(), "First");
    EXPECT_EQ(eventsUnder(recorder->seen[1].userInfo, ToDoEventStoreChangeRemovalKey).front()->title(), "Second");
}
