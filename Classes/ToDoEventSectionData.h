#pragma once
// What a sectioned table shows of a list of events: the visible ones (completed events may be
// hidden), ordered by date or by priority, cut into consecutive sections (one per calendar day,
// or one per priority ordinal, or a single section).
//
// The source list is copied at creation and never changes; the ordered list and the section
// ranges are computed on first use and kept until a setting changes value. Changing an event's
// fields afterwards does not reorder anything: the owner builds a new object instead.
//
// Orders other than ToDoEventOrderByDate and ToDoEventOrderByPriority are kept as set and order
// the events as ToDoEventOrderByDate does (due date, then priority); grouping then puts every
// event in one section.
//
// Ties are broken the same way every time, whatever order the source list had: by date, equal
// instants go by priority; by priority, equal priorities go by due date; events equal in both
// then go by title (localizedCompare) and last by unique identifier.
//
// Events without a due date come after all dated ones and, grouped by day, form one section of
// their own. A NaN priority sorts before every number (comparePriority calls it smaller on
// either side, which is no order a sort may rely on).
//
// Main thread only.

#include "NSIndexPath.h"
#include "NSObject.h"
#include "ToDoEvent.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The two orders the lists use (setOrder keeps any other value too, ordering as by date).
enum ToDoEventOrder : std::int32_t {
    ToDoEventOrderByDate = 0,
    ToDoEventOrderByPriority = 1,
};

// Posted, with the section data as sender and no user info, after a setting changed value.
extern const std::string ToDoEventSectionDataDidChange;

// The events of one section: positions location to location + length - 1 of the ordered list.
struct ToDoEventSectionRange {
    std::uint32_t location = 0;
    std::uint32_t length = 0;
    bool operator==(const ToDoEventSectionRange&) const = default;
};

class ToDoEventSectionData : public NSObject {
public:
    using EventComparator = NSComparisonResult (ToDoEvent::*)(const ToDoEvent&) const;

    // Keeps its own copy of the list; the events themselves are shared. Null entries are left out.
    static std::shared_ptr<ToDoEventSectionData> initWithSourceEvents(const ToDoEventArray& events);
    // The same, taking the list itself rather than a copy (a caller that built it for this).
    static std::shared_ptr<ToDoEventSectionData> initWithSourceEvents(ToDoEventArray&& events);

    bool hideCompletedEvents() const { return hideCompletedEvents_; }
    void setHideCompletedEvents(bool hide);
    std::int32_t order() const { return sortOrder_; }
    void setOrder(std::int32_t order);
    bool groupIntoSections() const { return groupIntoSections_; }
    void setGroupIntoSections(bool group);

    std::size_t countOfSections() const;
    // Callers ask only within the counts they were given. Beyond them the answers are still
    // defined: a section past the last has no events, and an index path past the list has no event.
    std::size_t countOfEventsInSection(std::size_t section) const;
    // The section's first position plus the row; the row is not checked against the section.
    // A section past the last gives the length of the ordered list.
    std::size_t indexInFilteredEventsForSectionPath(const NSIndexPath& indexPath) const;
    std::shared_ptr<ToDoEvent> eventAtIndexPath(const NSIndexPath& indexPath) const;
    // Where the event (this very object) is shown; none when the list does not show it.
    std::optional<NSIndexPath> indexPathForEvent(const ToDoEvent& event) const;

    const ToDoEventArray& orderedFilteredEvents() const;
    // The events of this list (as ordered and filtered now) for which passes(position in
    // orderedFilteredEvents, event) is true, in this order and with these settings, nothing
    // sorted again: a find narrowing a long list. Its sections are cut anew from what passes.
    std::shared_ptr<ToDoEventSectionData> sectionDataNarrowedTo(
        const std::function<bool(std::size_t, const ToDoEvent&)>& passes) const;
    const std::vector<ToDoEventSectionRange>& sectionRanges() const;

    // Whether event continues the section of previous, the event before it (none: the first).
    bool shouldGroupEvent(const ToDoEvent* event, const ToDoEvent* previous) const;
    bool shouldGroupEventByDate(const ToDoEvent& event, const ToDoEvent& other) const;
    bool shouldGroupEventByPriority(const ToDoEvent& event, const ToDoEvent& other) const;
    // compareDatesAndPriority for the date order (and orders without a name), comparePriority
    // for the priority order.
    EventComparator eventComparator() const;
    bool isEventVisible(const ToDoEvent& event) const;

    // Drops the ordered list and the ranges; posts ToDoEventSectionDataDidChange when asked to.
    void releaseCalculatedDataPostingChangeNotification(bool post);

    explicit ToDoEventSectionData(ToDoEventArray events);
    ~ToDoEventSectionData() override;

private:

    ToDoEventArray unorderedUnfilteredEvents_;
    bool hideCompletedEvents_ = false;
    std::int32_t sortOrder_ = ToDoEventOrderByDate;
    mutable std::optional<ToDoEventArray> orderedFilteredEvents_;
    bool groupIntoSections_ = false;
    mutable std::optional<std::vector<ToDoEventSectionRange>> sectionRanges_;

    // What each event of the ordered list was ordered by, position for position: read once per
    // event, so that neither the sort nor the day sections follow a pointer per comparison.
    // Present exactly while orderedFilteredEvents_ is.
    struct OrderKey {
        double dueDate;  // +infinity when the event has none (or one that is no number)
        float priority;
        std::uint32_t index;  // into the visible events while sorting; top bit: no due date
        bool undated() const { return index & kUndated; }
    };
    static constexpr std::uint32_t kUndated = 0x80000000u;
    static OrderKey orderKeyFor(const ToDoEvent& event, std::uint32_t index);
    // Puts the runs of keys of equal due date and priority in title order, then identifier order.
    static void orderTies(std::vector<OrderKey>& keys, const ToDoEventArray& visible);
    mutable std::vector<OrderKey> orderKeys_;
};
