// The event record: construction, copying, identity, orderings, description and observation.

#include "TestSupport.h"
#include "ToDoEvent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <cstdio>

using mirelda::test::PinnedClock;

namespace {

const NSDate kMorning = NSDate::dateWithTimeIntervalSince1970(1798275600);  // 2026-12-26 09:00:00 UTC
// 18:00 UTC on the same day. It is built from kMorning, so it has to stay below it: constants in
// one file are initialised in the order they are written.
const NSDate kEvening = kMorning.dateByAddingTimeInterval(9 * 3600);

// The default due date is shared, so two events made without one tie on date and differ by
// priority alone.
std::shared_ptr<ToDoEvent> eventWithPriority(float priority, NSDate due = kMorning)
{
    auto event = ToDoEvent::initWithTitle("Water the plants", due);
    event->setPriority(priority);
    return event;
}

}  // namespace

TEST(EventTest, NewEventWithoutTitleOrDate)
{
    // The clock has to be pinned before the events are made, because a missing due date is filled
    // with the current time at construction.
    PinnedClock clock(kMorning);
    for (auto event : {ToDoEvent::initWithTitle(std::nullopt), ToDoEvent::initWithTitle(std::nullopt, std::nullopt)}) {
        EXPECT_EQ(event->title(), "");
        // A new category is an empty string, not a missing one. Only the missing one is described
        // as "(null)".
        EXPECT_EQ(event->category(), std::optional<std::string>(""));
        EXPECT_EQ(event->dueDate(), kMorning);
        EXPECT_FALSE(event->isCompleted());
        EXPECT_EQ(event->priority(), 0.1f);
        EXPECT_EQ(event->priorityOrdinal(), 0);
        // Eight decimals are printed. 0.1f is really 0.10000000149, so one more digit would show
        // the rounding of float.
        EXPECT_NE(event->description().find("priority=0.10000000"), std::string::npos);
    }
    EXPECT_EQ(ToDoEvent::initWithTitle("Call Mum", kEvening)->dueDate(), kEvening);
}

TEST(EventTest, CopyKeepsTheDataAndUIDButNotTheIdentity)
{
    auto original = ToDoEvent::initWithTitle("Pay rent", kEvening);
    original->setCategory("Home");
    original->setCompleted(true);
    original->setPriority(2.5f);

    auto twin = original->copy();
    EXPECT_EQ(twin->title(), "Pay rent");
    EXPECT_EQ(twin->category(), std::optional<std::string>("Home"));
    EXPECT_EQ(twin->dueDate(), kEvening);
    EXPECT_TRUE(twin->isCompleted());
    EXPECT_EQ(twin->priority(), 2.5f);
    EXPECT_NE(twin->uniqueID(), original->uniqueID());
    EXPECT_EQ(twin->uid(), original->uid());  // the editor's working copy is the same event
    EXPECT_FALSE(twin->isEqual(original.get()));
    EXPECT_FALSE(original->copyWithZone(nullptr)->isEqual(original.get()));
}

TEST(EventTest, AnyUIDAndICalendarTextIsKeptExactlyThroughCopiesAndTheFileElement)
{
    // A UUID's text in either case, one of mixed case, near-UUIDs and other calendars' UIDs:
    // each comes back as it was given, from the event, its copy, its values and its file element.
    const std::string kinds[] = {
        "0f8fad5b-d9cb-469f-a165-70867728950e",
        "0F8FAD5B-D9CB-469F-A165-70867728950E",
        "0f8fad5b-D9CB-469f-a165-70867728950e",
        "0f8fad5b-d9cb-469f-a165-70867728950",
        "0f8fad5b-d9cb-469f-a165-70867728950e0",
        "0f8fad5bxd9cb-469f-a165-70867728950e",
        "0f8fad5b-d9cb-469f-a165-70867728950g",
        "19970901T130000Z-123401@example.com",
        "",
    };
    for (const auto& uid : kinds) {
        SCOPED_TRACE(uid);
        auto event = ToDoEvent::initWithTitle("Pay rent", kEvening);
        event->setUid(uid);
        EXPECT_EQ(event->uid(), uid);
        EXPECT_EQ(event->copy()->uid(), uid);
        EXPECT_EQ(event->values().uid, uid);
        EXPECT_EQ(event->dictionaryRepresentation().at("uid"), NSPropertyListValue(uid));
        std::string written;
        NSPropertyListXML::Writer writer(written);
        event->writeDictionaryRepresentation(writer);
        writer.finish();
        std::string element = uid.empty() ? "<string/>" : "<string>" + uid + "</string>";
        EXPECT_NE(written.find("<key>uid</key>\n" + element), std::string::npos) << written;
        event->setICalendarProperties("DESCRIPTION:Bring the receipt\n");
        EXPECT_EQ(event->uid(), uid);
        EXPECT_EQ(event->copy()->iCalendarProperties(), "DESCRIPTION:Bring the receipt\n");
        event->setICalendarProperties("");
        EXPECT_EQ(event->iCalendarProperties(), "");
        EXPECT_EQ(event->dictionaryRepresentation().count("iCalendarProperties"), 0u);
        event->setUid("0f8fad5b-d9cb-469f-a165-70867728950e");
        event->setUid(uid);
        EXPECT_EQ(event->uid(), uid);
    }
}

TEST(EventTest, CopyOfAnUndatedEventIsDueAtTheInstantOfCopying)
{
    auto original = ToDoEvent::initWithTitle("Someday");
    // The date has to be cleared through the setter, since leaving it out of the initialiser would
    // give the current time.
    original->setDueDate(std::nullopt);
    original->setCategory(std::nullopt);
    // Pinned after the first event is made, so kEvening can only come from the copying. The
    // missing date gets replaced, while the missing category stays missing.
    PinnedClock clock(kEvening);
    auto twin = original->copy();
    EXPECT_EQ(twin->dueDate(), kEvening);
    EXPECT_EQ(twin->category(), std::nullopt);
}

TEST(EventTest, IdentityIsTheIDAloneAndSurvivesEdits)
{
    auto a = ToDoEvent::initWithTitle("Same", kMorning);
    auto b = ToDoEvent::initWithTitle("Same", kMorning);
    EXPECT_FALSE(a->isEqual(b.get()));
    EXPECT_TRUE(a->isEqual(a.get()));
    // Each new event has a UID of its own, a UUID in RFC 4122's lower-case text form.
    EXPECT_NE(a->uid(), b->uid());
    EXPECT_EQ(a->uid().size(), 36u);
    EXPECT_EQ(a->uid().find_first_not_of("0123456789abcdef-"), std::string::npos);
    EXPECT_EQ(a->uid()[14], '4');

    std::size_t hash = a->hash();
    a->setTitle("Changed");
    a->setCategory("Work");
    a->setDueDate(kEvening);
    a->setCompleted(true);
    a->setPriority(7.0f);
    EXPECT_TRUE(a->isEqual(a.get()));
    EXPECT_EQ(a->hash(), hash);

    b->setUniqueID(a->uniqueID());
    EXPECT_TRUE(a->isEqual(b.get()));
    EXPECT_EQ(a->hash(), b->hash());

    auto stranger = std::make_shared<NSObject>();
    EXPECT_FALSE(a->isEqual(nullptr));
    EXPECT_FALSE(a->isEqual(stranger.get()));
}

TEST(EventTest, ComparePriority)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float a, b;
        NSComparisonResult expected;
    };
    // NaN gives Ascending on either side and even against itself, so swapping the operands does
    // not swap the answer. Code that sorts has to deal with NaN before relying on this comparison.
    const Case cases[] = {
        {0.1f, 0.1f, NSOrderedSame},       {2.0f, 1.0f, NSOrderedDescending}, {1.0f, 2.0f, NSOrderedAscending},
        {nan, 1.0f, NSOrderedAscending},   {1.0f, nan, NSOrderedAscending},   {nan, nan, NSOrderedAscending},
        {-0.0f, 0.0f, NSOrderedSame},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eventWithPriority(c.a)->comparePriority(*eventWithPriority(c.b)), c.expected)
            << c.a << " vs " << c.b;
}

TEST(EventTest, CompareDatesThenPriority)
{
    // The earlier event has the higher priority, 9 against 0, so Ascending shows that the date is
    // looked at first. Priority decides only between the two evening events.
    auto early = eventWithPriority(9.0f, kMorning);
    auto late = eventWithPriority(0.0f, kEvening);
    auto lateHigh = eventWithPriority(3.0f, kEvening);
    EXPECT_EQ(early->compareDatesAndPriority(*late), NSOrderedAscending);
    EXPECT_EQ(late->compareDatesAndPriority(*early), NSOrderedDescending);
    EXPECT_EQ(late->compareDatesAndPriority(*lateHigh), NSOrderedAscending);
    EXPECT_EQ(lateHigh->compareDatesAndPriority(*late), NSOrderedDescending);
    EXPECT_EQ(late->compareDatesAndPriority(*late), NSOrderedSame);

    // Undated events sort after dated ones, and among themselves by priority.
    auto undated = eventWithPriority(0.0f);
    // Same priority as late, so the missing date alone decides the comparison between them.
    undated->setDueDate(std::nullopt);
    auto undatedHigh = eventWithPriority(5.0f);
    undatedHigh->setDueDate(std::nullopt);
    EXPECT_EQ(undated->compareDatesAndPriority(*late), NSOrderedDescending);
    EXPECT_EQ(late->compareDatesAndPriority(*undated), NSOrderedAscending);
    EXPECT_EQ(undated->compareDatesAndPriority(*undatedHigh), NSOrderedAscending);
}

TEST(EventTest, PriorityOrdinalTruncatesTowardZeroAndSaturates)
{
    const float inf = std::numeric_limits<float>::infinity();
    constexpr auto max = std::numeric_limits<std::int32_t>::max();
    constexpr auto min = std::numeric_limits<std::int32_t>::min();
    struct Case {
        float priority;
        std::int32_t expected;
    };
    // Truncation gives 0 for -0.5, where rounding down would give -1. Converting a float outside
    // the integer's range is undefined in C++, so NaN becomes 0 and large values stop at the
    // limits. 2147483520 is the largest float below 2^31 and must come through unchanged.
    const Case cases[] = {
        {0.1f, 0},          {2.7f, 2},           {1.9f, 1},         {-0.5f, 0},        {-1.5f, -1},
        {-2.5f, -2},        {0.0f, 0},           {std::nanf(""), 0}, {inf, max},       {-inf, min},
        {3e9f, max},        {-3e9f, min},        {2147483520.0f, 2147483520},          {-2147483648.0f, min},
    };
    for (const auto& c : cases) EXPECT_EQ(eventWithPriority(c.priority)->priorityOrdinal(), c.expected) << c.priority;
}

TEST(EventTest, DescriptionFormat)
{
    auto event = ToDoEvent::initWithTitle("Paint fence", kMorning);
    event->setCategory("Home");
    event->setCompleted(true);
    event->setPriority(2.5f);
    // The address changes from run to run and the look of %p is up to the C library, so the
    // expected start is built from the event itself.
    char base[64];
    std::snprintf(base, sizeof base, "<ToDoEvent: %p>", static_cast<const void*>(event.get()));
    EXPECT_EQ(event->description(),
              std::string(base) + " - completed=1, due=2026-12-26 09:00:00 +0000, priority=2.50000000, [Home -> Paint fence]");

    event->setCategory(std::nullopt);
    event->setDueDate(std::nullopt);
    event->setCompleted(false);
    EXPECT_NE(event->description().find("completed=0, due=(null), priority=2.50000000, [(null) -> Paint fence]"),
              std::string::npos)
        << event->description();
}

namespace {

class Recorder : public NSKeyValueObserver {
public:
    // Holds copies in order of arrival, so the test can inspect them after the setters have
    // returned.
    std::vector<std::pair<std::string, NSKeyValueChange>> changes;
    void observeValueForKeyPath(const std::string& keyPath, NSObject&, const NSKeyValueChange& change, void*) override
    {
        changes.emplace_back(keyPath, change);
    }
};

}  // namespace

TEST(EventTest, EverySetterAnnouncesItsPropertyWithOldAndNewValues)
{
    auto event = ToDoEvent::initWithTitle("Old", kMorning);
    auto recorder = std::make_shared<Recorder>();
    for (const char* key : {"title", "category", "dueDate", "completed", "priority", "uniqueID", "uid"})
        event->addObserver(recorder, key, NSKeyValueObservingOptionNew | NSKeyValueObservingOptionOld, nullptr);

    event->setTitle("New");
    event->setCategory(std::nullopt);
    event->setDueDate(kEvening);
    event->setCompleted(false);  // unchanged, still announced
    event->setPriority(4.0f);
    event->setUniqueID(42);
    std::string oldUID = event->uid();
    event->setUid("19970901T130000Z-123401@example.com");

    ASSERT_EQ(recorder->changes.size(), 7u);
    auto& c = recorder->changes;
    EXPECT_EQ(c[0].first, "title");
    EXPECT_EQ(std::any_cast<std::string>(c[0].second.oldValue), "Old");
    EXPECT_EQ(std::any_cast<std::string>(c[0].second.newValue), "New");
    EXPECT_EQ(std::any_cast<std::optional<std::string>>(c[1].second.oldValue), std::optional<std::string>(""));
    EXPECT_EQ(std::any_cast<std::optional<std::string>>(c[1].second.newValue), std::nullopt);
    EXPECT_EQ(std::any_cast<std::optional<NSDate>>(c[2].second.oldValue), kMorning);
    EXPECT_EQ(std::any_cast<std::optional<NSDate>>(c[2].second.newValue), kEvening);
    EXPECT_EQ(c[3].first, "completed");
    EXPECT_FALSE(std::any_cast<bool>(c[3].second.newValue));
    EXPECT_EQ(std::any_cast<float>(c[4].second.oldValue), 0.1f);
    EXPECT_EQ(std::any_cast<float>(c[4].second.newValue), 4.0f);
    EXPECT_EQ(std::any_cast<std::uint64_t>(c[5].second.newValue), 42u);
    EXPECT_EQ(c[6].first, "uid");
    EXPECT_EQ(std::any_cast<std::string>(c[6].second.oldValue), oldUID);
    EXPECT_EQ(std::any_cast<std::string>(c[6].second.newValue), "19970901T130000Z-123401@example.com");
}

TEST(EventPriorityLevels, EveryPriorityBelongsToTheNearestLevel)
{
    using Level = ToDoEvent::PriorityLevel;
    const struct {
        float priority;
        Level level;
    } cases[] = {{0.1f, Level::High},   {-3.0f, Level::High},  {1.0f, Level::High},     {1.49f, Level::High},
                 {1.5f, Level::Normal}, {2.0f, Level::Normal}, {2.49f, Level::Normal},  {2.5f, Level::Low},
                 {3.0f, Level::Low},    {1e30f, Level::Low},   {std::nanf(""), Level::Normal}};
    for (const auto& c : cases) EXPECT_EQ(ToDoEvent::priorityLevelForPriority(c.priority), c.level) << c.priority;
    for (Level level : {Level::High, Level::Normal, Level::Low})
        EXPECT_EQ(ToDoEvent::priorityLevelForPriority(ToDoEvent::priorityForLevel(level)), level);
    EXPECT_EQ(ToDoEvent::nameOfPriorityLevel(Level::Normal), "Normal");
}
