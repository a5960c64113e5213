#include "ToDoEventSectionData.h"

#include "NSDateAdditions.h"
#include "NSNotificationCenter.h"

#include <algorithm>

const std::string ToDoEventSectionDataDidChange = "ToDoEventSectionDataDidChange";

ToDoEventSectionData::ToDoEventSectionData(ToDoEventArray events) : unorderedUnfilteredEvents_(std::move(events)) {}

ToDoEventSectionData::~ToDoEventSectionData() = default;

std::shared_ptr<ToDoEventSectionData> ToDoEventSectionData::initWithSourceEvents(const ToDoEventArray& events)
{
    ToDoEventArray own;
    own.reserve(events.size());
    std::copy_if(events.begin(), events.end(), std::back_inserter(own), [](const auto& e) { return e != nullptr; });
    return std::make_shared<ToDoEventSectionData>(std::move(own));
}

void ToDoEventSectionData::setHideCompletedEvents(bool hide)
{
    if (hide == hideCompletedEvents_) return;
    hideCompletedEvents_ = hide;
    releaseCalculatedDataPostingChangeNotification(true);
}

void ToDoEventSectionData::setOrder(std::int32_t order)
{
    if (order == sortOrder_) return;
    sortOrder_ = order;
    releaseCalculatedDataPostingChangeNotification(true);
}

void ToDoEventSectionData::setGroupIntoSections(bool group)
{
    if (group == groupIntoSections_) return;
    groupIntoSections_ = group;
    releaseCalculatedDataPostingChangeNotification(true);
}

void ToDoEventSectionData::releaseCalculatedDataPostingChangeNotification(bool post)
{
    orderedFilteredEvents_.reset();
    sectionRanges_.reset();
    if (post)
        NSNotificationCenter::defaultCenter().postNotificationName(ToDoEventSectionDataDidChange, shared_from_this());
}

bool ToDoEventSectionData::isEventVisible(const ToDoEvent& event) const
{
    return !hideCompletedEvents_ || !event.isCompleted();
}

ToDoEventSectionData::EventComparator ToDoEventSectionData::eventComparator() const
{
    return sortOrder_ == ToDoEventOrderByPriority ? &ToDoEvent::comparePriority : &ToDoEvent::compareDatesAndPriority;
}

const ToDoEventArray& ToDoEventSectionData::orderedFilteredEvents() const
{
    if (!orderedFilteredEvents_) {
        ToDoEventArray list;
        list.reserve(unorderedUnfilteredEvents_.size());
        for (const auto& event : unorderedUnfilteredEvents_)
            if (isEventVisible(*event)) list.push_back(event);
        // A merge sort never reads outside the list, even when the comparison is no strict
        // order: comparePriority calls NaN smaller than everything, on either side.
        EventComparator compare = eventComparator();
        std::stable_sort(list.begin(), list.end(), [compare](const auto& a, const auto& b) {
            return ((*a).*compare)(*b) == NSOrderedAscending;
        });
        orderedFilteredEvents_ = std::move(list);
    }
    return *orderedFilteredEvents_;
}

const std::vector<ToDoEventSectionRange>& ToDoEventSectionData::sectionRanges() const
{
    if (!sectionRanges_) {
        const ToDoEventArray& events = orderedFilteredEvents();
        // One calendar for the whole pass: the day of consecutive events is then mostly known
        // from the calendar's remembered days, without an ICU computation per pair.
        std::shared_ptr<NSCalendar> calendar;
        if (groupIntoSections_ && sortOrder_ != ToDoEventOrderByPriority) calendar = NSCalendar::currentCalendar();
        std::vector<ToDoEventSectionRange> ranges;
        std::uint32_t start = 0;
        std::uint32_t length = 0;
        const ToDoEvent* previous = nullptr;
        for (const auto& event : events) {
            if (shouldGroupEvent(event.get(), previous, calendar.get())) {
                ++length;
            } else {
                ranges.push_back({start, length});
                start += length;
                length = 1;
            }
            previous = event.get();
        }
        if (length != 0) ranges.push_back({start, length});
        sectionRanges_ = std::move(ranges);
    }
    return *sectionRanges_;
}

std::size_t ToDoEventSectionData::countOfSections() const
{
    return sectionRanges().size();
}

std::size_t ToDoEventSectionData::countOfEventsInSection(std::size_t section) const
{
    return sectionRanges()[section].length;
}

std::size_t ToDoEventSectionData::indexInFilteredEventsForSectionPath(const NSIndexPath& indexPath) const
{
    return sectionRanges()[indexPath.section()].location + indexPath.row();
}

std::shared_ptr<ToDoEvent> ToDoEventSectionData::eventAtIndexPath(const NSIndexPath& indexPath) const
{
    return orderedFilteredEvents()[indexInFilteredEventsForSectionPath(indexPath)];
}

bool ToDoEventSectionData::shouldGroupEvent(const ToDoEvent* event, const ToDoEvent* previous) const
{
    return shouldGroupEvent(event, previous, nullptr);
}

bool ToDoEventSectionData::shouldGroupEvent(const ToDoEvent* event, const ToDoEvent* previous,
                                            const NSCalendar* calendar) const
{
    if (!event || !previous) return true;
    if (!groupIntoSections_) return true;
    switch (sortOrder_) {
    case ToDoEventOrderByDate: return fallOnSameDay(*event, *previous, calendar);
    case ToDoEventOrderByPriority: return shouldGroupEventByPriority(*event, *previous);
    default: return true;
    }
}

bool ToDoEventSectionData::shouldGroupEventByDate(const ToDoEvent& event, const ToDoEvent& other) const
{
    return fallOnSameDay(event, other, nullptr);
}

bool ToDoEventSectionData::fallOnSameDay(const ToDoEvent& event, const ToDoEvent& other, const NSCalendar* calendar)
{
    const auto& a = event.dueDate();
    const auto& b = other.dueDate();
    // Events without a due date sort last and share one section of their own.
    if (!a || !b) return !a && !b;
    return calendar ? isYearMonthAndDayEqual(*a, *b, *calendar) : isYearMonthAndDayEqual(*a, *b);
}

bool ToDoEventSectionData::shouldGroupEventByPriority(const ToDoEvent& event, const ToDoEvent& other) const
{
    return event.priorityOrdinal() == other.priorityOrdinal();
}
