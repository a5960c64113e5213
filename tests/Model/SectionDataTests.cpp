// The sectioned event list: which events are shown, in what order, cut into which sections,
// when it tells observers, and what it keeps between queries.

#include "../Foundation/CalendarTestSupport.h"
#include "NSNotificationCenter.h"
#include "NSStringCompare.h"
#include "ToDoEventSectionData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <utility>

using namespace mirelda::test;

namespace {

// Used both to build the due dates and as the local zone of the tests. The two must agree, or
// events would fall on other days than their names say.
const char* const kZone = "America/New_York";

// A plain aggregate, so that the tables below can list events in braces. With day 0 the hour and
// minute are ignored.
struct EventRow {
    const char* name;
    // Wall-clock time in New York: day of March 2021, hour and minute; day 0 means no due date.
    int day, hour, minute;
    float priority;
    bool completed;
};

std::shared_ptr<ToDoEvent> makeEvent(const EventRow& row)
{
    std::optional<NSDate> due;
    if (row.day != 0) due = wallClock(kZone, 2021, 3, row.day, row.hour, row.minute);
    auto event = ToDoEvent::initWithTitle(row.name, due);
    // The initialiser replaces a missing date with the current time, so an undated event has to be
    // cleared afterwards.
    if (!due) event->setDueDate(std::nullopt);
    event->setPriority(row.priority);
    event->setCompleted(row.completed);
    return event;
}

// Keeps the order of the rows, which lets a test hand over a deliberately unsorted list.
ToDoEventArray makeEvents(const std::vector<EventRow>& rows)
{
    ToDoEventArray events;
    for (const auto& s : rows) events.push_back(makeEvent(s));
    return events;
}

using Sections = std::vector<std::vector<std::string>>;

// The titles, section by section, read through the table's questions.
Sections sectionsOf(const ToDoEventSectionData& data)
{
    Sections sections;
    // Comparing the nested result checks the order and the cuts at once. Rows are bounded by the
    // count of their section, because a larger row can reach into the next section or return null,
    // which would be dereferenced here.
    for (std::size_t s = 0; s < data.countOfSections(); ++s) {
        sections.emplace_back();
        for (std::size_t row = 0; row < data.countOfEventsInSection(s); ++row)
            sections.back().push_back(data.eventAtIndexPath(NSIndexPath(s, row))->title());
    }
    return sections;
}

// The ranges cover the ordered list from start to end, in order, with no empty section, and
// the rows the table reads are the ordered list's.
void expectRangesTileTheOrderedList(const ToDoEventSectionData& data, const std::string& what)
{
    const auto& ordered = data.orderedFilteredEvents();
    // The location the next range must have. Sections of 3, 4 and 1 rows have to start at 0, 3 and
    // 7, and the sum ends at 8, the size of the list. With an empty list there are no ranges and
    // it stays 0.
    std::uint32_t next = 0;
    for (std::size_t s = 0; s < data.sectionRanges().size(); ++s) {
        const auto& range = data.sectionRanges()[s];
        EXPECT_EQ(range.location, next) << what << ", section " << s;
        EXPECT_GE(range.length, 1u) << what << ", section " << s;
        // Compares pointers, not titles, so two events with equal contents cannot stand in for
        // each other.
        for (std::uint32_t row = 0; row < range.length; ++row)
            EXPECT_EQ(data.eventAtIndexPath(NSIndexPath(s, row)), ordered[range.location + row]) << what;
        next += range.length;
    }
    EXPECT_EQ(next, ordered.size()) << what;
}

class SectionData : public testing::Test {
protected:
    // Day sections depend on the local time zone, so it is fixed for each test instead of being
    // taken from the machine. A test may set another zone on top of it.
    ScopedEnvironment tz_{"TZ", kZone};
};

struct SectioningCase {
    const char* what;
    std::vector<EventRow> events;  // in the caller's (unordered) order
    // An integer and not an enumerator, so that a case can pass a value that names no order.
    std::int32_t order;
    bool group;
    bool hide;
    Sections expected;
};

}  // namespace

TEST_F(SectionData, filtersOrdersAndCutsEventsIntoSections)
{
    // Tue 20:00 and 23:30 in New York are already Wednesday in UTC, so cutting by UTC days would
    // move them into the wrong section. The two events at Wed 12:00 are listed with the higher
    // priority first and have to be swapped.
    const std::vector<EventRow> threeDays = {
        {"wed-9", 3, 9, 0, 0.1f, false},     {"tue-23:30", 2, 23, 30, 0.1f, false}, {"thu-8", 4, 8, 0, 0.1f, false},
        {"tue-8", 2, 8, 0, 0.1f, false},     {"wed-0:30", 3, 0, 30, 0.1f, false},   {"tue-20", 2, 20, 0, 0.1f, false},
        {"wed-12-p2", 3, 12, 0, 2.0f, false}, {"wed-12-p1", 3, 12, 0, 1.0f, false},
    };
    // Mixes completed and open events over two days. Hiding the completed ones leaves Wednesday
    // with no events, and its section has to disappear with them.
    const std::vector<EventRow> mixed = {
        {"done-early", 2, 7, 0, 0.5f, true}, {"open-late", 2, 18, 0, 1.5f, false}, {"open-mid", 2, 12, 0, 0.1f, false},
        {"done-late", 3, 9, 0, -0.5f, true},
    };
    const std::vector<EventRow> priorities = {
        {"p1.2", 2, 9, 0, 1.2f, false}, {"p0.5", 2, 10, 0, 0.5f, false}, {"p0.1", 2, 11, 0, 0.1f, false},
    };
    // The ordinals are 1, 0, 0 and -1. The section of ordinal 0 therefore spans everything between
    // -1 and 1, and -0.5 shares it with 0.1.
    const std::vector<EventRow> withNegative = {
        {"p1.2", 2, 9, 0, 1.2f, false}, {"p0.1", 2, 11, 0, 0.1f, false}, {"p-0.5", 2, 12, 0, -0.5f, false},
        {"p-1.5", 2, 13, 0, -1.5f, false},
    };
    const std::vector<EventRow> undated = {
        {"undated-b", 0, 0, 0, 2.0f, false}, {"tue", 2, 9, 0, 0.1f, false}, {"undated-a", 0, 0, 0, 1.0f, false},
    };
    // Clocks in New York go from 2:00 to 3:00 on 14 March 2021. Counting 24 hours from Sunday's
    // midnight would reach Monday 1:00 and wrongly take in mon-0:10.
    const std::vector<EventRow> springForward = {
        {"sun-23:30", 14, 23, 30, 0.1f, false}, {"mon-0:10", 15, 0, 10, 0.1f, false}, {"sun-0:30", 14, 0, 30, 0.1f, false},
        {"sun-3:00", 14, 3, 0, 0.1f, false},
    };
    const std::vector<EventRow> allDone = {{"a", 2, 9, 0, 0.1f, true}, {"b", 3, 9, 0, 0.1f, true}};

    // Expected lists are written in display order, one inner list per section. With nothing to
    // show there are no sections at all, not one empty section.
    const SectioningCase cases[] = {
        {"nothing to show, by date", {}, ToDoEventOrderByDate, true, false, {}},
        {"nothing to show, by priority", {}, ToDoEventOrderByPriority, true, true, {}},
        {"every event completed and hidden", allDone, ToDoEventOrderByDate, true, true, {}},
        {"by date without grouping: one section in time order", threeDays, ToDoEventOrderByDate, false, false,
         {{"tue-8", "tue-20", "tue-23:30", "wed-0:30", "wed-9", "wed-12-p1", "wed-12-p2", "thu-8"}}},
        {"by date, one section per local day; equal instants by priority", threeDays, ToDoEventOrderByDate, true, false,
         {{"tue-8", "tue-20", "tue-23:30"}, {"wed-0:30", "wed-9", "wed-12-p1", "wed-12-p2"}, {"thu-8"}}},
        {"completed events listed at their place", mixed, ToDoEventOrderByDate, true, false,
         {{"done-early", "open-mid", "open-late"}, {"done-late"}}},
        {"completed events hidden", mixed, ToDoEventOrderByDate, true, true, {{"open-mid", "open-late"}}},
        {"by priority without grouping", priorities, ToDoEventOrderByPriority, false, false, {{"p0.1", "p0.5", "p1.2"}}},
        {"by priority, one section per ordinal", priorities, ToDoEventOrderByPriority, true, false,
         {{"p0.1", "p0.5"}, {"p1.2"}}},
        {"negative priorities truncate toward zero", withNegative, ToDoEventOrderByPriority, true, false,
         {{"p-1.5"}, {"p-0.5", "p0.1"}, {"p1.2"}}},
        {"by priority, completed hidden", mixed, ToDoEventOrderByPriority, true, true, {{"open-mid"}, {"open-late"}}},
        {"an order without a name sorts by date and keeps one section", threeDays, 7, true, false,
         {{"tue-8", "tue-20", "tue-23:30", "wed-0:30", "wed-9", "wed-12-p1", "wed-12-p2", "thu-8"}}},
        {"events without due date come last, in a section of their own", undated, ToDoEventOrderByDate, true, false,
         {{"tue"}, {"undated-a", "undated-b"}}},
        {"a 23-hour day is one section", springForward, ToDoEventOrderByDate, true, false,
         {{"sun-0:30", "sun-3:00", "sun-23:30"}, {"mon-0:10"}}},
    };
    for (const auto& c : cases) {
        // Each case starts from a new object, so no setting carries over. The three setters may
        // come in any order, since the results are worked out when they are first asked for.
        auto data = ToDoEventSectionData::initWithSourceEvents(makeEvents(c.events));
        data->setOrder(c.order);
        data->setGroupIntoSections(c.group);
        data->setHideCompletedEvents(c.hide);
        EXPECT_EQ(sectionsOf(*data), c.expected) << c.what;
        expectRangesTileTheOrderedList(*data, c.what);
    }
}

TEST_F(SectionData, theFirstRowOfASectionFollowsTheLastRowOfThePreviousOne)
{
    // Priorities 0.1 and 0.5 share ordinal 0 and 1.2 has ordinal 1, which gives the sections {a,
    // b} and {c}.
    auto data = ToDoEventSectionData::initWithSourceEvents(
        makeEvents({{"a", 2, 9, 0, 0.1f, false}, {"b", 2, 10, 0, 0.5f, false}, {"c", 2, 11, 0, 1.2f, false}}));
    data->setOrder(ToDoEventOrderByPriority);
    data->setGroupIntoSections(true);
    ASSERT_EQ(data->countOfSections(), 2u);
    // The start of the section plus the row: section 1 starts at 2, so row 0 is index 2.
    EXPECT_EQ(data->indexInFilteredEventsForSectionPath(NSIndexPath(1, 0)), 2u);
    EXPECT_EQ(data->eventAtIndexPath(NSIndexPath(1, 0))->title(), "c");
    EXPECT_EQ(data->eventAtIndexPath(NSIndexPath(0, 1))->title(), "b");
    // Past the counts: defined answers instead of reads outside the lists.
    EXPECT_EQ(data->countOfEventsInSection(2), 0u);
    EXPECT_EQ(data->eventAtIndexPath(NSIndexPath(2, 0)), nullptr);
    // Section 1 starts at 2, so row 1 gives index 3, the end of the three-event list, and the
    // answer is null. Section 0, row 2 gives index 2, which exists, and so returns the first event
    // of the next section. Callers have to bound rows by countOfEventsInSection.
    EXPECT_EQ(data->eventAtIndexPath(NSIndexPath(1, 1)), nullptr);
    EXPECT_EQ(data->eventAtIndexPath(NSIndexPath(0, 2))->title(), "c");  // rows are not checked per section
}

TEST_F(SectionData, daySectionsFollowTheZoneOfTheMomentTheyAreComputed)
{
    // 18:30 and 19:30 in New York lie either side of midnight UTC.
    auto events = makeEvents({{"evening", 2, 18, 30, 0.1f, false}, {"night", 2, 19, 30, 0.1f, false}});
    auto inNewYork = ToDoEventSectionData::initWithSourceEvents(events);
    inNewYork->setGroupIntoSections(true);
    // This call also computes the sections, so it has to come before the zone is changed. In UTC
    // the two events are at 23:30 and at 0:30 the next day.
    EXPECT_EQ(inNewYork->countOfSections(), 1u);
    ScopedEnvironment utc("TZ", "UTC");
    // A second object is needed because the first keeps the sections it has computed.
    auto inUTC = ToDoEventSectionData::initWithSourceEvents(events);
    inUTC->setGroupIntoSections(true);
    EXPECT_EQ(inUTC->countOfSections(), 2u);
    // The direct test is not kept like the sections are. It answers for the zone in force now, so
    // it can disagree with the sections the same object still shows.
    EXPECT_TRUE(inNewYork->shouldGroupEventByDate(*events[0], *events[0]));
    EXPECT_FALSE(inNewYork->shouldGroupEventByDate(*events[0], *events[1]));  // asked now, in UTC
}

TEST_F(SectionData, theTestsAndTheComparisonFollowTheSettings)
{
    auto events = makeEvents({{"a", 2, 9, 0, 0.1f, false}, {"b", 3, 9, 0, 0.9f, true}});
    auto data = ToDoEventSectionData::initWithSourceEvents(events);
    EXPECT_EQ(data->eventComparator(), &ToDoEvent::compareDatesAndPriority);
    // A null on either side counts as belonging together, and line for line the same holds further
    // down once grouping is on.
    EXPECT_TRUE(data->shouldGroupEvent(events[0].get(), nullptr));
    EXPECT_TRUE(data->shouldGroupEvent(events[0].get(), events[1].get()));  // no grouping: all together
    data->setGroupIntoSections(true);
    // The events are due on 2 and 3 March, so grouping by date separates them.
    EXPECT_FALSE(data->shouldGroupEvent(events[0].get(), events[1].get()));
    EXPECT_TRUE(data->shouldGroupEvent(nullptr, events[1].get()));
    data->setOrder(ToDoEventOrderByPriority);
    EXPECT_EQ(data->eventComparator(), &ToDoEvent::comparePriority);
    // 0.1 and 0.9 both truncate to 0, so the events belong together although their days differ.
    EXPECT_TRUE(data->shouldGroupEvent(events[0].get(), events[1].get()));  // both ordinal 0
    EXPECT_TRUE(data->shouldGroupEventByPriority(*events[0], *events[1]));
    // An unknown order is stored and returned as given, not corrected. Only the comparison falls
    // back to the date.
    data->setOrder(-3);
    EXPECT_EQ(data->order(), -3);
    EXPECT_EQ(data->eventComparator(), &ToDoEvent::compareDatesAndPriority);
    // Visibility needs both facts: an event is left out when it is completed and the setting hides
    // completed events.
    EXPECT_TRUE(data->isEventVisible(*events[1]));
    data->setHideCompletedEvents(true);
    EXPECT_FALSE(data->isEventVisible(*events[1]));
    EXPECT_TRUE(data->isEventVisible(*events[0]));
}

TEST_F(SectionData, startsWithItsDefaultsAndKeepsItsOwnCopyOfTheSourceList)
{
    auto events = makeEvents({{"a", 2, 9, 0, 0.1f, false}});
    events.push_back(nullptr);  // no event: left out
    auto data = ToDoEventSectionData::initWithSourceEvents(events);
    EXPECT_EQ(data->order(), ToDoEventOrderByDate);
    EXPECT_FALSE(data->groupIntoSections());
    EXPECT_FALSE(data->hideCompletedEvents());
    // Added to the caller's list after the object was made but before its first query, so a list
    // that was merely referred to would show it.
    events.push_back(makeEvent({"added later", 2, 10, 0, 0.1f, false}));
    EXPECT_EQ(sectionsOf(*data), Sections({{"a"}}));
    // Only the list is copied. The events are the caller's own objects, so edits made through the
    // caller's pointers reach them.
    EXPECT_EQ(data->orderedFilteredEvents()[0], events[0]);  // shared, not copied

    // A list handed over rather than copied loses its null entries the same way.
    auto handedOver = ToDoEventSectionData::initWithSourceEvents(ToDoEventArray{nullptr, events[0], nullptr});
    EXPECT_EQ(sectionsOf(*handedOver), Sections({{"a"}}));
}

namespace {

// Whether a comes before b, or ties with it, in the order of the list: due date (undated last),
// then priority, NaN before every number.
bool priorityNotAfter(float a, float b)
{
    // NaN comes before everything, itself included, so (NaN, 1) holds and (1, NaN) does not.
    // Unlike comparePriority this is a consistent order, and equal values hold in both directions.
    return std::isnan(a) || (!std::isnan(b) && a <= b);
}

bool dateAndPriorityNotAfter(const ToDoEvent& a, const ToDoEvent& b)
{
    auto da = a.dueDate(), db = b.dueDate();
    // A date that is not a number counts as undated, because no comparison with it could place it.
    bool undatedA = !da || std::isnan(da->timeIntervalSinceReferenceDate());
    bool undatedB = !db || std::isnan(db->timeIntervalSinceReferenceDate());
    // When just one of the two is undated, the answer is true if that one is b.
    if (undatedA != undatedB) return undatedB;
    // Both dates are present here if a is dated, so reading them is allowed. Equal dates, and
    // pairs without dates, go on to the priority.
    if (!undatedA && *da != *db) return *da < *db;
    return priorityNotAfter(a.priority(), b.priority());
}

}  // namespace

TEST_F(SectionData, NaNPrioritiesAndDueDatesStillGiveAnOrderedListOfEveryEvent)
{
    // comparePriority calls NaN smaller on either side, which is no ordering a sort may assume;
    // the list puts NaN priorities first, and due dates that are no number with the undated.
    struct Distribution {
        const char* what;
        // Changes an event in place, given its index in the list, after it has been made with an
        // ordinary date and priority.
        std::function<void(ToDoEvent&, int)> shape;
    } distributions[] = {
        {"NaN priorities and dates", [](ToDoEvent& e, int i) {
             // Every third event gets a NaN priority and every fiftieth a NaN date, so ordinary
             // and odd values are mixed throughout the list.
             if (i % 3 == 0) e.setPriority(std::numeric_limits<float>::quiet_NaN());
             if (i % 50 == 1) e.setDueDate(NSDate(std::numeric_limits<double>::quiet_NaN()));
         }},
        {"signed zeros and infinite priorities", [](ToDoEvent& e, int i) {
             // The two zeros compare equal and must not be treated as different priorities. The
             // infinities also go through the ordinal when the sections are cut.
             const float values[] = {0.0f, -0.0f, HUGE_VALF, -HUGE_VALF, 1.0f};
             e.setPriority(values[i % 5]);
         }},
        {"one date far away", [](ToDoEvent& e, int i) {
             // A single date far outside any calendar, while the other events stay in March. They
             // still have to be sorted among themselves and cut into days.
             if (i == 7) e.setDueDate(NSDate(1e300));
         }},
        {"every event at one instant", [](ToDoEvent& e, int) { e.setDueDate(NSDate(0)); }},
        {"no due dates", [](ToDoEvent& e, int) { e.setDueDate(std::nullopt); }},
    };
    for (const auto& d : distributions) {
        ToDoEventArray events;
        for (int i = 0; i < 600; ++i) {
            // Days run from 2 to 21 and priorities from 0 to 5 in halves. Day 14 comes up only for
            // multiples of 4, so its hour is one too and the skipped hour from 2:00 to 3:00 is not
            // hit.
            auto e = makeEvent({"e", 2 + i % 20, i % 24, 0, static_cast<float>((i * 37) % 11) / 2.0f, false});
            d.shape(*e, i);
            events.push_back(e);
        }
        for (std::int32_t order : {ToDoEventOrderByPriority, ToDoEventOrderByDate}) {
            auto data = ToDoEventSectionData::initWithSourceEvents(events);
            data->setOrder(order);
            data->setGroupIntoSections(true);
            const auto& ordered = data->orderedFilteredEvents();
            // Sorting with an inconsistent comparison can lose or repeat entries. Counting
            // distinct pointers shows that each event is still there.
            std::set<ToDoEvent*> seen;
            for (const auto& e : ordered) seen.insert(e.get());
            EXPECT_EQ(seen.size(), events.size()) << d.what;
            for (std::size_t i = 1; i < ordered.size(); ++i) {
                // Checking neighbours is enough, because both helper relations are transitive and
                // so carry over to pairs further apart.
                bool inOrder = order == ToDoEventOrderByPriority
                                   ? priorityNotAfter(ordered[i - 1]->priority(), ordered[i]->priority())
                                   : dateAndPriorityNotAfter(*ordered[i - 1], *ordered[i]);
                // Stops at the first wrong pair, since one misplaced event could otherwise report
                // many.
                ASSERT_TRUE(inOrder) << d.what << ", order " << order << ", position " << i;
            }
            expectRangesTileTheOrderedList(*data, d.what);
        }
    }
}

TEST_F(SectionData, theOrderIsTheOneTheEventsOwnComparisonsGive)
{
    // Many ties of instant and of priority, and events without due date: no adjacent pair of
    // the ordered list may be one the comparison would swap.
    ToDoEventArray events;
    for (int i = 0; i < 400; ++i) {
        // Every seventh event is undated, the others share five days and three hours, and
        // priorities take nine values from -1 to 1. None is NaN, so the events' own comparison can
        // be used as the measure.
        auto e = makeEvent({"e", i % 7 == 0 ? 0 : 2 + i % 5, (i * 7) % 3, 0, static_cast<float>((i * 13) % 9) / 4.0f - 1.0f,
                            i % 4 == 0});
        events.push_back(e);
    }
    for (std::int32_t order : {ToDoEventOrderByDate, ToDoEventOrderByPriority}) {
        for (bool hide : {false, true}) {
            auto data = ToDoEventSectionData::initWithSourceEvents(events);
            data->setOrder(order);
            data->setHideCompletedEvents(hide);
            auto compare = data->eventComparator();
            const auto& ordered = data->orderedFilteredEvents();
            // Every fourth event is completed, 100 out of 400, which leaves 300 when they are
            // hidden.
            EXPECT_EQ(ordered.size(), hide ? 300u : 400u);
            // Asks the later event about the earlier one. Ascending would mean that they stand the
            // wrong way round, while Same is allowed because this comparison does not settle ties.
            for (std::size_t i = 1; i < ordered.size(); ++i)
                ASSERT_NE(((*ordered[i]).*compare)(*ordered[i - 1]), NSOrderedAscending)
                    << "order " << order << ", position " << i;
        }
    }
}

namespace {

// Counts ToDoEventSectionDataDidChange from one sender (or any) and checks what it carries.
struct ChangeCounter {
    // Serves only as the identity of the registration. The destructor removes it by this same
    // pointer.
    std::shared_ptr<NSObject> observer = std::make_shared<NSObject>();
    int posts = 0;
    std::vector<std::size_t> sectionsSeen;

    // With a null sender the counter hears every sender, and then only the name, the empty
    // userInfo and the number of posts are checked.
    ChangeCounter(const std::shared_ptr<ToDoEventSectionData>& sender)
    {
        ToDoEventSectionData* expected = sender.get();
        // The callback captures this, so the counter must stay where it is until its destructor
        // has removed the registration. It is created in place and not moved.
        NSNotificationCenter::defaultCenter().addObserver(
            observer,
            [this, expected](const NSNotification& n) {
                ++posts;
                EXPECT_EQ(n.name, "ToDoEventSectionDataDidChange");
                EXPECT_FALSE(n.userInfo.has_value());
                // Querying from inside the callback shows that the old results are already dropped
                // when the notification goes out. If it came too early, the recorded count would
                // be the old one.
                if (expected) {
                    EXPECT_EQ(n.object.get(), expected);
                    // The observer sees the new setting and freshly computed results.
                    sectionsSeen.push_back(static_cast<ToDoEventSectionData&>(*n.object).countOfSections());
                }
            },
            ToDoEventSectionDataDidChange, sender);
    }
    ~ChangeCounter() { NSNotificationCenter::defaultCenter().removeObserver(observer.get()); }
};

}  // namespace

TEST_F(SectionData, aSettingThatChangesValuePostsOneNotificationAndOneThatDoesNotPostsNone)
{
    auto data = ToDoEventSectionData::initWithSourceEvents(
        makeEvents({{"a", 2, 9, 0, 0.1f, false}, {"b", 3, 9, 0, 1.5f, true}}));
    ChangeCounter counter(data);
    // All three repeat the values a new object starts with, so nothing changes.
    data->setOrder(ToDoEventOrderByDate);
    data->setGroupIntoSections(false);
    data->setHideCompletedEvents(false);
    EXPECT_EQ(counter.posts, 0);
    data->setGroupIntoSections(true);
    EXPECT_EQ(counter.posts, 1);
    data->setOrder(ToDoEventOrderByPriority);
    data->setHideCompletedEvents(true);
    EXPECT_EQ(counter.posts, 3);
    // By date the two days give 2 sections. By priority the ordinals 0 and 1 give 2 again. Hiding
    // the completed b leaves 1.
    EXPECT_EQ(counter.sectionsSeen, (std::vector<std::size_t>{2, 2, 1}));
    EXPECT_EQ(ToDoEventSectionDataDidChange, "ToDoEventSectionDataDidChange");
}

TEST_F(SectionData, destructionPostsNothing)
{
    // Made outside the inner block, so that it is still listening when the data is destroyed.
    ChangeCounter anySender(nullptr);
    {
        auto data = ToDoEventSectionData::initWithSourceEvents(makeEvents({{"a", 2, 9, 0, 0.1f, false}}));
        // Makes the object compute its results first, so that there is something to drop on
        // destruction.
        data->countOfSections();
    }
    EXPECT_EQ(anySender.posts, 0);
}

TEST_F(SectionData, resultsAreKeptUntilASettingChangesValue)
{
    auto events = makeEvents({{"a", 2, 9, 0, 0.1f, false}, {"b", 2, 10, 0, 0.2f, false}});
    auto data = ToDoEventSectionData::initWithSourceEvents(events);
    // Both priorities have ordinal 0, so there is one section with a before b.
    data->setOrder(ToDoEventOrderByPriority);
    data->setGroupIntoSections(true);
    EXPECT_EQ(sectionsOf(*data), Sections({{"a", "b"}}));

    // Editing the events afterwards changes nothing shown, and neither do settings that keep
    // their value: the kept results are used.
    events[0]->setPriority(3.0f);
    // The priority of a is now 3.0, which would move it behind b and into another section. The
    // setters see no change of value and keep the results.
    data->setOrder(ToDoEventOrderByPriority);
    data->setGroupIntoSections(true);
    EXPECT_EQ(sectionsOf(*data), Sections({{"a", "b"}}));

    // A real change computes both results afresh.
    data->setGroupIntoSections(false);
    // Turning grouping off discards the order as well as the sections, so the edited priority now
    // counts: 0.2 before 3.0. Grouping again then cuts between ordinals 0 and 3.
    EXPECT_EQ(sectionsOf(*data), Sections({{"b", "a"}}));
    data->setGroupIntoSections(true);
    EXPECT_EQ(sectionsOf(*data), Sections({{"b"}, {"a"}}));

    // The object does not notice edits to its events, so this is how a caller makes them show
    // without changing a setting. The edit on the next line still counts, because nothing is
    // computed before the query after it.
    data->releaseCalculatedDataPostingChangeNotification(false);  // drops them without a word
    events[0]->setPriority(0.0f);
    EXPECT_EQ(sectionsOf(*data), Sections({{"a", "b"}}));
}

TEST_F(SectionData, TiesGoByDueDateThenTitleThenIdentifierWhateverTheSourceOrder)
{
    // LC_ALL overrides LC_COLLATE, so it has to be unset for the collation chosen here to apply.
    // Both stay in force while the lists are sorted.
    ScopedEnvironment all("LC_ALL", std::nullopt), collate("LC_COLLATE", "en_US.UTF-8");
    // Equal priorities by due date (undated last), then title as the language sorts it (by
    // bytes "Zebra" would come before "Élan", and "apple" after "Banana"), then identifier.
    auto events = makeEvents({{"Zebra", 2, 9, 0, 1, false},
                              {"Élan", 2, 9, 0, 1, false},
                              {"apple", 2, 9, 0, 1, false},
                              {"Banana", 2, 9, 0, 1, false},
                              {"Same", 2, 9, 0, 1, false},
                              {"Same", 2, 9, 0, 1, false},
                              {"later", 3, 9, 0, 1, false},
                              {"undated", 0, 0, 0, 1, false},
                              {"first", 4, 9, 0, 0.5f, false}});
    // The identifiers run against the source order: the first "Same" gets 2 and the second 1. A
    // sort that merely kept the order of ties would put them the wrong way round.
    events[4]->setUniqueID(2);
    events[5]->setUniqueID(1);
    // "first" leads through its priority of 0.5 although its day is the latest. By date it comes
    // after "later", just ahead of the undated event.
    const std::vector<std::string> byPriority = {"first", "apple", "Banana", "Élan", "Same", "Same", "Zebra",
                                                 "later", "undated"};
    const std::vector<std::string> byDate = {"apple", "Banana", "Élan", "Same", "Same", "Zebra", "later", "first",
                                             "undated"};
    // Every rotation and the reverse of the source list: one order.
    for (std::size_t rotation = 0; rotation <= events.size(); ++rotation) {
        // A fresh copy, so each round rotates the same starting list. Rotation 0 is that list
        // itself, and the extra last round is the reverse.
        ToDoEventArray source = events;
        if (rotation == events.size())
            std::reverse(source.begin(), source.end());
        else
            std::rotate(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(rotation), source.end());
        auto data = ToDoEventSectionData::initWithSourceEvents(source);
        // One object serves both orders, so the second round also shows that changing the order
        // replaces the list of the first.
        for (auto [order, expected] : {std::pair{ToDoEventOrderByPriority, &byPriority}, std::pair{ToDoEventOrderByDate, &byDate}}) {
            data->setOrder(order);
            std::vector<std::string> titles;
            for (const auto& event : data->orderedFilteredEvents()) titles.push_back(event->title());
            EXPECT_EQ(titles, *expected) << "order " << order << ", rotation " << rotation;
            // The titles alone cannot tell the two "Same" events apart, so the first one found is
            // checked by its identifier.
            auto same = std::find(titles.begin(), titles.end(), "Same") - titles.begin();
            EXPECT_EQ(data->orderedFilteredEvents()[static_cast<std::size_t>(same)]->uniqueID(), 1u)
                << "equal titles by identifier";
        }
    }
}

TEST_F(SectionData, ALongListWithRepeatedPrioritiesHasOneOrderForAnySourceOrder)
{
    // Past the size where the list is spread into buckets before sorting: three priorities, four
    // days and undated events, a handful of titles, so most events tie on something.
    ScopedEnvironment all("LC_ALL", std::nullopt), collate("LC_COLLATE", "en_US.UTF-8");
    // Some titles differ just in case or begin with an accent, so sorting by bytes would order
    // them differently from the language.
    const char* titles[] = {"call", "Call", "email", "Écrire", "pay"};
    ToDoEventArray events;
    // Title, date and priority repeat together every 420 events: events 0 and 420 agree in all of
    // them, and the identifier alone decides. Four of every seven events are dated.
    for (int i = 0; i < 1200; ++i)
        events.push_back(makeEvent({titles[i % 5], i % 7 < 4 ? 2 + i % 4 : 0, 9, (i / 7) % 3 * 20, float(i % 3), false}));
    // Returns a copy of the ordered list, which is needed because the object that owns it is gone
    // once the lambda returns.
    auto listed = [](ToDoEventArray source, std::int32_t order) {
        auto data = ToDoEventSectionData::initWithSourceEvents(source);
        data->setOrder(order);
        return data->orderedFilteredEvents();
    };
    for (std::int32_t order : {ToDoEventOrderByPriority, ToDoEventOrderByDate}) {
        SCOPED_TRACE(order);
        ToDoEventArray ordered = listed(events, order);
        ToDoEventArray reversed(events.rbegin(), events.rend());
        // Compares the events pointer by pointer. This can hold only if every tie is settled by
        // something other than the position in the source.
        EXPECT_EQ(listed(reversed, order), ordered);
        // Each neighbour pair in the full order.
        for (std::size_t i = 1; i < ordered.size(); ++i) {
            const ToDoEvent& a = *ordered[i - 1];
            const ToDoEvent& b = *ordered[i];
            // An undated event counts as due at infinity, which places it after every dated one
            // and lets two undated events tie.
            double dueA = a.dueDate() ? a.dueDate()->timeIntervalSinceReferenceDate() : HUGE_VAL;
            double dueB = b.dueDate() ? b.dueDate()->timeIntervalSinceReferenceDate() : HUGE_VAL;
            // Each pair holds one key for a and for b. The two orders use the same keys, priority
            // and due date, with their roles exchanged.
            auto primary = order == ToDoEventOrderByPriority ? std::pair{double(a.priority()), double(b.priority())}
                                                             : std::pair{dueA, dueB};
            auto secondary = order == ToDoEventOrderByPriority ? std::pair{dueA, dueB}
                                                               : std::pair{double(a.priority()), double(b.priority())};
            ASSERT_LE(primary.first, primary.second) << i;
            // A later key counts only when all earlier ones tie, so a strictly smaller key settles
            // the pair and the rest is skipped. With priorities 1 and 2, for example, the dates
            // may stand in any order.
            if (primary.first < primary.second) continue;
            ASSERT_LE(secondary.first, secondary.second) << i;
            if (secondary.first < secondary.second) continue;
            auto byTitle = localizedCompare(a.title(), b.title());
            ASSERT_NE(byTitle, NSOrderedDescending) << i << ": " << a.title() << " before " << b.title();
            if (byTitle == NSOrderedSame) {
                // Strictly smaller, so an event listed twice in a row would fail here as well.
                ASSERT_LT(a.uniqueID(), b.uniqueID()) << i;
            }
        }
    }
}

TEST(SectionDataNarrowing, KeepsTheOrderAndSettingsAndCutsTheSectionsAnew)
{
    DateEnvironment environment(kZone, "en_US.UTF-8");
    ToDoEventArray events;
    for (const EventRow& row : std::initializer_list<EventRow>{{"b1", 3, 9, 0, 2, false},
                                                              {"a1", 2, 9, 0, 1, false},
                                                              {"a2", 2, 10, 0, 3, true},
                                                              {"c1", 4, 8, 0, 1, false},
                                                              {"b2", 3, 11, 0, 2, false}})
        events.push_back(makeEvent(row));
    auto all = ToDoEventSectionData::initWithSourceEvents(events);
    all->setGroupIntoSections(true);
    auto titles = [](const ToDoEventSectionData& data) {
        std::vector<std::vector<std::string>> sections;
        for (const auto& range : data.sectionRanges()) {
            sections.emplace_back();
            for (std::uint32_t i = 0; i < range.length; ++i)
                sections.back().push_back(data.orderedFilteredEvents()[range.location + i]->title());
        }
        return sections;
    };
    // Every other position, and the events whose title ends in 1.
    auto narrowed = all->sectionDataNarrowedTo([](std::size_t, const ToDoEvent& e) { return e.title().back() == '1'; });
    EXPECT_EQ(titles(*narrowed), (std::vector<std::vector<std::string>>{{"a1"}, {"b1"}, {"c1"}}));
    EXPECT_TRUE(narrowed->groupIntoSections());
    auto alternate = all->sectionDataNarrowedTo([](std::size_t i, const ToDoEvent&) { return i % 2 == 0; });
    EXPECT_EQ(titles(*alternate), (std::vector<std::vector<std::string>>{{"a1"}, {"b1"}, {"c1"}}));
    // Its own settings change as any list's: by priority, the completed one hidden.
    all->setOrder(ToDoEventOrderByPriority);
    all->setGroupIntoSections(false);
    all->setHideCompletedEvents(true);
    auto open = all->sectionDataNarrowedTo([](std::size_t, const ToDoEvent& e) { return e.title()[0] != 'c'; });
    EXPECT_EQ(titles(*open), (std::vector<std::vector<std::string>>{{"a1", "b1", "b2"}}));
    EXPECT_EQ(open->indexPathForEvent(*events[4]), std::optional<NSIndexPath>(NSIndexPath(0, 2)));
}
