#include "ToDoEvent.h"

#include "CFUUID.h"
#include "NSClassRegistry.h"
#include "NSPropertyListSerialization.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <type_traits>
#include <utility>

MIRELDA_REGISTER_CLASS(ToDoEvent);

namespace {

constexpr const char* kTitleKey = "title";
constexpr const char* kCategoryKey = "category";
constexpr const char* kDueDateKey = "dueDate";
constexpr const char* kPriorityKey = "priority";
constexpr const char* kCompletedKey = "isCompleted";
constexpr const char* kUIDKey = "uid";
constexpr const char* kICalendarPropertiesKey = "iCalendarProperties";

// The nearest float to 0.1, the priority of every new event.
constexpr float kNewEventPriority = 0.1f;

// Bytes 0..7 of a random UUID, byte 0 least significant. The rest is dropped.
std::uint64_t GetUniqueID()
{
    CFUUIDRef uuid = CFUUIDCreate(kCFAllocatorDefault);
    CFUUIDBytes bytes = CFUUIDGetUUIDBytes(uuid);
    std::uint64_t id = 0;
    // Going from byte 7 down leaves byte 0 in the lowest eight bits: bytes 01 02 followed by six
    // zeros give 0x0201.
    for (int i = 7; i >= 0; --i) id = (id << 8) | bytes[static_cast<std::size_t>(i)];
    CFRelease(uuid);
    return id;
}

constexpr char kLowerDigits[] = "0123456789abcdef";
constexpr char kUpperDigits[] = "0123456789ABCDEF";

// The value of a hexadecimal digit of the given case, or -1.
int digitValue(char c, bool upper)
{
    if (c >= '0' && c <= '9') return c - '0';
    char first = upper ? 'A' : 'a';
    if (c >= first && c <= first + 5) return c - first + 10;
    return -1;
}

// A double outside float's range would be undefined to convert; it becomes the infinity it rounds to.
float toFloat(double value)
{
    // NaN fails both comparisons and reaches the cast, which keeps it NaN; 1e39 is above the limit
    // and becomes infinity.
    constexpr double largest = std::numeric_limits<float>::max();
    if (value > largest) return std::numeric_limits<float>::infinity();
    if (value < -largest) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

// What reading may make of a file. Every list read must be one that can be saved: the events'
// saved form is counted as they are made, and a list that would pass the size limit the writer
// keeps to is refused while it is read, not at the first save. And as the binary reader bounds
// its tree, the events' memory is bounded by the file's size (a seven-byte <dict/> is an event of
// some 270 bytes), so that no file can fill memory with empty elements.
class ReadBudget {
public:
    struct Exceeded {
        std::string reason;
    };

    explicit ReadBudget(const NSPropertyListReadStatus& status) : status_(status) { restart(); }

    // Nothing charged yet.
    void restart()
    {
        scratch_.clear();
        memory_ = 0;
        // The document's head and foot, and the root array's tags: "<array>\n" and "</array>\n"
        // where an empty one has "<array/>\n".
        NSPropertyListXML::Writer writer(scratch_);
        writer.beginArray();
        writer.endArray();
        writer.finish();
        written_ = scratch_.size() + 8;
    }

    // Throws Exceeded when the event takes the list past either bound.
    void charge(const ToDoEvent& event)
    {
        NSPropertyListXML::Measure measure(1);
        event.writeDictionaryRepresentation(measure);
        written_ += measure.size();
        if (written_ > NSPropertyListSerialization::maximumFileSize())
            throw Exceeded{"its events would take more than the " +
                           std::to_string(NSPropertyListSerialization::maximumFileSize()) +
                           " bytes a saved list may have"};
        memory_ += kEventFootprint + event.heapBytes();
        if (memory_ > kMemoryPerFileByte * status_.fileBytes + kMemoryFloor)
            throw Exceeded{"its events would take more memory than a file of its size may fill"};
    }

private:
    // The event, its shared pointer's control block, the set's node and bucket, the allocator's headers.
    static constexpr std::size_t kEventFootprint = sizeof(ToDoEvent) + 128;
    static constexpr std::size_t kMemoryPerFileByte = 32;
    static constexpr std::size_t kMemoryFloor = std::size_t{4} << 20;

    const NSPropertyListReadStatus& status_;
    std::string scratch_;
    std::size_t written_ = 0;
    std::size_t memory_ = 0;
};

// The keys of an event's file element, found by their length and first letter, then confirmed by
// one comparison: a file of many events spends no time looking keys up.
enum class Field : std::uint8_t { title, category, dueDate, priority, completed, uid, iCalendarProperties, none };
constexpr std::array<std::string_view, 7> kFieldKeys = {kTitleKey,     kCategoryKey, kDueDateKey,
                                                       kPriorityKey,  kCompletedKey, kUIDKey,
                                                       kICalendarPropertiesKey};

constexpr std::size_t fieldSlot(std::string_view key)
{
    return (key.size() + 3 * static_cast<unsigned char>(key[0])) % 32;
}

constexpr std::array<Field, 32> makeFieldTable()
{
    std::array<Field, 32> table{};
    for (auto& slot : table) slot = Field::none;
    for (std::size_t i = 0; i < kFieldKeys.size(); ++i) {
        auto& slot = table[fieldSlot(kFieldKeys[i])];
        if (slot != Field::none) throw "two keys share a slot: change fieldSlot";
        slot = static_cast<Field>(i);
    }
    return table;
}
constexpr auto kFieldTable = makeFieldTable();

Field fieldOf(std::string_view key)
{
    if (key.empty()) return Field::none;
    Field field = kFieldTable[fieldSlot(key)];
    if (field == Field::none) return Field::none;
    // Compared in line: a call to memcmp for a few bytes costs more than the bytes.
    std::string_view expected = kFieldKeys[static_cast<std::size_t>(field)];
    if (expected.size() != key.size()) return Field::none;
    for (std::size_t i = 0; i < key.size(); ++i)
        if (key[i] != expected[i]) return Field::none;
    return field;
}

}  // namespace

// Makes events of file elements told pair by pair, as a streamed read gives them or a dictionary
// holds them: each value taken straight from the text the reader found into the event being made
// (no setters: nothing can observe an event not yet made, and its text is copied once), of a key
// that comes again the last one (the earlier ones counted as left out), of the wrong type counted
// and read as absent, of no meaning to the app counted and ignored.
class ToDoEvent::ElementReader final : public NSPropertyListXML::ElementSink {
public:
    using Made = std::function<void(std::shared_ptr<ToDoEvent>&&)>;
    ElementReader(ToDoEventReadReport& found, Made made, std::function<void()> restarted = {})
        : found_(found), made_(std::move(made)), restarted_(std::move(restarted))
    {
    }

    void beginDictionary() override
    {
        states_.fill(State::absent);
        unknownKeys_.clear();
        event_ = std::make_shared<ToDoEvent>();
    }

    void pair(std::string_view key, const NSPropertyListXML::Leaf& leaf) override
    {
        using Kind = NSPropertyListXML::Leaf::Kind;
        Field field = fieldOf(key);
        if (field == Field::none) {
            if (std::find(unknownKeys_.begin(), unknownKeys_.end(), key) != unknownKeys_.end()) ++found_.unreadableValues;
            else unknownKeys_.emplace_back(key);
            return;
        }
        State& state = states_[static_cast<std::size_t>(field)];
        if (state != State::absent) ++found_.unreadableValues;  // a repeated key's earlier value
        state = State::wrong;
        ToDoEvent& event = *event_;
        switch (field) {
        case Field::title:
        case Field::category:
        case Field::uid:
        case Field::iCalendarProperties:
            if (leaf.kind != Kind::string) break;
            state = State::present;
            // Each text made at its own size, as a copy would make it.
            if (field == Field::title) event.title_ = std::string(leaf.text);
            else if (field == Field::category) event.category_.emplace(leaf.text);
            else if (field == Field::uid) event.assignUid(leaf.text);
            else event.rareValues().iCalendarProperties = std::string(leaf.text);
            break;
        case Field::dueDate:
            if (leaf.kind == Kind::date) {
                event.dueDate_ = leaf.date;
                state = State::present;
            }
            break;
        case Field::priority:
            if (leaf.kind == Kind::integer || leaf.kind == Kind::real) {
                event.priority_ = toFloat(leaf.kind == Kind::integer ? static_cast<double>(leaf.integer) : leaf.real);
                state = State::present;
            }
            break;
        case Field::completed:
            // The platform reads a number as a flag too: anything but zero is true.
            if (leaf.kind == Kind::boolean || leaf.kind == Kind::integer || leaf.kind == Kind::real) {
                event.completed_ = leaf.kind == Kind::boolean ? leaf.flag
                                   : leaf.kind == Kind::integer ? leaf.integer != 0
                                                                : leaf.real != 0.0;
                state = State::present;
            }
            break;
        case Field::none:
            break;
        }
    }

    void endDictionary() override
    {
        for (State state : states_)
            if (state == State::wrong) ++found_.replacedValues;
        found_.ignoredKeys += unknownKeys_.size();
        auto has = [&](Field field) { return states_[static_cast<std::size_t>(field)] == State::present; };
        ToDoEvent& event = *event_;
        // What is absent, or held a value of the wrong type after one of the right type, reads as
        // the file form has it: an empty title, no category, due now, priority 0, not completed.
        if (!has(Field::title)) event.title_ = std::string();
        if (!has(Field::category)) event.category_.reset();
        if (!has(Field::dueDate)) event.dueDate_ = NSDate::date();
        event.hasDueDate_ = true;
        if (!has(Field::priority)) event.priority_ = 0.0f;
        if (!has(Field::completed)) event.completed_ = false;
        if (!has(Field::iCalendarProperties) && event.rareValues_) event.rareValues_->iCalendarProperties = std::string();
        event.releaseEmptyRareValues();
        event.uniqueID_ = GetUniqueID();
        // Without one (a file written before events had UIDs, or an empty one) the event gets a
        // fresh UID, which the next save writes.
        if (!has(Field::uid) || event.uidIsEmpty()) event.assignFreshUid();

        // What a save would not give back as the file has it: the file is then only partly read.
        if (has(Field::title) && !NSPropertyListXML::writesTextUnchanged(event.title_)) ++found_.changedValues;
        if (has(Field::category) && !NSPropertyListXML::writesTextUnchanged(*event.category_)) ++found_.changedValues;
        if (!has(Field::dueDate) || !NSPropertyListXML::writesDateUnchanged(event.dueDate_)) ++found_.changedValues;
        made_(std::move(event_));
    }

    void element(NSPropertyListValue&&) override { ++found_.skippedElements; }

    void restart() override
    {
        event_.reset();
        found_ = ToDoEventReadReport();
        if (restarted_) restarted_();
    }

private:
    enum class State : std::uint8_t { absent, present, wrong };

    ToDoEventReadReport& found_;
    Made made_;
    std::function<void()> restarted_;
    std::array<State, kFieldKeys.size()> states_{};
    std::vector<std::string> unknownKeys_;
    std::shared_ptr<ToDoEvent> event_;  // the element's, between its beginning and its end
};

std::shared_ptr<ToDoEvent> ToDoEvent::initWithTitle(const std::optional<std::string>& title)
{
    return initWithTitle(title, NSDate::date());
}

std::shared_ptr<ToDoEvent> ToDoEvent::initWithTitle(const std::optional<std::string>& title,
                                                    const std::optional<NSDate>& dueDate)
{
    auto event = std::make_shared<ToDoEvent>();
    // Not value_or: that would copy the title once more before the setter copies it.
    if (title) event->setTitle(*title);
    else event->setTitle(std::string());
    event->setCategory(std::string());
    event->setDueDate(dueDate ? *dueDate : NSDate::date());
    event->setCompleted(false);
    event->setPriority(kNewEventPriority);
    event->setUniqueID(GetUniqueID());
    event->assignFreshUid();
    return event;
}

std::shared_ptr<ToDoEvent> ToDoEvent::initWithDictionaryRepresentation(const NSPropertyListDictionary& dictionary,
                                                                       ToDoEventReadReport* report)
{
    ToDoEventReadReport found;
    std::shared_ptr<ToDoEvent> event;
    ElementReader reader(found, [&](std::shared_ptr<ToDoEvent>&& made) { event = std::move(made); });
    reader.dictionary(dictionary);
    if (report) {
        report->replacedValues += found.replacedValues;
        report->ignoredKeys += found.ignoredKeys;
        report->changedValues += found.changedValues;
        report->unreadableValues += found.unreadableValues;
    }
    return event;
}

std::shared_ptr<ToDoEvent> ToDoEvent::copy() const
{
    return copyWithZone(nullptr);
}

std::shared_ptr<ToDoEvent> ToDoEvent::copyWithZone(void*) const
{
    auto twin = initWithTitle(title_, dueDate());
    twin->setCategory(category_);
    twin->setCompleted(completed_);
    twin->setPriority(priority_);
    twin->setUniqueID(GetUniqueID());
    twin->uidBytes_ = uidBytes_;
    twin->uidForm_ = uidForm_;
    if (uidForm_ == UIDForm::text) twin->assignUid(rareValues_ ? rareValues_->uid : std::string());
    twin->setICalendarProperties(iCalendarProperties());
    return twin;
}

// Stores the new value first and then announces the change, so an observer that reads the property
// back finds the new value. The announcement is made even when old and new are equal. The other
// setters follow the same pattern.
void ToDoEvent::setTitle(const std::string& title)
{
    std::string old = std::exchange(title_, title);
    didChangeValueForKey("title", std::move(old), title_);
}

void ToDoEvent::setCategory(const std::optional<std::string>& category)
{
    auto old = std::exchange(category_, category);
    didChangeValueForKey("category", std::move(old), category_);
}

void ToDoEvent::setDueDate(const std::optional<NSDate>& dueDate)
{
    auto old = this->dueDate();
    hasDueDate_ = dueDate.has_value();
    dueDate_ = dueDate.value_or(NSDate());
    didChangeValueForKey("dueDate", old, dueDate);
}

ToDoEvent::PriorityLevel ToDoEvent::priorityLevelForPriority(float priority)
{
    if (priority < 1.5f) return PriorityLevel::High;
    if (priority >= 2.5f) return PriorityLevel::Low;
    return PriorityLevel::Normal;  // NaN too: it compares false both ways
}

float ToDoEvent::priorityForLevel(PriorityLevel level)
{
    return static_cast<float>(static_cast<int>(level) + 1);
}

std::string ToDoEvent::nameOfPriorityLevel(PriorityLevel level)
{
    switch (level) {
    case PriorityLevel::High: return "High";
    case PriorityLevel::Low: return "Low";
    case PriorityLevel::Normal: break;
    }
    return "Normal";
}

ToDoEventValues ToDoEvent::values() const
{
    return {title_, category_, dueDate(), completed_, priority_, uid(), iCalendarProperties()};
}

void ToDoEvent::setValues(const ToDoEventValues& values)
{
    setTitle(values.title);
    setCategory(values.category);
    setCompleted(values.completed);
    setDueDate(values.dueDate);
    setPriority(values.priority);
    setICalendarProperties(values.iCalendarProperties);
}

void ToDoEvent::setCompleted(bool completed)
{
    bool old = std::exchange(completed_, completed);
    didChangeValueForKey("completed", old, completed_);
}

void ToDoEvent::setPriority(float priority)
{
    float old = std::exchange(priority_, priority);
    didChangeValueForKey("priority", old, priority_);
}

// Changes what isEqual and hash answer, so an event must not get a new ID while a hashed container
// holds it.
void ToDoEvent::setUniqueID(std::uint64_t uniqueID)
{
    std::uint64_t old = std::exchange(uniqueID_, uniqueID);
    didChangeValueForKey("uniqueID", old, uniqueID_);
}

void ToDoEvent::setUid(const std::string& uid)
{
    if (!isObserved()) return assignUid(uid);
    std::string old = this->uid();
    assignUid(uid);
    didChangeValueForKey("uid", std::move(old), uid);
}

std::string ToDoEvent::uid() const
{
    char buffer[36];
    return std::string(uidText(buffer));
}

std::string_view ToDoEvent::uidText(char (&buffer)[36]) const
{
    if (uidForm_ == UIDForm::text) return rareValues_ ? std::string_view(rareValues_->uid) : std::string_view();
    const char* digits = uidForm_ == UIDForm::upperUUID ? kUpperDigits : kLowerDigits;
    std::size_t at = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) buffer[at++] = '-';
        buffer[at++] = digits[uidBytes_[i] >> 4];
        buffer[at++] = digits[uidBytes_[i] & 0x0F];
    }
    return std::string_view(buffer, sizeof buffer);
}

void ToDoEvent::assignUid(std::string_view uid)
{
    // A UUID's text, all its digits in one case, is kept as its bytes; anything else as it is.
    auto asBytes = [&](bool upper) {
        if (uid.size() != 36) return false;
        std::array<std::uint8_t, 16> bytes{};
        std::size_t at = 0;
        for (std::size_t i = 0; i < 16; ++i) {
            if (i == 4 || i == 6 || i == 8 || i == 10)
                if (uid[at++] != '-') return false;
            int high = digitValue(uid[at++], upper), low = digitValue(uid[at++], upper);
            if (high < 0 || low < 0) return false;
            bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
        }
        uidBytes_ = bytes;
        return true;
    };
    if (asBytes(false)) uidForm_ = UIDForm::lowerUUID;
    else if (asBytes(true)) uidForm_ = UIDForm::upperUUID;
    else {
        uidForm_ = UIDForm::text;
        if (!uid.empty() || rareValues_) rareValues().uid.assign(uid);
        releaseEmptyRareValues();
        return;
    }
    if (rareValues_) {
        rareValues_->uid = std::string();
        releaseEmptyRareValues();
    }
}

void ToDoEvent::assignFreshUid()
{
    CFUUIDRef uuid = CFUUIDCreate(kCFAllocatorDefault);
    uidBytes_ = CFUUIDGetUUIDBytes(uuid).bytes;
    CFRelease(uuid);
    uidForm_ = UIDForm::lowerUUID;  // as RFC 4122 writes it
    if (rareValues_) {
        rareValues_->uid = std::string();
        releaseEmptyRareValues();
    }
}

ToDoEvent::RareValues& ToDoEvent::rareValues()
{
    if (!rareValues_) rareValues_ = std::make_unique<RareValues>();
    return *rareValues_;
}

void ToDoEvent::releaseEmptyRareValues()
{
    if (rareValues_ && rareValues_->uid.empty() && rareValues_->iCalendarProperties.empty()) rareValues_.reset();
}

const std::string& ToDoEvent::iCalendarProperties() const
{
    static const std::string kNone;
    return rareValues_ ? rareValues_->iCalendarProperties : kNone;
}

void ToDoEvent::setICalendarProperties(const std::string& properties)
{
    std::string old;
    if (!properties.empty() || rareValues_) old = std::exchange(rareValues().iCalendarProperties, properties);
    releaseEmptyRareValues();
    didChangeValueForKey("iCalendarProperties", std::move(old), properties);
}

namespace {
std::size_t textHeapBytes(const std::string& text)
{
    return text.capacity() > std::string().capacity() ? text.capacity() + 1 : 0;
}
}  // namespace

std::size_t ToDoEvent::heapBytes() const
{
    std::size_t bytes = textHeapBytes(title_) + (category_ ? textHeapBytes(*category_) : 0);
    if (rareValues_)
        bytes += sizeof(RareValues) + 16 + textHeapBytes(rareValues_->uid) + textHeapBytes(rareValues_->iCalendarProperties);
    return bytes;
}

// Drops the fraction toward zero: 2.9 gives 2, -2.9 gives -2, and a new event's 0.1 gives 0. The
// limits are tested before the cast because converting an out-of-range value is undefined; such
// values end at the nearest limit, and NaN gives 0.
std::int32_t ToDoEvent::priorityOrdinal() const
{
    if (std::isnan(priority_)) return 0;
    double truncated = std::trunc(static_cast<double>(priority_));
    if (truncated >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (truncated <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(truncated);
}

bool ToDoEvent::isEqual(const NSObject* other) const
{
    // A null pointer or an object of another class gives a null event, hence false.
    auto event = dynamic_cast<const ToDoEvent*>(other);
    return event && event->uniqueID_ == uniqueID_;
}

std::size_t ToDoEvent::hash() const
{
    return std::hash<std::uint64_t>{}(uniqueID_);
}

// Plain numeric order, the lower priority first: 0.1 against 0.5 gives NSOrderedAscending.
NSComparisonResult ToDoEvent::comparePriority(const ToDoEvent& other) const
{
    float a = priority_;
    float b = other.priority_;
    if (a == b) return NSOrderedSame;
    if (a > b) return NSOrderedDescending;
    return NSOrderedAscending;  // also when either is NaN
}

NSComparisonResult ToDoEvent::compareDatesAndPriority(const ToDoEvent& other) const
{
    if (hasDueDate_ && other.hasDueDate_) {
        if (auto byDate = dueDate_.compare(other.dueDate_); byDate != NSOrderedSame) return byDate;
    } else if (hasDueDate_ != other.hasDueDate_) {
        return hasDueDate_ ? NSOrderedAscending : NSOrderedDescending;
    }
    return comparePriority(other);
}

std::string ToDoEvent::description() const
{
    std::string due = hasDueDate_ ? dueDate_.description() : "(null)";
    std::string category = category_ ? *category_ : "(null)";
    std::string base = NSObject::description();
    int length = std::snprintf(nullptr, 0, "%s - completed=%d, due=%s, priority=%.8f, [%s -> %s]", base.c_str(),
                               completed_ ? 1 : 0, due.c_str(), static_cast<double>(priority_), category.c_str(),
                               title_.c_str());
    std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, "%s - completed=%d, due=%s, priority=%.8f, [%s -> %s]", base.c_str(),
                  completed_ ? 1 : 0, due.c_str(), static_cast<double>(priority_), category.c_str(), title_.c_str());
    return text;
}

namespace {

// Calls visit(key, value) for each entry of an event's file element, in key order.
template <typename Visit>
void visitDictionaryRepresentation(const std::string& title, const std::optional<std::string>& category,
                                   const std::optional<NSDate>& dueDate, bool completed, float priority,
                                   std::string_view uid, const std::string& iCalendarProperties, Visit&& visit)
{
    static const std::string kNoCategory;
    visit(kCategoryKey, category ? *category : kNoCategory);
    if (dueDate) visit(kDueDateKey, *dueDate);
    if (!iCalendarProperties.empty()) visit(kICalendarPropertiesKey, iCalendarProperties);
    visit(kCompletedKey, completed);
    visit(kPriorityKey, priority);
    visit(kTitleKey, title);
    visit(kUIDKey, uid);
}

template <typename Writer>
void writeDictionary(Writer& writer, const std::string& title,
                     const std::optional<std::string>& category, const std::optional<NSDate>& dueDate, bool completed,
                     float priority, std::string_view uid, const std::string& iCalendarProperties)
{
    writer.beginDictionary();
    visitDictionaryRepresentation(title, category, dueDate, completed, priority, uid, iCalendarProperties,
                                  [&](const char* key, const auto& value) {
        writer.key(key);
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) writer.string(value);
        else if constexpr (std::is_same_v<T, NSDate>) writer.date(value);
        else if constexpr (std::is_same_v<T, bool>) writer.boolean(value);
        else writer.real(value);
    });
    writer.endDictionary();
}

}  // namespace

NSPropertyListDictionary ToDoEvent::dictionaryRepresentation() const
{
    // In key order, so that nothing needs sorting, and in one allocation.
    NSPropertyListDictionary::sequence_type pairs;
    pairs.reserve(7);
    char buffer[36];
    visitDictionaryRepresentation(title_, category_, dueDate(), completed_, priority_, uidText(buffer),
                                  iCalendarProperties(), [&](const char* key, const auto& value) {
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string_view>)
            pairs.emplace_back(key, std::string(value));
        else
            pairs.emplace_back(key, value);
    });
    return NSPropertyListDictionaryFromPairs(std::move(pairs));
}

template <typename Writer>
void ToDoEvent::writeTo(Writer& writer) const
{
    char buffer[36];
    std::string_view uid;
    // Only a measure's size counts, the same for every UUID's text: its digits are not made.
    if constexpr (std::is_same_v<Writer, NSPropertyListXML::Measure>)
        uid = uidForm_ == UIDForm::text ? uidText(buffer) : std::string_view("00000000-0000-0000-0000-000000000000");
    else
        uid = uidText(buffer);
    writeDictionary(writer, title_, category_, dueDate(), completed_, priority_, uid, iCalendarProperties());
}

void ToDoEvent::writeDictionaryRepresentation(NSPropertyListXML::Writer& writer) const
{
    writeTo(writer);
}

void ToDoEvent::writeDictionaryRepresentation(NSPropertyListXML::Measure& measure) const
{
    writeTo(measure);
}

void ToDoEventValues::writeDictionaryRepresentation(NSPropertyListXML::Writer& writer) const
{
    writeDictionary(writer, title, category, dueDate, completed, priority, uid, iCalendarProperties);
}

std::optional<ToDoEventArray> ToDoEvent::eventsFromContentsOfPropertyListURL(const NSURL& url,
                                                                             ToDoEventReadReport* report)
{
    // Each element becomes an event as soon as it is read: the file never exists as a whole tree
    // of values beside the events.
    NSPropertyListReadStatus status;
    ToDoEventArray events;
    ToDoEventReadReport found;
    ReadBudget budget(status);
    ElementReader reader(
        found,
        [&](std::shared_ptr<ToDoEvent>&& event) {
            budget.charge(*event);
            events.push_back(std::move(event));
        },
        [&] {
            events.clear();
            budget.restart();
        });
    bool read;
    try {
        read = NSPropertyListSerialization::enumerateArrayWithContentsOfURL(url, status, reader);
    } catch (const ReadBudget::Exceeded& exceeded) {
        read = false;
        events = ToDoEventArray();
        status.failure = NSPropertyListReadStatus::Failure::unreadable;
        status.error = "read '" + url.path() + "': " + exceeded.reason;
    }
    if (report) {
        report->failure = status.failure;
        report->error = status.error;
        report->unreadableValues += status.unreadableValues;
    }
    if (!read) return std::nullopt;
    if (report) {
        report->skippedElements += found.skippedElements;
        report->replacedValues += found.replacedValues;
        report->ignoredKeys += found.ignoredKeys;
        report->changedValues += found.changedValues;
        report->unreadableValues += found.unreadableValues;
    }
    events.shrink_to_fit();
    return events;
}

// Null entries are left out, so the result can be shorter than the input.
NSPropertyListArray ToDoEvent::propertyListRepresentationForArrayOfEvents(const ToDoEventArray& events)
{
    NSPropertyListArray array;
    array.reserve(events.size());
    for (const auto& event : events)
        if (event) array.emplace_back(event->dictionaryRepresentation());
    return array;
}
