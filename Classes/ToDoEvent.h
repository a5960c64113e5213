#pragma once
// One to-do item, and the file form of lists of them.
//
// Identity is the 64-bit uniqueID alone: equality and hash ignore the user's data, so an event
// can be edited while a set holds it. Every construction and every copy draws a fresh ID.
//
// Every setter announces its property by key-value observation, whether or not the value
// changed. The change's values are std::any holding the property's own type:
//   title       std::string
//   category    std::optional<std::string>
//   dueDate     std::optional<NSDate>
//   completed   bool                       (key "completed")
//   priority    float
//   uniqueID    std::uint64_t
//   uid         std::string
//   iCalendarProperties  std::string

#include "NSDate.h"
#include "NSObject.h"
#include "NSPropertyListSerialization.h"
#include "NSPropertyListValue.h"
#include "NSPropertyListXML.h"
#include "NSURL.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ToDoEvent;
using ToDoEventArray = std::vector<std::shared_ptr<ToDoEvent>>;

// What reading a file had to give up. Anything here means the file held more than the events
// made from it show, so whoever replaces the file keeps the old bytes first.
struct ToDoEventReadReport {
    std::size_t skippedElements = 0;  // array elements that were no dictionary
    std::size_t replacedValues = 0;   // values of the wrong type, read as if the key were absent
    std::size_t ignoredKeys = 0;      // keys of no meaning to the app (another program's additions)
    std::size_t unreadableValues = 0;  // values the reader could not read at all, read as absent
    // Values that saving would write otherwise than the file has them: text XML cannot carry, a
    // date beyond the years a file may hold, a due date the file leaves out (the reading's instant).
    std::size_t changedValues = 0;
    // When no list could be read: whether the file is missing, could not be read (permissions,
    // I/O) or held no list, and why.
    NSPropertyListReadStatus::Failure failure = NSPropertyListReadStatus::Failure::none;
    std::string error;

    bool isLossless() const
    {
        return skippedElements == 0 && replacedValues == 0 && ignoredKeys == 0 && unreadableValues == 0 &&
               changedValues == 0;
    }
};

// An event's user data, apart from its identity: what an edit changes and an undo puts back, and
// what a save writes (made on the main thread, it can be read and written on any other).
struct ToDoEventValues {
    std::string title;
    std::optional<std::string> category;
    std::optional<NSDate> dueDate;
    bool completed = false;
    float priority = 0.0f;
    // Written with the rest; setValues leaves an event's UID as it is (an identity, not an edit).
    std::string uid = {};
    std::string iCalendarProperties = {};

    // The same file element as ToDoEvent::writeDictionaryRepresentation.
    void writeDictionaryRepresentation(NSPropertyListXML::Writer& writer) const;
};

class ToDoEvent : public NSObject {
public:
    // Use the init factories; the constructor is public for std::make_shared and the class registry.
    ToDoEvent() = default;

    // None as title gives the empty string; none as due date the current instant.
    static std::shared_ptr<ToDoEvent> initWithTitle(const std::optional<std::string>& title);
    static std::shared_ptr<ToDoEvent> initWithTitle(const std::optional<std::string>& title,
                                                    const std::optional<NSDate>& dueDate);
    // One file element. A value of the wrong type is read as if its key were absent; it and any
    // key the app does not know are counted in the report, and so is a value that saving would change.
    static std::shared_ptr<ToDoEvent> initWithDictionaryRepresentation(const NSPropertyListDictionary& dictionary,
                                                                       ToDoEventReadReport* report = nullptr);

    // Same user data and UID, fresh uniqueID. An event without due date gives a copy due now.
    std::shared_ptr<ToDoEvent> copy() const;
    std::shared_ptr<ToDoEvent> copyWithZone(void* zone) const;

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    // None and the empty string both mean "no category".
    const std::optional<std::string>& category() const { return category_; }
    void setCategory(const std::optional<std::string>& category);
    std::optional<NSDate> dueDate() const { return hasDueDate_ ? std::optional(dueDate_) : std::nullopt; }
    void setDueDate(const std::optional<NSDate>& dueDate);
    bool isCompleted() const { return completed_; }
    void setCompleted(bool completed);
    float priority() const { return priority_; }
    void setPriority(float priority);
    std::uint64_t uniqueID() const { return uniqueID_; }
    void setUniqueID(std::uint64_t uniqueID);
    // The identity that lasts and leaves the app (the iCalendar UID): a new event gets a fresh
    // RFC 4122 UUID string, a copy keeps its source's, the file keeps it under "uid". An element
    // read without one keeps the one made for it, and the next save writes it. uniqueID stays
    // the in-memory identity that equality goes by.
    // Held as the UUID's 16 bytes and the case of its digits (any other text as it is): the text
    // is made when asked for or written.
    std::string uid() const;
    void setUid(const std::string& uid);
    // What a calendar file gave the event beyond what the app shows (a description, alarms,
    // recurrence, other programs' X- properties, its time stamps, further categories), kept so
    // that writing it out again loses nothing: the iCalendar text of a VTODO holding just those,
    // as libical writes it (lines ended by "\n"); empty for an event that never came from one.
    // A copy keeps it; the file keeps it under "iCalendarProperties" when there is any.
    const std::string& iCalendarProperties() const;
    void setICalendarProperties(const std::string& properties);

    // The three levels a person picks a priority from, lower sorting first: High (1), Normal (2)
    // and Low (3). Any priority belongs to the nearest: High below 1.5 (a new event's 0.1
    // included), Low from 2.5, Normal between and for NaN.
    enum class PriorityLevel { High = 0, Normal = 1, Low = 2 };
    static PriorityLevel priorityLevelForPriority(float priority);
    static float priorityForLevel(PriorityLevel level);
    // "High", "Normal", "Low".
    static std::string nameOfPriorityLevel(PriorityLevel level);

    ToDoEventValues values() const;
    // Title, category, completion, due date, priority and iCalendar properties, in that order, each
    // through its setter. The UID stays.
    void setValues(const ToDoEventValues& values);

    // What the event holds on the heap beyond its own object: its texts and its rarely present values.
    std::size_t heapBytes() const;

    // The priority truncated toward zero. NaN gives 0; values beyond the 32-bit range (infinities
    // included) saturate at INT32_MIN or INT32_MAX.
    std::int32_t priorityOrdinal() const;

    bool isEqual(const NSObject* other) const override;
    bool isEqual(const std::shared_ptr<NSObject>& other) const { return isEqual(other.get()); }
    std::size_t hash() const override;

    // Ascending when this event sorts first. NaN on either side gives ascending.
    NSComparisonResult comparePriority(const ToDoEvent& other) const;
    // By due date, then by priority. An event without due date sorts after one with a due date.
    NSComparisonResult compareDatesAndPriority(const ToDoEvent& other) const;

    // "<ToDoEvent: 0x...> - completed=0, due=2026-12-22 09:00:00 +0000, priority=0.10000000, [Home -> Title]";
    // an absent category or due date shows as "(null)".
    std::string description() const override;

    // The file element: "title", "category" (the empty string for none), "priority", "isCompleted",
    // "uid", and "dueDate" and "iCalendarProperties" only when there are any.
    NSPropertyListDictionary dictionaryRepresentation() const;
    // The same element written straight through a writer, as a file of many events is saved, or
    // only measured.
    void writeDictionaryRepresentation(NSPropertyListXML::Writer& writer) const;
    void writeDictionaryRepresentation(NSPropertyListXML::Measure& measure) const;

    // None when the file yields no array (missing, unreadable, no property list, another root).
    // Elements that are no dictionary are skipped and counted in the report.
    static std::optional<ToDoEventArray> eventsFromContentsOfPropertyListURL(const NSURL& url,
                                                                             ToDoEventReadReport* report = nullptr);
    static NSPropertyListArray propertyListRepresentationForArrayOfEvents(const ToDoEventArray& events);

private:
    // Makes the events of file elements (ToDoEvent.cpp).
    class ElementReader;

    // The UID's text when it is a UUID's: its digits in lower or in upper case; any other text
    // (empty included) is kept in the rare values.
    enum class UIDForm : std::uint8_t { text, lowerUUID, upperUUID };
    // What most events lack, behind one pointer: null when both are empty.
    struct RareValues {
        std::string uid;  // when the UID is no UUID's text
        std::string iCalendarProperties;
    };
    RareValues& rareValues();
    void releaseEmptyRareValues();
    void assignUid(std::string_view uid);
    void assignFreshUid();
    bool uidIsEmpty() const { return uidForm_ == UIDForm::text && (!rareValues_ || rareValues_->uid.empty()); }
    // The UID's text, in buffer when it is made from the bytes.
    std::string_view uidText(char (&buffer)[36]) const;
    template <typename Writer> void writeTo(Writer& writer) const;

    // Declared first: it fits beside the base's last member, where the base leaves room.
    float priority_ = 0.0f;
    std::string title_;
    std::optional<std::string> category_;
    NSDate dueDate_;  // when hasDueDate_
    std::uint64_t uniqueID_ = 0;
    std::array<std::uint8_t, 16> uidBytes_{};
    std::unique_ptr<RareValues> rareValues_;
    bool hasDueDate_ = false;
    bool completed_ = false;
    UIDForm uidForm_ = UIDForm::text;
};

// Set and map helpers: events are the same element exactly when they are equal (same uniqueID).
struct ToDoEventHash {
    // The same value as the event's hash, cheap enough that a set need not keep it in each node.
    std::size_t operator()(const std::shared_ptr<ToDoEvent>& event) const noexcept
    {
        return event ? std::hash<std::uint64_t>{}(event->uniqueID()) : 0;
    }
};
struct ToDoEventEqual {
    // isEqual between two events, without its check that the other is one.
    bool operator()(const std::shared_ptr<ToDoEvent>& a, const std::shared_ptr<ToDoEvent>& b) const noexcept
    {
        return a && b ? a->uniqueID() == b->uniqueID() : a == b;
    }
};
