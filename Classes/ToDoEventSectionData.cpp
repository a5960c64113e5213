#include "ToDoEventSectionData.h"

#include "NSCalendar.h"
#include "NSDateAdditions.h"
#include "NSNotificationCenter.h"
#include "NSStringCompare.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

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

std::shared_ptr<ToDoEventSectionData> ToDoEventSectionData::initWithSourceEvents(ToDoEventArray&& events)
{
    std::erase(events, nullptr);
    return std::make_shared<ToDoEventSectionData>(std::move(events));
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
    orderKeys_.clear();
    sectionRanges_.reset();
    // weak_from_this: an object not held by a shared_ptr still posts, with no sender.
    if (post)
        NSNotificationCenter::defaultCenter().postNotificationName(ToDoEventSectionDataDidChange, weak_from_this().lock());
}

bool ToDoEventSectionData::isEventVisible(const ToDoEvent& event) const
{
    return !hideCompletedEvents_ || !event.isCompleted();
}

ToDoEventSectionData::EventComparator ToDoEventSectionData::eventComparator() const
{
    return sortOrder_ == ToDoEventOrderByPriority ? &ToDoEvent::comparePriority : &ToDoEvent::compareDatesAndPriority;
}

namespace {

// comparePriority: ascending, and NaN, which it calls smaller on either side, first. Unlike the
// comparison itself this is a strict weak order, as std::sort needs; the two agree wherever the
// comparison is consistent.
inline bool priorityBefore(float a, float b)
{
    if (std::isnan(a)) return !std::isnan(b);
    return !std::isnan(b) && a < b;
}

// Spreads the keys over about n / 8 buckets by a value the order rises with (the due date, or
// the priority), then sorts each bucket, a few keys, with the whole order. A key whose value is
// no number (an undated event, a NaN priority) goes to a bucket of its own, first or last. For
// values spread over a range, as due dates are, this is about twice as fast as sorting the whole
// list with the order, which is what lets the list be rebuilt after every change of the store.
// Values of no use for spreading (all equal, or an infinite range) fall back to the plain sort.
template <typename Key, typename Value, typename Less>
void spreadSort(std::vector<Key>& keys, Value value, bool unplacedFirst, Less less)
{
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (const Key& k : keys) {
        double v = value(k);
        if (!std::isnan(v)) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    const std::size_t buckets = keys.size() / 8 + 1;
    const double scale = static_cast<double>(buckets - 1) / (hi - lo);
    if (!std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(scale)) {
        std::sort(keys.begin(), keys.end(), less);
        return;
    }
    // Bucket 0 and buckets + 1 hold the keys without a value; 1 to buckets the others, in rising
    // order of value: the index never falls as the value rises.
    auto bucketOf = [&](const Key& k) -> std::size_t {
        double v = value(k);
        if (std::isnan(v)) return unplacedFirst ? 0 : buckets + 1;
        return 1 + std::min(buckets - 1, static_cast<std::size_t>((v - lo) * scale));
    };
    std::vector<std::uint32_t> starts(buckets + 3, 0);
    for (const Key& k : keys) ++starts[bucketOf(k) + 1];
    for (std::size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
    std::vector<Key> spread(keys.size());
    std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
    for (const Key& k : keys) spread[next[bucketOf(k)]++] = k;
    for (std::size_t i = 0; i + 1 < starts.size(); ++i)
        if (starts[i + 1] - starts[i] > 1) std::sort(spread.begin() + starts[i], spread.begin() + starts[i + 1], less);
    keys.swap(spread);
}

// Below this many events the plain sort is as quick.
constexpr std::size_t kSpreadSortFrom = 256;

}  // namespace

ToDoEventSectionData::OrderKey ToDoEventSectionData::orderKeyFor(const ToDoEvent& event, std::uint32_t index)
{
    const auto& due = event.dueDate();
    double seconds = due ? due->timeIntervalSinceReferenceDate() : 0.0;
    // Undated events sort after every dated one: +infinity, above the largest dated key. A due
    // date that is no number has no place among the others and goes with them.
    if (!due || std::isnan(seconds)) return {HUGE_VAL, event.priority(), index | kUndated};
    return {std::min(seconds, std::numeric_limits<double>::max()), event.priority(), index};
}

void ToDoEventSectionData::orderTies(std::vector<OrderKey>& keys, const ToDoEventArray& visible)
{
    // Both orders leave events of the same due date and priority side by side; among them the
    // title decides (as the user's language sorts text), then the identifier, so the list
    // never depends on the order the store's set happens to hold its events in.
    auto tied = [](const OrderKey& a, const OrderKey& b) {
        return a.dueDate == b.dueDate && !priorityBefore(a.priority, b.priority) && !priorityBefore(b.priority, a.priority);
    };
    struct Tie {
        std::string titleKey;
        std::uint64_t uniqueID;
        OrderKey key;
    };
    std::vector<Tie> run;
    std::vector<std::string_view> titles;
    for (std::size_t start = 0; start < keys.size();) {
        std::size_t end = start + 1;
        while (end < keys.size() && tied(keys[start], keys[end])) ++end;
        if (end - start > 1) {
            // Collation keys, one per event, rather than a collation per comparison.
            titles.clear();
            for (std::size_t i = start; i < end; ++i) titles.push_back(visible[keys[i].index & ~kUndated]->title());
            std::vector<std::string> titleKeys = localizedSortKeys(titles);
            run.clear();
            for (std::size_t i = start; i < end; ++i)
                run.push_back({std::move(titleKeys[i - start]), visible[keys[i].index & ~kUndated]->uniqueID(), keys[i]});
            std::sort(run.begin(), run.end(), [](const Tie& a, const Tie& b) {
                return std::tie(a.titleKey, a.uniqueID) < std::tie(b.titleKey, b.uniqueID);
            });
            for (std::size_t i = start; i < end; ++i) keys[i] = run[i - start].key;
        }
        start = end;
    }
}

const ToDoEventArray& ToDoEventSectionData::orderedFilteredEvents() const
{
    if (!orderedFilteredEvents_) {
        ToDoEventArray visible;
        std::vector<OrderKey> keys;
        visible.reserve(unorderedUnfilteredEvents_.size());
        keys.reserve(unorderedUnfilteredEvents_.size());
        for (const auto& event : unorderedUnfilteredEvents_) {
            if (!isEventVisible(*event)) continue;
            auto index = static_cast<std::uint32_t>(visible.size());
            keys.push_back(orderKeyFor(*event, index));
            visible.push_back(event);
        }
        // The keys give the order of the comparison eventComparator() names: comparePriority, or
        // compareDatesAndPriority (due date, undated events after dated ones, then priority).
        // Sorting them, rather than the events through that comparison, spares two pointers
        // into scattered events per comparison, which is most of the cost of a large list.
        // Equal priorities go by due date (undated last), as equal dates go by priority.
        auto priorityOrder = [](const OrderKey& a, const OrderKey& b) {
            return priorityBefore(a.priority, b.priority) ||
                   (!priorityBefore(b.priority, a.priority) && a.dueDate < b.dueDate);
        };
        auto dateOrder = [](const OrderKey& a, const OrderKey& b) {
            return a.dueDate < b.dueDate || (a.dueDate == b.dueDate && priorityBefore(a.priority, b.priority));
        };
        const bool byPriority = eventComparator() == &ToDoEvent::comparePriority;
        if (keys.size() < kSpreadSortFrom) {
            if (byPriority) std::sort(keys.begin(), keys.end(), priorityOrder);
            else std::sort(keys.begin(), keys.end(), dateOrder);
        } else if (byPriority) {
            // NaN first, as priorityBefore has it.
            spreadSort(keys, [](const OrderKey& k) { return static_cast<double>(k.priority); }, true, priorityOrder);
        } else {
            // Undated events last.
            spreadSort(keys, [](const OrderKey& k) { return k.undated() ? std::nan("") : k.dueDate; }, false, dateOrder);
        }
        orderTies(keys, visible);
        ToDoEventArray list;
        list.reserve(keys.size());
        for (const auto& key : keys) list.push_back(std::move(visible[key.index & ~kUndated]));
        orderedFilteredEvents_ = std::move(list);
        orderKeys_ = std::move(keys);
    }
    return *orderedFilteredEvents_;
}

std::shared_ptr<ToDoEventSectionData> ToDoEventSectionData::sectionDataNarrowedTo(
    const std::function<bool(std::size_t, const ToDoEvent&)>& passes) const
{
    const ToDoEventArray& events = orderedFilteredEvents();
    ToDoEventArray kept;
    std::vector<OrderKey> keys;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (!passes(i, *events[i])) continue;
        kept.push_back(events[i]);
        keys.push_back(orderKeys_[i]);
    }
    auto narrowed = std::make_shared<ToDoEventSectionData>(kept);
    narrowed->hideCompletedEvents_ = hideCompletedEvents_;
    narrowed->sortOrder_ = sortOrder_;
    narrowed->groupIntoSections_ = groupIntoSections_;
    // Already in order: the ordered list is the source itself.
    narrowed->orderedFilteredEvents_ = std::move(kept);
    narrowed->orderKeys_ = std::move(keys);
    return narrowed;
}

const std::vector<ToDoEventSectionRange>& ToDoEventSectionData::sectionRanges() const
{
    if (!sectionRanges_) {
        const ToDoEventArray& events = orderedFilteredEvents();
        const bool byDay = groupIntoSections_ && sortOrder_ == ToDoEventOrderByDate;
        // One calendar for the whole pass, and the due dates the list was ordered by: the day of
        // consecutive events then mostly comes from the calendar's remembered days, without an
        // ICU computation or a visit to the event per pair.
        std::shared_ptr<NSCalendar> calendar = byDay ? NSCalendar::currentCalendar() : nullptr;
        std::vector<ToDoEventSectionRange> ranges;
        std::uint32_t start = 0;
        std::uint32_t length = 0;
        // The day of the section being built, as instants: membership is two comparisons.
        bool haveDay = false;
        NSDate dayStart, dayEnd;
        for (std::size_t i = 0; i < events.size(); ++i) {
            bool continues;
            if (byDay) {
                const OrderKey& key = orderKeys_[i];
                NSDate date(key.dueDate);
                if (i == 0) {
                    continues = true;  // the first event is tested against none
                } else if (key.undated() || orderKeys_[i - 1].undated()) {
                    continues = key.undated() && orderKeys_[i - 1].undated();
                } else if (haveDay) {
                    continues = date >= dayStart && date < dayEnd;
                } else {
                    continues = isYearMonthAndDayEqual(date, NSDate(orderKeys_[i - 1].dueDate), *calendar);
                }
                if (!continues || i == 0) {
                    auto range = key.undated() ? std::nullopt : calendar->dayRangeForDate(date);
                    haveDay = range.has_value();
                    if (range) std::tie(dayStart, dayEnd) = *range;
                }
            } else {
                continues = i == 0 || shouldGroupEvent(events[i].get(), events[i - 1].get());
            }
            if (continues) {
                ++length;
            } else {
                ranges.push_back({start, length});
                start += length;
                length = 1;
            }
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
    const auto& ranges = sectionRanges();
    return section < ranges.size() ? ranges[section].length : 0;
}

std::size_t ToDoEventSectionData::indexInFilteredEventsForSectionPath(const NSIndexPath& indexPath) const
{
    const auto& ranges = sectionRanges();
    if (indexPath.section() >= ranges.size()) return orderedFilteredEvents().size();
    return ranges[indexPath.section()].location + indexPath.row();
}

std::shared_ptr<ToDoEvent> ToDoEventSectionData::eventAtIndexPath(const NSIndexPath& indexPath) const
{
    std::size_t index = indexInFilteredEventsForSectionPath(indexPath);
    const auto& events = orderedFilteredEvents();
    return index < events.size() ? events[index] : nullptr;
}

std::optional<NSIndexPath> ToDoEventSectionData::indexPathForEvent(const ToDoEvent& event) const
{
    const auto& events = orderedFilteredEvents();
    auto found = std::find_if(events.begin(), events.end(), [&](const auto& shown) { return shown.get() == &event; });
    if (found == events.end()) return std::nullopt;
    auto index = static_cast<std::uint32_t>(found - events.begin());
    const auto& ranges = sectionRanges();
    // The last section that starts at or before the index holds it.
    auto after = std::upper_bound(ranges.begin(), ranges.end(), index,
                                  [](std::uint32_t i, const ToDoEventSectionRange& range) { return i < range.location; });
    if (after == ranges.begin()) return std::nullopt;
    auto section = static_cast<std::size_t>(after - ranges.begin()) - 1;
    return NSIndexPath(section, index - ranges[section].location);
}

bool ToDoEventSectionData::shouldGroupEvent(const ToDoEvent* event, const ToDoEvent* previous) const
{
    if (!event || !previous) return true;
    if (!groupIntoSections_) return true;
    switch (sortOrder_) {
    case ToDoEventOrderByDate: return shouldGroupEventByDate(*event, *previous);
    case ToDoEventOrderByPriority: return shouldGroupEventByPriority(*event, *previous);
    default: return true;
    }
}

bool ToDoEventSectionData::shouldGroupEventByDate(const ToDoEvent& event, const ToDoEvent& other) const
{
    const auto& a = event.dueDate();
    const auto& b = other.dueDate();
    // Events without a due date sort last and share one section of their own.
    if (!a || !b) return !a && !b;
    return isYearMonthAndDayEqual(*a, *b);
}

bool ToDoEventSectionData::shouldGroupEventByPriority(const ToDoEvent& event, const ToDoEvent& other) const
{
    return event.priorityOrdinal() == other.priorityOrdinal();
}
