// Events as iCalendar to-dos: the mapping both ways (read back by libical itself), files other
// programs write, what is kept for them, merging imports, and files that must be refused.

#include "NSNotificationCenter.h"
#include "TestSupport.h"
#include "ToDoEventICalendar.h"
#include "ToDoEventStore.h"

#include <gtest/gtest.h>
#include <libical/ical.h>

#include <cmath>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

using mirelda::test::PinnedClock;
using mirelda::test::ScopedEnvironment;
using mirelda::test::TemporaryDirectory;

namespace {

const NSDate kDue = NSDate::dateWithTimeIntervalSince1970(1798275600);  // 2026-12-26 09:00:00 UTC
const NSDate kNow = NSDate::dateWithTimeIntervalSince1970(1798300000);

std::string fixture(const std::string& name)
{
    std::ifstream in(std::string(MIRELDA_SOURCE_DIR) + "/tests/Model/icalendar/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct ComponentDeleter {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentDeleter>;

// What libical reads of one to-do: each property's name and value as it writes them, in order.
using Properties = std::multimap<std::string, std::string>;
Properties propertiesOf(icalcomponent* todo)
{
    Properties properties;
    for (icalproperty* p = icalcomponent_get_first_property(todo, ICAL_ANY_PROPERTY); p;
         p = icalcomponent_get_next_property(todo, ICAL_ANY_PROPERTY)) {
        char* text = icalproperty_as_ical_string_r(p);
        std::string line = text;
        free(text);
        properties.emplace(icalproperty_get_property_name(p), line);
    }
    return properties;
}

// The to-dos of a calendar text, parsed by libical, by UID.
std::map<std::string, Component> todosOf(const std::string& text, Component* calendar = nullptr)
{
    Component root(icalparser_parse_string(text.c_str()));
    std::map<std::string, Component> todos;
    if (!root) return todos;
    for (icalcomponent* c = icalcomponent_get_first_component(root.get(), ICAL_VTODO_COMPONENT); c;
         c = icalcomponent_get_next_component(root.get(), ICAL_VTODO_COMPONENT))
        todos.emplace(icalcomponent_get_uid(c), Component(icalcomponent_new_clone(c)));
    if (calendar) *calendar = std::move(root);
    return todos;
}

std::string value(icalcomponent* todo, icalproperty_kind kind)
{
    icalproperty* p = icalcomponent_get_first_property(todo, kind);
    return p ? icalproperty_get_value_as_string(p) : "(none)";
}

std::shared_ptr<ToDoEvent> event(const std::string& title, const std::optional<std::string>& category, float priority,
                                 bool completed, NSDate due = kDue)
{
    auto e = ToDoEvent::initWithTitle(title, due);
    e->setCategory(category);
    e->setPriority(priority);
    e->setCompleted(completed);
    return e;
}

ToDoEventICalendarReading read(const std::string& text)
{
    return ToDoEventICalendar::eventsFromICalendarData(text);
}

std::shared_ptr<ToDoEvent> onlyEvent(const ToDoEventICalendarReading& reading)
{
    EXPECT_FALSE(reading.refusal) << *reading.refusal;
    EXPECT_EQ(reading.events.size(), 1u);
    return reading.events.empty() ? nullptr : reading.events[0];
}

struct ChangeCounter {
    explicit ChangeCounter(const std::shared_ptr<ToDoEventStore>& store) : observer(std::make_shared<NSObject>())
    {
        NSNotificationCenter::defaultCenter().addObserver(
            observer, [this](const NSNotification&) { ++changes; }, std::string(ToDoEventStoreDidChangeNotification),
            store);
    }
    std::shared_ptr<NSObject> observer;
    int changes = 0;
};

}  // namespace

TEST(ICalendarTest, EventsAreWrittenAsToDosThatLibicalReads)
{
    PinnedClock clock(kNow);
    struct Case {
        std::shared_ptr<ToDoEvent> event;
        const char* summary;
        const char* categories;
        const char* status;
        bool completedTime;
        const char* priority;
        const char* exact;
    } cases[] = {
        {event("Buy stamps", "Errands", 0.1f, false), "Buy stamps", "Errands", "NEEDS-ACTION", false, "(none)", "0.1"},
        {event("Pay rent", std::nullopt, 2.5f, true), "Pay rent", "(none)", "COMPLETED", true, "3", "2.5"},
        {event("Commas, semicolons; and\nlines", "", -4.0f, false), "Commas, semicolons; and\nlines", "(none)",
         "NEEDS-ACTION", false, "1", "-4"},
        {event("Far off", "Someday", 42.0f, false), "Far off", "Someday", "NEEDS-ACTION", false, "9", "42"},
    };
    ToDoEventArray events;
    for (const auto& c : cases) events.push_back(c.event);
    std::string text = ToDoEventICalendar::iCalendarDataForEvents(events);
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1) << "lines end in CRLF";

    Component calendar;
    auto todos = todosOf(text, &calendar);
    ASSERT_TRUE(calendar);
    EXPECT_EQ(icalcomponent_isa(calendar.get()), ICAL_VCALENDAR_COMPONENT);
    EXPECT_EQ(icalcomponent_count_errors(calendar.get()), 0);
    EXPECT_EQ(value(calendar.get(), ICAL_VERSION_PROPERTY), "2.0");
    EXPECT_EQ(value(calendar.get(), ICAL_PRODID_PROPERTY), ToDoEventICalendar::kProductID);
    ASSERT_EQ(todos.size(), std::size(cases));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.summary);
        ASSERT_TRUE(todos.count(c.event->uid()));
        icalcomponent* todo = todos[c.event->uid()].get();
        icalproperty* summary = icalcomponent_get_first_property(todo, ICAL_SUMMARY_PROPERTY);
        ASSERT_TRUE(summary);
        EXPECT_STREQ(icalproperty_get_summary(summary), c.summary);
        icalproperty* category = icalcomponent_get_first_property(todo, ICAL_CATEGORIES_PROPERTY);
        EXPECT_EQ(category ? icalproperty_get_categories(category) : "(none)", std::string(c.categories));
        EXPECT_EQ(value(todo, ICAL_DUE_PROPERTY), "20261226T090000Z");
        EXPECT_EQ(value(todo, ICAL_STATUS_PROPERTY), c.status);
        EXPECT_EQ(value(todo, ICAL_COMPLETED_PROPERTY), c.completedTime ? "20261226T154640Z" : "(none)");
        EXPECT_EQ(value(todo, ICAL_DTSTAMP_PROPERTY), "20261226T154640Z");
        EXPECT_EQ(value(todo, ICAL_PRIORITY_PROPERTY), c.priority);
        auto properties = propertiesOf(todo);
        auto exact = properties.find("X-MIRELDA-PRIORITY");
        ASSERT_NE(exact, properties.end());
        EXPECT_EQ(exact->second, std::string("X-MIRELDA-PRIORITY:") + c.exact + "\r\n");
    }
}

TEST(ICalendarTest, WhatIsWrittenReadsBackAsTheSameEvents)
{
    auto plain = event("Dentist <10:30> & \"parking\" \xE2\x9C\x93, then lunch; 東京", "Health; dental", 0.1f, true);
    plain->setDueDate(kDue.dateByAddingTimeInterval(0.75));  // whole seconds survive
    auto odd = event("", std::nullopt, std::numeric_limits<float>::quiet_NaN(), false);
    auto exact = event("Exact", "Work", 2.7f, false);
    auto negative = event("Negative", "Work", -1.5f, false);
    // Long values without a space, which libical alone folds so that they read back changed, and
    // a title long enough to fold between the bytes of its characters.
    std::string accents;
    for (int i = 0; i < 60; ++i) accents += "\xC3\xA9";  // é
    auto longUID = event("Long " + accents, std::string(90, 'c'), 1, false);
    longUID->setUid("20070313T123432Z-3T1" + std::string(47, 'w') + "23432Z");
    ToDoEventArray events{plain, odd, exact, negative, longUID};
    std::string text = ToDoEventICalendar::iCalendarDataForEvents(events);
    for (std::size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        EXPECT_LE(end - start, 75u) << "a line longer than 75 octets: " << text.substr(start, end - start);
    auto reading = read(text);
    ASSERT_FALSE(reading.refusal);
    EXPECT_EQ(reading.skipped, 0u);
    ASSERT_EQ(reading.events.size(), events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        const auto& written = events[i];
        const auto& back = reading.events[i];
        SCOPED_TRACE(written->title());
        EXPECT_EQ(back->uid(), written->uid());
        EXPECT_EQ(back->title(), written->title());
        EXPECT_EQ(back->category().value_or(""), written->category().value_or(""));
        EXPECT_EQ(back->dueDate(), kDue);
        EXPECT_EQ(back->isCompleted(), written->isCompleted());
        if (std::isnan(written->priority())) EXPECT_TRUE(std::isnan(back->priority()));
        else EXPECT_EQ(back->priority(), written->priority());
    }
}

TEST(ICalendarTest, PriorityMapsToTheNineLevelsAndBack)
{
    struct Case {
        float priority;
        int level;
    } cases[] = {{0.1f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}, {0.0f, 1}, {0.5f, 1}, {-3.0f, 1},
                 {1.0f, 2}, {1.9f, 2}, {4.0f, 5}, {8.0f, 9}, {250.0f, 9}, {std::numeric_limits<float>::infinity(), 9},
                 {-std::numeric_limits<float>::infinity(), 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.priority);
        EXPECT_EQ(ToDoEventICalendar::iCalendarPriorityForPriority(c.priority), c.level);
    }
    // Another program's levels: more important reads as a lower priority, and writes back as the
    // same level; undefined reads as a new event's priority.
    for (int level = 0; level <= 9; ++level) {
        float priority = ToDoEventICalendar::priorityForICalendarPriority(level);
        EXPECT_EQ(ToDoEventICalendar::iCalendarPriorityForPriority(priority), level);
    }
    EXPECT_EQ(ToDoEventICalendar::priorityForICalendarPriority(1), 0.0f);
    EXPECT_EQ(ToDoEventICalendar::priorityForICalendarPriority(0), 0.1f);
    EXPECT_EQ(ToDoEventICalendar::priorityForICalendarPriority(12), 0.1f);

    // A peer that changed PRIORITY wins over the exact value written beside it.
    auto e = event("Raised elsewhere", "Work", 4.25f, false);
    std::string text = ToDoEventICalendar::iCalendarDataForEvents({e});
    EXPECT_EQ(onlyEvent(read(text))->priority(), 4.25f);
    std::size_t at = text.find("PRIORITY:5\r\n");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 12, "PRIORITY:1\r\n");
    EXPECT_EQ(onlyEvent(read(text))->priority(), 0.0f);
}

TEST(ICalendarTest, ToDosOfTheStandardsExamples)
{
    ScopedEnvironment zone("TZ", "Europe/Paris");
    auto reading = read(fixture("rfc5545-todos.ics"));
    ASSERT_FALSE(reading.refusal);
    ASSERT_EQ(reading.events.size(), 2u);

    const auto& tax = reading.events[0];
    EXPECT_EQ(tax->uid(), "20070313T123432Z-456553@example.com");
    EXPECT_EQ(tax->title(), "Submit Quebec Income Tax Return for 2006");
    EXPECT_EQ(tax->category(), std::optional<std::string>("FAMILY"));
    // All day: the day's midnight in the user's zone (Paris, summer time).
    EXPECT_EQ(tax->dueDate(), NSDate::dateWithTimeIntervalSince1970(1177970400));  // 2007-04-30 22:00 UTC
    EXPECT_FALSE(tax->isCompleted());
    EXPECT_EQ(tax->priority(), 0.1f);

    const auto& draft = reading.events[1];
    EXPECT_EQ(draft->title(), "Submit Revised Internet-Draft");
    EXPECT_EQ(draft->category(), std::nullopt);
    EXPECT_EQ(draft->dueDate(), NSDate::dateWithTimeIntervalSince1970(1183986000));  // 2007-07-09 13:00 UTC
    EXPECT_TRUE(draft->isCompleted());
    EXPECT_EQ(draft->priority(), 0.0f);

    // Written out again: the second category, the all-day date, the completion time and every
    // property the app does not show come back as they were.
    auto todos = todosOf(ToDoEventICalendar::iCalendarDataForEvents(reading.events));
    ASSERT_EQ(todos.size(), 2u);
    auto taxOut = propertiesOf(todos[tax->uid()].get());
    EXPECT_EQ(taxOut.count("CATEGORIES"), 2u);
    EXPECT_EQ(taxOut.find("DUE")->second, "DUE;VALUE=DATE:20070501\r\n");
    EXPECT_EQ(taxOut.find("CLASS")->second, "CLASS:CONFIDENTIAL\r\n");
    EXPECT_EQ(taxOut.find("DTSTAMP")->second, "DTSTAMP:20070313T123432Z\r\n");
    auto draftOut = propertiesOf(todos[draft->uid()].get());
    EXPECT_EQ(draftOut.find("COMPLETED")->second, "COMPLETED:20070707T100000Z\r\n");
    EXPECT_EQ(draftOut.find("DTSTART")->second, "DTSTART:20070514T110000Z\r\n");
    EXPECT_EQ(draftOut.find("PRIORITY")->second, "PRIORITY:1\r\n");

    // Moved by the user, the all-day to-do is written as the instant it now has.
    tax->setDueDate(kDue);
    auto moved = propertiesOf(todosOf(ToDoEventICalendar::iCalendarDataForEvents({tax}))[tax->uid()].get());
    EXPECT_EQ(moved.find("DUE")->second, "DUE:20261226T090000Z\r\n");
    EXPECT_EQ(moved.count("DUE"), 1u);
}

TEST(ICalendarTest, TimeZonesOfTheFileTheDatabaseAndTheUser)
{
    ScopedEnvironment zone("TZ", "Asia/Tokyo");
    auto reading = read(fixture("time-zones.ics"));
    ASSERT_FALSE(reading.refusal);
    ASSERT_EQ(reading.events.size(), 3u);
    // The file's own VTIMEZONE: daylight time, UTC-4.
    EXPECT_EQ(reading.events[0]->dueDate(), NSDate::dateWithTimeIntervalSince1970(929451600));  // 1999-06-15 13:00 UTC
    // A zone the file names without defining it: the time zone database's.
    EXPECT_EQ(reading.events[1]->dueDate(), NSDate::dateWithTimeIntervalSince1970(1799139600));  // 2027-01-05 09:00 UTC
    // Floating: that wall time wherever the user is (Tokyo, UTC+9).
    EXPECT_EQ(reading.events[2]->dueDate(), NSDate::dateWithTimeIntervalSince1970(1799139600));  // 2027-01-05 09:00 UTC
    // Written back in UTC.
    auto todos = todosOf(ToDoEventICalendar::iCalendarDataForEvents(reading.events));
    EXPECT_EQ(value(todos["guid-1.example.com"].get(), ICAL_DUE_PROPERTY), "19990615T130000Z");
}

TEST(ICalendarTest, WhatAnotherProgramPutThereComesBackUnchanged)
{
    std::string original = fixture("peer-properties.ics");
    auto e = onlyEvent(read(original));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->title(), "Prepare the résumé and the Übersicht for the long meeting with the whole team in Zürich — 東京 too");
    EXPECT_EQ(e->category(), std::optional<std::string>("WORK"));
    EXPECT_FALSE(e->isCompleted());
    EXPECT_EQ(e->priority(), 4.0f);  // PRIORITY:5

    // Through the saved file and out again.
    TemporaryDirectory folder;
    auto store = std::make_shared<ToDoEventStore>();
    store->addEvent(e);
    NSURL saved = NSURL::fileURLWithPath(folder.file("SavedEvents.plist"));
    ASSERT_TRUE(store->writeToURL(saved));
    ToDoEventReadReport report;
    auto again = ToDoEventStore::eventStoreFromPlist(saved, &report);
    ASSERT_TRUE(again);
    EXPECT_TRUE(report.isLossless());
    ASSERT_EQ(again->events().size(), 1u);
    auto back = *again->events().begin();
    EXPECT_EQ(back->uid(), e->uid());
    EXPECT_EQ(back->iCalendarProperties(), e->iCalendarProperties());

    auto before = todosOf(original);
    auto after = todosOf(ToDoEventICalendar::iCalendarDataForEvents({back}));
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(after.size(), 1u);
    Properties was = propertiesOf(before.begin()->second.get());
    Properties now = propertiesOf(after.begin()->second.get());
    now.erase("X-MIRELDA-PRIORITY");  // the app's own addition
    EXPECT_EQ(now, was);
    // The alarm too.
    icalcomponent* alarm = icalcomponent_get_first_component(after.begin()->second.get(), ICAL_VALARM_COMPONENT);
    ASSERT_TRUE(alarm);
    EXPECT_EQ(value(alarm, ICAL_TRIGGER_PROPERTY), "-PT30M");

    // Completed in the app: STATUS and COMPLETED say so, the peer's IN-PROCESS goes.
    back->setCompleted(true);
    auto done = todosOf(ToDoEventICalendar::iCalendarDataForEvents({back}));
    EXPECT_EQ(value(done.begin()->second.get(), ICAL_STATUS_PROPERTY), "COMPLETED");
    EXPECT_NE(value(done.begin()->second.get(), ICAL_COMPLETED_PROPERTY), "(none)");
}

TEST(ICalendarTest, ImportMergesByUIDAndASecondImportChangesNothing)
{
    TemporaryDirectory folder;
    auto store = std::make_shared<ToDoEventStore>();
    auto mine = event("Mine only", "Home", 1.0f, false);
    auto shared = event("Shared, old title", "Home", 1.0f, false);
    store->addEvent(mine);
    store->addEvent(shared);

    auto renamed = shared->copy();  // the same UID
    renamed->setTitle("Shared, new title");
    renamed->setCompleted(true);
    auto fresh = event("From elsewhere", "Work", 3.0f, false);
    NSURL file = NSURL::fileURLWithPath(folder.file("in.ics"));
    ASSERT_TRUE(ToDoEventICalendar::writeEventsToURL({renamed, fresh}, file));

    ChangeCounter counter(store);
    auto first = ToDoEventICalendar::importContentsOfURL(file, *store);
    EXPECT_TRUE(first.succeeded()) << first.message;
    EXPECT_EQ(first.added, 1u);
    EXPECT_EQ(first.updated, 1u);
    EXPECT_EQ(first.unchanged, 0u);
    EXPECT_EQ(first.message, "Imported 2 to-dos from " + file.path() + ": 1 new, 1 updated, 0 unchanged");
    EXPECT_EQ(store->events().size(), 3u);
    // Updated in place: the same event, through removeEvent and addEvent.
    EXPECT_TRUE(store->events().count(shared));
    EXPECT_EQ(shared->title(), "Shared, new title");
    EXPECT_TRUE(shared->isCompleted());
    EXPECT_EQ(counter.changes, 3);

    auto second = ToDoEventICalendar::importContentsOfURL(file, *store);
    EXPECT_EQ(second.added + second.updated, 0u) << second.message;
    EXPECT_EQ(second.unchanged, 2u);
    EXPECT_EQ(store->events().size(), 3u);
    EXPECT_EQ(counter.changes, 3);

    // A to-do without a UID gets one from its text: importing it again finds it.
    std::string noUID = fixture("rfc5545-todos.ics");
    for (std::size_t at; (at = noUID.find("UID:")) != std::string::npos;)
        noUID.erase(at, noUID.find("\r\n", at) + 2 - at);
    auto a = ToDoEventICalendar::importEvents(read(noUID), *store, "no-uid.ics");
    auto b = ToDoEventICalendar::importEvents(read(noUID), *store, "no-uid.ics");
    EXPECT_EQ(a.added, 2u);
    EXPECT_EQ(b.unchanged, 2u);
    EXPECT_EQ(b.added, 0u);
}

TEST(ICalendarTest, FilesThatAreRefusedChangeNothing)
{
    TemporaryDirectory folder;
    std::string valid = fixture("rfc5545-todos.ics");
    std::string deep = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTODO\r\n";
    for (int i = 0; i < 100000; ++i) deep += "BEGIN:X-NEST\r\n";
    struct Case {
        const char* name;
        std::string text;
        const char* reason;
    } cases[] = {
        {"empty", "", "is not an iCalendar file"},
        {"plain text", "Buy milk\nCall Mum\n", "is not an iCalendar file"},
        {"a property list", "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><array/></plist>\n", "is not an iCalendar file"},
        {"binary", std::string("\x00\x01\x02" "BEGIN:VCALENDAR", 18), "is not an iCalendar file"},
        {"events only",
         "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:e\r\nDTSTART:20270101T100000Z\r\nEND:VEVENT\r\n"
         "END:VCALENDAR\r\n",
         "holds no to-dos (no VTODO)"},
        {"truncated", valid.substr(0, valid.size() / 2), "is cut short (its calendar does not end)"},
        {"truncated after a to-do", valid.substr(0, valid.find("BEGIN:VTODO", 100)),
         "is cut short (its calendar does not end)"},
        {"deeply nested", deep, "nests its components too deep (more than 16 levels)"},
    };
    auto store = std::make_shared<ToDoEventStore>();
    store->addEvent(event("Keep me", "Home", 1.0f, false));
    ChangeCounter counter(store);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NSURL file = NSURL::fileURLWithPath(folder.file(std::string(c.name) + ".ics"));
        std::ofstream(file.path(), std::ios::binary) << c.text;
        auto result = ToDoEventICalendar::importContentsOfURL(file, *store);
        EXPECT_TRUE(result.refused);
        EXPECT_EQ(result.message, file.path() + " " + c.reason + "; nothing was imported");
    }

    // Too large to read at all (a sparse file: nothing is written).
    NSURL huge = NSURL::fileURLWithPath(folder.file("huge.ics"));
    int fd = ::open(huge.path().c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(ToDoEventICalendar::kMaximumFileSize + 1)), 0);
    ::close(fd);
    EXPECT_EQ(ToDoEventICalendar::importContentsOfURL(huge, *store).message,
              huge.path() + " is larger than 256 MiB; nothing was imported");
    auto missing = ToDoEventICalendar::importContentsOfURL(NSURL::fileURLWithPath(folder.file("none.ics")), *store);
    EXPECT_TRUE(missing.refused);
    EXPECT_NE(missing.message.find("could not be opened (No such file or directory)"), std::string::npos);
    auto folderItself = ToDoEventICalendar::importContentsOfURL(NSURL::fileURLWithPath(folder.path()), *store);
    EXPECT_EQ(folderItself.message, folder.path() + " is not a file; nothing was imported");

    EXPECT_EQ(counter.changes, 0);
    EXPECT_EQ(store->events().size(), 1u);
}

TEST(ICalendarTest, BadToDosAreSkippedAndTheRestImported)
{
    const std::string good = "BEGIN:VTODO\r\nUID:good\r\nSUMMARY:Fine\r\nDUE:20270101T100000Z\r\nEND:VTODO\r\n";
    const std::string bad[] = {
        "BEGIN:VTODO\r\nUID:bad-date\r\nSUMMARY:Bad date\r\nDUE:tomorrow\r\nEND:VTODO\r\n",
        "BEGIN:VTODO\r\nUID:bad-text\r\nSUMMARY:Not UTF-8 \xFF\xFE\r\nEND:VTODO\r\n",
        "BEGIN:VTODO\r\nUID:bad-end\r\nSUMMARY:Ends wrong\r\nBEGIN:VALARM\r\nEND:VTODO\r\nEND:VALARM\r\n",
        "BEGIN:VTODO\r\nUID:good\r\nRECURRENCE-ID:20270108T100000Z\r\nSUMMARY:One instance\r\nEND:VTODO\r\n",
    };
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:test\r\n" + good;
    for (const auto& b : bad) text += b;
    text += "END:VCALENDAR\r\n";
    auto store = std::make_shared<ToDoEventStore>();
    auto result = ToDoEventICalendar::importEvents(read(text), *store, "mixed.ics");
    EXPECT_FALSE(result.refused);
    EXPECT_FALSE(result.succeeded());
    EXPECT_EQ(result.added, 1u);
    EXPECT_EQ(result.skipped, 4u);
    EXPECT_EQ(result.message,
              "Imported 1 to-do from mixed.ics: 1 new, 0 updated, 0 unchanged; 4 to-dos could not be read and were skipped");
    ASSERT_EQ(store->events().size(), 1u);
    EXPECT_EQ((*store->events().begin())->title(), "Fine");
}

TEST(ICalendarTest, ManyEventsAreWrittenAndReadInTheirOrder)
{
    // Enough to be split between threads: the order and every UID survive.
    ToDoEventArray events;
    for (int i = 0; i < 10000; ++i) events.push_back(event("Event " + std::to_string(i), "Work", float(i % 7), i % 2 == 0));
    auto reading = read(ToDoEventICalendar::iCalendarDataForEvents(events));
    ASSERT_EQ(reading.events.size(), events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        ASSERT_EQ(reading.events[i]->uid(), events[i]->uid());
        ASSERT_EQ(reading.events[i]->title(), events[i]->title());
    }
}

TEST(ICalendarTest, AnImportIsOneStepOfUndo)
{
    auto store = std::make_shared<ToDoEventStore>();
    auto undo = std::make_shared<NSUndoManager>();
    store->setUndoManager(undo);
    auto kept = event("Old title", "Home", 1.0f, false);
    store->addEvent(kept);
    auto renamed = kept->copy();
    renamed->setTitle("New title");
    auto fresh = event("Fresh", "Work", 2.0f, false);
    auto result = ToDoEventICalendar::importEvents(
        read(ToDoEventICalendar::iCalendarDataForEvents({renamed, fresh})), *store, "in.ics");
    EXPECT_EQ(result.added + result.updated, 2u);
    EXPECT_EQ(store->events().size(), 2u);
    EXPECT_EQ(undo->undoMenuItemTitle(), "Undo Import");
    undo->undo();
    EXPECT_EQ(store->events().size(), 1u);
    EXPECT_EQ(kept->title(), "Old title");
    EXPECT_FALSE(undo->canUndo());
    undo->redo();
    EXPECT_EQ(store->events().size(), 2u);
    EXPECT_EQ(kept->title(), "New title");
}
