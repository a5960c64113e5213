// The file form of events: dictionaries, whole files, absent and wrong-typed values.

#include "NSPropertyListSerialization.h"
#include "TestSupport.h"
#include "ToDoEvent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <set>

using mirelda::test::PinnedClock;
using mirelda::test::TemporaryDirectory;

namespace {

const NSDate kDue = NSDate::dateWithTimeIntervalSince1970(1798275600);  // 2026-12-26 09:00:00 UTC
const NSDate kReadingTime = NSDate::dateWithTimeIntervalSince1970(1798300000);
const char* const kUID = "0e4a7c3e-5d1b-4f6a-9a43-2b8f7d9c1e55";

NSPropertyListDictionary fullElement()
{
    return {{"title", "Buy stamps"}, {"category", "Errands"}, {"dueDate", kDue}, {"priority", 1.5},
            {"isCompleted", true}, {"uid", kUID}};
}

NSURL writeArray(const TemporaryDirectory& folder, const NSPropertyListArray& array)
{
    NSURL url = NSURL::fileURLWithPath(folder.file("events.plist"));
    // EXPECT is used because ASSERT can only return from a void function; a failed write is
    // recorded and the URL is still returned.
    EXPECT_TRUE(NSPropertyListSerialization::writeToURL(array, url, true));
    return url;
}

}  // namespace

TEST(EventFileFormTest, DictionaryHoldsTheSixKeys)
{
    auto event = ToDoEvent::initWithTitle("Buy stamps", kDue);
    event->setUid(kUID);
    event->setCategory("Errands");
    event->setPriority(1.5f);
    event->setCompleted(true);
    NSPropertyListDictionary expected = fullElement();
    EXPECT_EQ(event->dictionaryRepresentation(), expected);

    event->setCategory(std::nullopt);
    event->setDueDate(std::nullopt);
    auto bare = event->dictionaryRepresentation();
    EXPECT_EQ(bare.at("category"), NSPropertyListValue(""));
    EXPECT_EQ(bare.count("dueDate"), 0u);
    EXPECT_EQ(bare.size(), 5u);
}

TEST(EventFileFormTest, FullElementReadsBackExactly)
{
    ToDoEventReadReport report;
    auto event = ToDoEvent::initWithDictionaryRepresentation(fullElement(), &report);
    EXPECT_EQ(event->title(), "Buy stamps");
    EXPECT_EQ(event->category(), std::optional<std::string>("Errands"));
    EXPECT_EQ(event->dueDate(), kDue);
    EXPECT_EQ(event->priority(), 1.5f);
    EXPECT_TRUE(event->isCompleted());
    EXPECT_EQ(event->uid(), kUID);
    EXPECT_TRUE(report.isLossless());
}

// An element lacking a key, or holding a value of the wrong type there, reads as the absent value;
// only the wrong type counts as something the reading had to replace.
TEST(EventFileFormTest, AbsentAndWrongTypedValuesReadAsTheAbsentValue)
{
    struct Case {
        const char* key;
        std::optional<NSPropertyListValue> value;  // none: the key is left out
        std::size_t replaced;
    };
    const Case cases[] = {
        {"title", std::nullopt, 0},
        {"title", NSPropertyListValue(12), 1},
        {"category", std::nullopt, 0},
        {"category", NSPropertyListValue(true), 1},
        {"dueDate", std::nullopt, 0},
        {"dueDate", NSPropertyListValue("tomorrow"), 1},
        {"priority", std::nullopt, 0},
        {"priority", NSPropertyListValue("high"), 1},
        {"priority", NSPropertyListValue(true), 1},
        {"isCompleted", std::nullopt, 0},
        {"isCompleted", NSPropertyListValue("yes"), 1},
        {"isCompleted", NSPropertyListValue(NSPropertyListArray{}), 1},
        {"uid", std::nullopt, 0},
        {"uid", NSPropertyListValue(""), 0},
        {"uid", NSPropertyListValue(7), 1},
    };
    PinnedClock clock(kReadingTime);
    for (const auto& c : cases) {
        NSPropertyListDictionary element = fullElement();
        element.erase(c.key);
        if (c.value) element[c.key] = *c.value;
        ToDoEventReadReport report;
        auto event = ToDoEvent::initWithDictionaryRepresentation(element, &report);
        SCOPED_TRACE(std::string(c.key) + (c.value ? " wrong-typed" : " absent"));
        EXPECT_EQ(report.replacedValues, c.replaced);
        std::string key = c.key;
        if (key == "title") {
            EXPECT_EQ(event->title(), "");
        } else if (key == "category") {
            EXPECT_EQ(event->category(), std::nullopt);
        } else if (key == "dueDate") {
            EXPECT_EQ(event->dueDate(), kReadingTime);
        } else if (key == "priority") {
            EXPECT_EQ(event->priority(), 0.0f);
        } else if (key == "uid") {
            // One made for it, kept from now on.
            EXPECT_EQ(event->uid().size(), 36u);
            EXPECT_NE(event->uid(), kUID);
            EXPECT_EQ(event->dictionaryRepresentation().at("uid"), NSPropertyListValue(event->uid()));
        } else {
            EXPECT_FALSE(event->isCompleted());
        }
        // Whatever was replaced, the event is fully usable.
        EXPECT_FALSE(event->description().empty());
        EXPECT_EQ(event->dictionaryRepresentation().size(), 6u);
    }
}

TEST(EventFileFormTest, KeysOfNoMeaningAreIgnoredButCounted)
{
    NSPropertyListDictionary element = fullElement();
    element["colour"] = "teal";
    element["notes"] = NSPropertyListArray{"a", "b"};
    ToDoEventReadReport report;
    // The two extra keys have no place in the event, so they show up only in the report. Ignoring
    // them already makes the reading lossy, even with no value replaced.
    auto event = ToDoEvent::initWithDictionaryRepresentation(element, &report);
    EXPECT_EQ(event->title(), "Buy stamps");
    EXPECT_EQ(event->dictionaryRepresentation(), fullElement());  // never written back
    EXPECT_EQ(report.ignoredKeys, 2u);
    EXPECT_EQ(report.replacedValues, 0u);
    EXPECT_FALSE(report.isLossless());
}

TEST(EventFileFormTest, EmptyElementGivesTheAbsentValues)
{
    PinnedClock clock(kReadingTime);
    // The report argument is left out here; reading works without one.
    auto event = ToDoEvent::initWithDictionaryRepresentation({});
    EXPECT_EQ(event->title(), "");
    EXPECT_EQ(event->category(), std::nullopt);
    EXPECT_EQ(event->dueDate(), kReadingTime);
    EXPECT_EQ(event->priority(), 0.0f);  // not the 0.1 of a new event
    EXPECT_FALSE(event->isCompleted());
}

TEST(EventFileFormTest, NumbersOfEitherKindAreAccepted)
{
    struct Case {
        NSPropertyListValue priority;
        NSPropertyListValue completed;
        float expectedPriority;
        bool expectedCompleted;
    };
    const double huge = 1e300;
    const Case cases[] = {
        {NSPropertyListValue(3), NSPropertyListValue(1), 3.0f, true},
        {NSPropertyListValue(-2), NSPropertyListValue(0), -2.0f, false},
        {NSPropertyListValue(0.25), NSPropertyListValue(0.5), 0.25f, true},
        {NSPropertyListValue(huge), NSPropertyListValue(false), std::numeric_limits<float>::infinity(), false},
        {NSPropertyListValue(-huge), NSPropertyListValue(true), -std::numeric_limits<float>::infinity(), true},
    };
    for (const auto& c : cases) {
        ToDoEventReadReport report;
        auto event = ToDoEvent::initWithDictionaryRepresentation(
            {{"priority", c.priority}, {"isCompleted", c.completed}, {"dueDate", kDue}}, &report);
        EXPECT_EQ(event->priority(), c.expectedPriority);
        EXPECT_EQ(event->isCompleted(), c.expectedCompleted);
        EXPECT_TRUE(report.isLossless());
    }
    auto overflowing = ToDoEvent::initWithDictionaryRepresentation({{"priority", huge}});
    EXPECT_EQ(overflowing->priorityOrdinal(), std::numeric_limits<std::int32_t>::max());
}

TEST(EventFileFormTest, WholeFilesThatYieldNoList)
{
    TemporaryDirectory folder;
    mirelda::test::writeFile(folder.file("garbage.plist"), "this is not a property list");
    // This file is a well-formed property list, but its root is a dictionary instead of an array,
    // so it gives no list either.
    mirelda::test::writeFile(folder.file("dictionary.plist"),
                             NSPropertyListSerialization::dataWithPropertyList(NSPropertyListDictionary{}));
    std::string full = NSPropertyListSerialization::dataWithPropertyList(NSPropertyListArray{fullElement()});
    // Half of a valid document ends before its closing tags. The event in it must not come back as
    // a partial list.
    mirelda::test::writeFile(folder.file("truncated.plist"), full.substr(0, full.size() / 2));
    mirelda::test::writeFile(folder.file("empty.plist"), "");
    // Nothing writes missing.plist, which makes it the case of an absent file. All five must give
    // no value, which callers can tell apart from an empty list.
    for (const char* name : {"missing.plist", "garbage.plist", "dictionary.plist", "truncated.plist", "empty.plist"})
        EXPECT_EQ(ToDoEvent::eventsFromContentsOfPropertyListURL(NSURL::fileURLWithPath(folder.file(name))),
                  std::nullopt)
            << name;
}

std::string emptyElements(std::size_t count)
{
    std::string body;
    for (std::size_t i = 0; i < count; ++i) body += "<dict/>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>" + body + "</array></plist>\n";
}

TEST(EventFileFormTest, AListThatCouldNotBeSavedIsRefusedWhileItIsRead)
{
    // Seven bytes of <dict/> are an event whose saved form takes some 200: a file of them can be
    // well within the size limit and still make a list that could never be saved.
    TemporaryDirectory folder;
    NSURL url = NSURL::fileURLWithPath(folder.file("events.plist"));
    std::string saved;
    {
        auto event = ToDoEvent::initWithTitle("", kDue);  // as an empty element reads
        event->setCategory(std::nullopt);
        event->setPriority(0.0f);
        NSPropertyListXML::Writer writer(saved);
        writer.beginArray();
        for (int i = 0; i < 100; ++i) event->writeDictionaryRepresentation(writer);
        writer.endArray();
        ASSERT_TRUE(writer.finish());
    }
    NSPropertyListSerialization::setMaximumFileSizeForTesting(saved.size());
    mirelda::test::writeFile(url.path(), emptyElements(100));
    PinnedClock clock(kReadingTime);
    ToDoEventReadReport report;
    auto fits = ToDoEvent::eventsFromContentsOfPropertyListURL(url, &report);
    mirelda::test::writeFile(url.path(), emptyElements(101));
    ToDoEventReadReport tooMany;
    auto beyond = ToDoEvent::eventsFromContentsOfPropertyListURL(url, &tooMany);
    NSPropertyListSerialization::setMaximumFileSizeForTesting(std::nullopt);

    ASSERT_TRUE(fits) << report.error;
    EXPECT_EQ(fits->size(), 100u);
    EXPECT_FALSE(beyond);
    EXPECT_EQ(tooMany.failure, NSPropertyListReadStatus::Failure::unreadable);
    EXPECT_NE(tooMany.error.find("saved list"), std::string::npos) << tooMany.error;
}

TEST(EventFileFormTest, WhatAFileMakesIsBoundedByItsSize)
{
    // Empty elements make events of many times their bytes: a few thousand are fine, a file that
    // is nothing but hundreds of thousands of them is refused before it fills memory.
    TemporaryDirectory folder;
    NSURL url = NSURL::fileURLWithPath(folder.file("events.plist"));
    mirelda::test::writeFile(url.path(), emptyElements(5000));
    auto few = ToDoEvent::eventsFromContentsOfPropertyListURL(url);
    ASSERT_TRUE(few);
    EXPECT_EQ(few->size(), 5000u);
    mirelda::test::writeFile(url.path(), emptyElements(150000));
    ToDoEventReadReport report;
    EXPECT_FALSE(ToDoEvent::eventsFromContentsOfPropertyListURL(url, &report));
    EXPECT_EQ(report.failure, NSPropertyListReadStatus::Failure::unreadable);
    EXPECT_NE(report.error.find("memory"), std::string::npos) << report.error;
}

// A binary property list of one event whose due date is seconds since 2001.
std::string binaryEventDueAt(double seconds)
{
    std::string out = "bplist00";
    std::vector<std::size_t> offsets;
    offsets.push_back(out.size());
    out += "\xA1\x01";  // array of one: object 1
    offsets.push_back(out.size());
    out += "\xD1\x02\x03";  // dictionary of one pair: key 2, value 3
    offsets.push_back(out.size());
    out += "\x57" "dueDate";
    offsets.push_back(out.size());
    out += '\x33';
    std::uint64_t bits;
    std::memcpy(&bits, &seconds, sizeof bits);
    for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>(bits >> shift);
    std::size_t table = out.size();
    for (std::size_t offset : offsets) out += static_cast<char>(offset);
    out += std::string(6, '\0');
    out += "\x01\x01";  // one-byte offsets and references
    auto bigEndian64 = [&](std::uint64_t v) {
        for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift);
    };
    bigEndian64(offsets.size());
    bigEndian64(0);
    bigEndian64(table);
    return out;
}

TEST(EventFileFormTest, AFileThatASaveWouldChangeIsOnlyPartlyRead)
{
    // Each of these files loads, but what a save writes back is not what the file holds: a
    // repeated key loses its first value, text XML cannot carry becomes U+FFFD, a date beyond the
    // years 1 to 9999 is clamped, a missing due date becomes the instant of reading. The report
    // must say so, so that the original is kept.
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array><dict>";
    const std::string due = "<key>dueDate</key><date>2026-12-26T09:00:00Z</date>";
    const std::string tail = "</dict></array></plist>\n";
    struct Case {
        const char* name;
        std::string file;
        std::size_t ToDoEventReadReport::*counter;
        std::string title;
    } cases[] = {
        {"a repeated title", head + due + "<key>title</key><string>first</string><key>title</key><string>second</string>" + tail,
         &ToDoEventReadReport::unreadableValues, "second"},
        {"a repeated priority", head + due + "<key>priority</key><real>1</real><key>priority</key><real>2</real>" + tail,
         &ToDoEventReadReport::unreadableValues, ""},
        {"a NUL in the title", head + due + "<key>title</key><string>a" + std::string(1, '\0') + "b</string>" + tail,
         &ToDoEventReadReport::changedValues, std::string("a\0b", 3)},
        {"a control character in the category", head + due + "<key>category</key><string>\x01</string>" + tail,
         &ToDoEventReadReport::changedValues, ""},
        {"no due date", head + "<key>title</key><string>t</string>" + tail, &ToDoEventReadReport::changedValues, "t"},
        {"a binary date of 1e300 seconds", binaryEventDueAt(1e300), &ToDoEventReadReport::changedValues, ""},
        {"a binary date of -1e12 seconds", binaryEventDueAt(-1e12), &ToDoEventReadReport::changedValues, ""},
    };
    TemporaryDirectory folder;
    NSURL url = NSURL::fileURLWithPath(folder.file("events.plist"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mirelda::test::writeFile(url.path(), c.file);
        ToDoEventReadReport report;
        auto events = ToDoEvent::eventsFromContentsOfPropertyListURL(url, &report);
        ASSERT_TRUE(events && events->size() == 1) << report.error;
        EXPECT_EQ((*events)[0]->title(), c.title);
        EXPECT_EQ(report.*c.counter, 1u);
        EXPECT_FALSE(report.isLossless());
    }
    // A binary date within the years, with a fraction of a second (which files never keep), is fine.
    mirelda::test::writeFile(url.path(), binaryEventDueAt(1e9 + 0.25));
    ToDoEventReadReport report;
    ASSERT_TRUE(ToDoEvent::eventsFromContentsOfPropertyListURL(url, &report));
    EXPECT_TRUE(report.isLossless());
}

TEST(EventFileFormTest, AKeyThatComesAgainWithAValueOfTheWrongTypeKeepsNothingOfTheFirst)
{
    // The later value is the one read, and a value of the wrong type reads as absent: what the
    // key held before must not stay in the event.
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array><dict>";
    const std::string tail = "</dict></array></plist>\n";
    struct Case {
        const char* key;
        std::string first;
        std::function<void(const ToDoEvent&)> expect;
    } cases[] = {
        {"title", "<string>first</string>", [](const ToDoEvent& e) { EXPECT_EQ(e.title(), ""); }},
        {"category", "<string>Home</string>", [](const ToDoEvent& e) { EXPECT_EQ(e.category(), std::nullopt); }},
        {"dueDate", "<date>2026-12-26T09:00:00Z</date>", [](const ToDoEvent& e) { EXPECT_EQ(e.dueDate(), kReadingTime); }},
        {"priority", "<real>2.5</real>", [](const ToDoEvent& e) { EXPECT_EQ(e.priority(), 0.0f); }},
        {"isCompleted", "<true/>", [](const ToDoEvent& e) { EXPECT_FALSE(e.isCompleted()); }},
        {"uid", std::string("<string>") + kUID + "</string>",
         [](const ToDoEvent& e) {
             EXPECT_NE(e.uid(), kUID);
             EXPECT_EQ(e.uid().size(), 36u);
         }},
        {"uid", "<string>not a UUID</string>", [](const ToDoEvent& e) { EXPECT_EQ(e.uid().size(), 36u); }},
        {"iCalendarProperties", "<string>DESCRIPTION:Bring the receipt\n</string>",
         [](const ToDoEvent& e) { EXPECT_EQ(e.iCalendarProperties(), ""); }},
    };
    PinnedClock clock(kReadingTime);
    TemporaryDirectory folder;
    NSURL url = NSURL::fileURLWithPath(folder.file("events.plist"));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.first);
        std::string key = std::string("<key>") + c.key + "</key>";
        mirelda::test::writeFile(url.path(), head + key + c.first + key + "<array/>" + tail);
        ToDoEventReadReport report;
        auto events = ToDoEvent::eventsFromContentsOfPropertyListURL(url, &report);
        ASSERT_TRUE(events && events->size() == 1) << report.error;
        c.expect(*(*events)[0]);
        EXPECT_EQ(report.unreadableValues, 1u);
        EXPECT_EQ(report.replacedValues, 1u);
        // The six keys every event writes, and no iCalendar text.
        EXPECT_EQ((*events)[0]->dictionaryRepresentation().size(), 6u);
    }
}

TEST(EventFileFormTest, AFileThatIsPlainOnlyAtFirstIsReadOnceWhole)
{
    // The fast reader makes events as it goes and gives up at the comment near the end; the
    // general reader then reads the file again, and what the first read made and counted is gone.
    TemporaryDirectory folder;
    NSURL url = NSURL::fileURLWithPath(folder.file("events.plist"));
    std::string body;
    for (int i = 0; i < 50; ++i)
        body += "<dict><key>title</key><string>e" + std::to_string(i) +
                "</string><key>title</key><string>again</string><key>x</key><true/>"
                "<key>dueDate</key><date>2026-12-26T09:00:00Z</date></dict>\n";
    for (const std::string& tail : {std::string(), std::string("<!-- edited by hand -->")}) {
        SCOPED_TRACE(tail.empty() ? "plain" : "with a comment");
        mirelda::test::writeFile(url.path(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>\n" +
                                                 body + tail + "</array></plist>\n");
        ToDoEventReadReport report;
        auto events = ToDoEvent::eventsFromContentsOfPropertyListURL(url, &report);
        ASSERT_TRUE(events) << report.error;
        EXPECT_EQ(events->size(), 50u);
        EXPECT_EQ((*events)[49]->title(), "again");
        EXPECT_EQ(report.unreadableValues, 50u);  // each element's first title
        EXPECT_EQ(report.ignoredKeys, 50u);
    }
}

TEST(EventFileFormTest, EmptyArrayIsAnEmptyListNotNone)
{
    TemporaryDirectory folder;
    auto events = ToDoEvent::eventsFromContentsOfPropertyListURL(writeArray(folder, {}));
    // An array without elements is a valid file, so a list has to be present and empty; only
    // unreadable files give no list.
    ASSERT_TRUE(events);
    EXPECT_TRUE(events->empty());
}

TEST(EventFileFormTest, ElementsThatAreNoDictionaryAreSkippedAndCounted)
{
    TemporaryDirectory folder;
    NSPropertyListDictionary second = fullElement();
    second["title"] = "Second";
    // The string, the integer and the inner array are skipped, giving a count of three, while the
    // two dictionaries around them stay in order.
    NSURL url = writeArray(folder, {fullElement(), "stray string", 7, second, NSPropertyListArray{}});
    ToDoEventReadReport report;
    auto events = ToDoEvent::eventsFromContentsOfPropertyListURL(url, &report);
    ASSERT_TRUE(events);
    ASSERT_EQ(events->size(), 2u);
    EXPECT_EQ((*events)[0]->title(), "Buy stamps");  // the file's order
    EXPECT_EQ((*events)[1]->title(), "Second");
    EXPECT_EQ(report.skippedElements, 3u);
    EXPECT_FALSE(report.isLossless());
}

TEST(EventFileFormTest, WritingAndReadingBackKeepsTheUserDataAndUIDWithNewIDs)
{
    TemporaryDirectory folder;
    auto full = ToDoEvent::initWithTitle("Dentist <10:30> & \"parking\" \xE2\x9C\x93", kDue.dateByAddingTimeInterval(0.75));
    full->setCategory("Health");
    full->setPriority(0.1f);
    full->setCompleted(true);
    auto bare = ToDoEvent::initWithTitle("", kDue);
    bare->setCategory(std::nullopt);
    bare->setPriority(-3.25f);

    ToDoEventArray written{full, bare};
    NSURL url = writeArray(folder, ToDoEvent::propertyListRepresentationForArrayOfEvents(written));
    auto read = ToDoEvent::eventsFromContentsOfPropertyListURL(url);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 2u);

    const auto& a = (*read)[0];
    EXPECT_EQ(a->title(), full->title());
    EXPECT_EQ(a->category(), std::optional<std::string>("Health"));
    EXPECT_EQ(a->dueDate(), kDue);  // whole seconds
    EXPECT_EQ(a->priority(), 0.1f);
    EXPECT_TRUE(a->isCompleted());
    EXPECT_FALSE(a->isEqual(full.get()));
    EXPECT_EQ(a->uid(), full->uid());

    const auto& b = (*read)[1];
    EXPECT_EQ(b->title(), "");
    EXPECT_EQ(b->category(), std::optional<std::string>(""));  // none became the empty string
    EXPECT_EQ(b->priority(), -3.25f);
    EXPECT_FALSE(b->isCompleted());
    EXPECT_EQ(b->uid(), bare->uid());

    // Reading the same file again gives yet other events.
    auto again = ToDoEvent::eventsFromContentsOfPropertyListURL(url);
    std::set<std::uint64_t> ids;
    for (const auto& list : {*read, *again})
        for (const auto& e : list) ids.insert(e->uniqueID());
    EXPECT_EQ(ids.size(), 4u);
}

TEST(EventFileFormTest, AnEventWritesItselfAsItsDictionaryReadsBack)
{
    // A saved file is written by the events themselves; it must read back as their dictionaries
    // do, for every kind of event (the event writes its priority as the float it is, shorter than
    // the double of its dictionary).
    auto full = ToDoEvent::initWithTitle("Dentist <10:30> & \"parking\"", kDue);
    full->setCategory("Health");
    full->setCompleted(true);
    full->setPriority(2.7f);
    auto undated = ToDoEvent::initWithTitle("Someday");
    undated->setDueDate(std::nullopt);
    undated->setCategory(std::nullopt);
    auto odd = ToDoEvent::initWithTitle("", kDue);
    odd->setPriority(std::numeric_limits<float>::quiet_NaN());
    auto imported = ToDoEvent::initWithTitle("From a calendar", kDue);
    imported->setICalendarProperties("BEGIN:VTODO\nDESCRIPTION:Bring <both> copies & a pen\nEND:VTODO\n");
    for (const auto& event : {full, undated, odd, imported}) {
        SCOPED_TRACE(event->description());
        std::string direct;
        NSPropertyListXML::Writer writer(direct);
        event->writeDictionaryRepresentation(writer);
        ASSERT_TRUE(writer.finish());
        auto fromDirect = NSPropertyListSerialization::propertyListWithData(direct);
        auto fromDictionary = NSPropertyListSerialization::propertyListWithData(
            NSPropertyListSerialization::dataWithPropertyList(event->dictionaryRepresentation()));
        ASSERT_TRUE(fromDirect && fromDictionary) << direct;
        auto a = ToDoEvent::initWithDictionaryRepresentation(*fromDirect->get<NSPropertyListDictionary>());
        auto b = ToDoEvent::initWithDictionaryRepresentation(*fromDictionary->get<NSPropertyListDictionary>());
        EXPECT_EQ(a->title(), b->title());
        EXPECT_EQ(a->category(), b->category());
        EXPECT_EQ(a->isCompleted(), b->isCompleted());
        EXPECT_EQ(a->dueDate().has_value(), b->dueDate().has_value());
        EXPECT_EQ(std::isnan(a->priority()), std::isnan(event->priority()));
        EXPECT_EQ(std::isnan(b->priority()), std::isnan(event->priority()));
        if (!std::isnan(event->priority())) {
            EXPECT_EQ(a->priority(), event->priority());
            EXPECT_EQ(b->priority(), event->priority());
        }
        // The values the saver writes from are the same element.
        std::string fromValues;
        NSPropertyListXML::Writer valuesWriter(fromValues);
        event->values().writeDictionaryRepresentation(valuesWriter);
        ASSERT_TRUE(valuesWriter.finish());
        EXPECT_EQ(fromValues, direct);
    }
    EXPECT_EQ(imported->dictionaryRepresentation().at("iCalendarProperties"),
              NSPropertyListValue(imported->iCalendarProperties()));
}

TEST(EventFileFormTest, UndatedEventIsWrittenWithoutDateAndReadsBackDueAtReading)
{
    TemporaryDirectory folder;
    auto event = ToDoEvent::initWithTitle("Someday");
    event->setDueDate(std::nullopt);
    NSURL url = writeArray(folder, ToDoEvent::propertyListRepresentationForArrayOfEvents({event}));
    // The clock is pinned only after the file is written: the date that comes back belongs to the
    // reading, not to the writing.
    PinnedClock clock(kReadingTime);
    auto read = ToDoEvent::eventsFromContentsOfPropertyListURL(url);
    ASSERT_TRUE(read && read->size() == 1);
    EXPECT_EQ((*read)[0]->dueDate(), kReadingTime);
}

TEST(EventFileFormTest, OneValueNoReaderCanReadCostsOnlyThatValue)
{
    // The three events of a file as a person might have edited it by hand; each line spoils one
    // value of the middle event. The list still loads, that value reads as if absent, and the
    // report says the file was not read whole.
    struct Case {
        const char* name;
        const char* middle;
        std::string title;
        std::optional<NSDate> dueDate;  // none: the instant of reading
        float priority;
    } cases[] = {
        {"real beyond double",
         "<key>title</key><string>b</string><key>priority</key><real>1e400</real><key>dueDate</key><date>2026-12-26T09:00:00Z</date>",
         "b", kDue, INFINITY},
        {"year 0000", "<key>title</key><string>b</string><key>dueDate</key><date>0000-01-01T00:00:00Z</date>", "b",
         std::nullopt, 0.0f},
        {"invalid UTF-8 in the title", "<key>title</key><string>b\xFF</string><key>dueDate</key><date>2026-12-26T09:00:00Z</date>",
         "", kDue, 0.0f},
    };
    PinnedClock clock(kReadingTime);
    const std::string due = "<key>dueDate</key><date>2026-12-26T09:00:00Z</date>";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory folder;
        std::string xml = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>") +
                          "<dict><key>title</key><string>a</string>" + due + "</dict><dict>" + c.middle +
                          "</dict><dict><key>title</key><string>c</string>" + due + "</dict></array></plist>\n";
        mirelda::test::writeFile(folder.file("events.plist"), xml);
        ToDoEventReadReport report;
        auto events = ToDoEvent::eventsFromContentsOfPropertyListURL(NSURL::fileURLWithPath(folder.file("events.plist")), &report);
        ASSERT_TRUE(events);
        ASSERT_EQ(events->size(), 3u);
        EXPECT_EQ((*events)[0]->title(), "a");
        EXPECT_EQ((*events)[2]->title(), "c");
        const auto& middle = *(*events)[1];
        EXPECT_EQ(middle.title(), c.title);
        EXPECT_EQ(middle.dueDate(), c.dueDate.value_or(kReadingTime));
        EXPECT_EQ(middle.priority(), c.priority);
        // A value of double's range is no loss; the others are.
        EXPECT_EQ(report.isLossless(), std::string(c.name) == "real beyond double");
        EXPECT_EQ(report.unreadableValues, std::string(c.name) == "real beyond double" ? 0u : 1u);
    }
}
