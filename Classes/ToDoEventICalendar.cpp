#include "ToDoEventICalendar.h"

#include "NSAtomicFileWriter.h"
#include "NSCalendar.h"
#include "NSDateComponents.h"
#include "NSLocalizedString.h"
#include "NSLocale.h"
#include "NSTimeZone.h"
#include "ToDoEventStore.h"

#include <libical/ical.h>
#include <unicode/utf8.h>
#include <uuid/uuid.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace {

constexpr const char* kPriorityPropertyName = "X-MIRELDA-PRIORITY";
// What Edit > Undo calls an import.
constexpr const char* kImportActionName = "Import";
// The priority of every new event: no screen changes it, so other programs see it as "undefined".
constexpr float kNewEventPriority = 0.1f;
// UIDs made for VTODOs that have none are name-based (RFC 4122 version 5) in this namespace.
constexpr uuid_t kMadeUIDNamespace = {0x6b, 0x1f, 0x3a, 0x52, 0x94, 0x0c, 0x4e, 0x7d,
                                      0xa2, 0x38, 0x5e, 0x19, 0xc4, 0x77, 0x0d, 0xe1};
// Below this many to-dos one thread does the work: starting others costs more than it saves.
constexpr std::size_t kEventsPerThread = 2048;

// libical's settings, once for the process: errors are reported, never fatal, and a parameter it
// does not know is kept as written rather than dropped.
void setUpLibical()
{
    static std::once_flag once;
    std::call_once(once, [] {
        icalerror_set_errors_are_fatal(0);
        ical_set_unknown_token_handling_setting(ICAL_ASSUME_IANA_TOKEN);
        (void)icaltimezone_get_utc_timezone();
    });
}

struct ComponentDeleter {
    void operator()(icalcomponent* component) const { icalcomponent_free(component); }
};
using Component = std::unique_ptr<icalcomponent, ComponentDeleter>;

struct PropertyDeleter {
    void operator()(icalproperty* property) const { icalproperty_free(property); }
};
using Property = std::unique_ptr<icalproperty, PropertyDeleter>;

// libical's text of a component, its lines ended with "\r\n" and folded again: libical 3.0 folds
// a long value without a space wrongly ("UID:", then the value ending in a stray "\r" and an empty
// continuation line), which reads back with a character more. So its folds are undone and every
// line longer than 75 octets is folded anew, between UTF-8 characters, as RFC 5545 describes.
std::string textOf(icalcomponent* component)
{
    char* text = icalcomponent_as_ical_string_r(component);
    std::string written = text ? text : "";
    free(text);
    std::string unfolded;
    unfolded.reserve(written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        char c = written[i];
        if (c == '\r' && (i + 1 >= written.size() || written[i + 1] != '\n')) continue;  // a stray CR
        if (c == '\r' && i + 2 < written.size() && (written[i + 2] == ' ' || written[i + 2] == '\t')) {
            i += 2;  // a fold: the line goes on
            continue;
        }
        unfolded += c;
    }
    constexpr std::size_t kLineOctets = 75;
    std::string result;
    result.reserve(unfolded.size() + unfolded.size() / kLineOctets * 3);
    std::size_t start = 0;
    while (start < unfolded.size()) {
        std::size_t end = unfolded.find("\r\n", start);
        if (end == std::string::npos) end = unfolded.size();
        std::size_t octets = 0;  // on this output line
        for (std::size_t i = start; i < end; ++i) {
            auto byte = static_cast<unsigned char>(unfolded[i]);
            if ((byte & 0xC0) != 0x80) {  // a character starts: it goes whole on a line
                std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
                if (octets + length > kLineOctets && i > start) {
                    result += "\r\n ";
                    octets = 1;
                }
            }
            result += unfolded[i];
            ++octets;
        }
        if (end < unfolded.size()) result += "\r\n";
        start = end + 2;
    }
    return result;
}

bool isPriorityProperty(icalproperty* property)
{
    if (icalproperty_isa(property) != ICAL_X_PROPERTY) return false;
    const char* name = icalproperty_get_x_name(property);
    return name && strcasecmp(name, kPriorityPropertyName) == 0;
}

// Valid UTF-8 without the control characters iCalendar text may not hold (all but tab, and the
// line ends): libical leaves them out when it writes, so an event holding one would not come back
// the same, and NUL would end libical's reading early.
bool isCleanUTF8(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        if (bytes[i] < 0x80) {
            std::uint8_t c = bytes[i];
            bool lineEnd = c == '\n' || (c == '\r' && i + 1 < length && bytes[i + 1] == '\n');
            if ((c < 0x20 && c != '\t' && !lineEnd) || c == 0x7F) return false;
            ++i;
            continue;
        }
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

// A text value as libical decoded it, in the form a written calendar gives back: escapes can
// decode to control characters ("\r", "\b") that writing would leave out, so a line end of any
// kind becomes a line feed and the other controls but tab are dropped.
std::string carriedText(const char* text)
{
    std::string carried;
    for (const char* c = text; *c; ++c) {
        if (*c == '\r') {
            if (c[1] != '\n') carried += '\n';
            continue;
        }
        auto byte = static_cast<unsigned char>(*c);
        if ((byte < 0x20 && *c != '\t' && *c != '\n') || byte == 0x7F) continue;
        carried += *c;
    }
    return carried;
}

std::string lowercaseUUID(const uuid_t uuid)
{
    char text[37];
    uuid_unparse_lower(uuid, text);
    return text;
}

// --- Dates ---

// Gregorian, in the user's zone (or another), whatever calendar the user's locale prefers.
std::shared_ptr<NSCalendar> gregorianCalendar(const NSTimeZone& zone)
{
    return NSCalendar::calendarWithTimeZone(zone, NSLocale::localeWithLocaleIdentifier("en_US_POSIX"));
}

// A wall time (or, for a date, its midnight) in the given calendar's zone.
std::optional<NSDate> wallTimeInCalendar(const icaltimetype& time, const NSCalendar& calendar)
{
    NSDateComponents parts;
    parts.setYear(time.year);
    parts.setMonth(time.month);
    parts.setDay(time.day);
    parts.setHour(time.is_date ? 0 : time.hour);
    parts.setMinute(time.is_date ? 0 : time.minute);
    parts.setSecond(time.is_date ? 0 : time.second);
    return calendar.dateFromComponents(parts);
}

icaltimetype utcTimeOf(const NSDate& date)
{
    auto seconds = static_cast<time_t>(std::floor(date.timeIntervalSince1970()));
    return icaltime_from_timet_with_zone(seconds, 0, icaltimezone_get_utc_timezone());
}

// Due dates libical cannot write (it writes the years 1 to 3000, and no date that is no number)
// are left out.
bool isWritableDate(const NSDate& date)
{
    double seconds = date.timeIntervalSince1970();
    return std::isfinite(seconds) && seconds >= -62135596800.0 && seconds < 32535216000.0;
}

// --- Writing ---

// The first property of kind in the kept component, taken out of it (the caller owns it).
icalproperty* takeProperty(icalcomponent* kept, icalproperty_kind kind)
{
    if (!kept) return nullptr;
    icalproperty* property = icalcomponent_get_first_property(kept, kind);
    if (property) icalcomponent_remove_property(kept, property);
    return property;
}

void dropProperties(icalcomponent* kept, icalproperty_kind kind)
{
    while (icalproperty* property = takeProperty(kept, kind)) icalproperty_free(property);
}

// Writes one event's VTODO (with "\r\n" line ends) onto out.
void appendTodo(const ToDoEvent& event, const icaltimetype& now, const NSCalendar& userCalendar, std::string& out)
{
    Component todo(icalcomponent_new_vtodo());
    Component kept;
    if (!event.iCalendarProperties().empty()) {
        kept.reset(icalcomponent_new_from_string(event.iCalendarProperties().c_str()));
        if (kept && icalcomponent_isa(kept.get()) != ICAL_VTODO_COMPONENT) kept.reset();
    }
    icalcomponent* extra = kept.get();
    // What the app writes itself is never taken from the kept properties, nor are libical's notes
    // on what it could not read there (a hand-edited saved file).
    for (icalproperty_kind kind :
         {ICAL_UID_PROPERTY, ICAL_SUMMARY_PROPERTY, ICAL_PRIORITY_PROPERTY, ICAL_XLICERROR_PROPERTY})
        dropProperties(extra, kind);

    icalcomponent_add_property(todo.get(), icalproperty_new_uid(event.uid().c_str()));
    icalproperty* stamp = takeProperty(extra, ICAL_DTSTAMP_PROPERTY);
    icalcomponent_add_property(todo.get(), stamp ? stamp : icalproperty_new_dtstamp(now));
    dropProperties(extra, ICAL_DTSTAMP_PROPERTY);
    if (!event.title().empty()) icalcomponent_add_property(todo.get(), icalproperty_new_summary(event.title().c_str()));

    if (event.category() && !event.category()->empty())
        icalcomponent_add_property(todo.get(), icalproperty_new_categories(event.category()->c_str()));
    while (icalproperty* more = takeProperty(extra, ICAL_CATEGORIES_PROPERTY)) icalcomponent_add_property(todo.get(), more);

    // A peer's all-day date goes back as one while the event is still due at its midnight.
    Property allDay(takeProperty(extra, ICAL_DUE_PROPERTY));
    dropProperties(extra, ICAL_DUE_PROPERTY);
    if (event.dueDate() && isWritableDate(*event.dueDate())) {
        std::optional<NSDate> allDayDate;
        if (allDay) allDayDate = wallTimeInCalendar(icalproperty_get_due(allDay.get()), userCalendar);
        if (allDayDate && *allDayDate == *event.dueDate())
            icalcomponent_add_property(todo.get(), allDay.release());
        else
            icalcomponent_add_property(todo.get(), icalproperty_new_due(utcTimeOf(*event.dueDate())));
    }

    Property status(takeProperty(extra, ICAL_STATUS_PROPERTY));
    Property completedAt(takeProperty(extra, ICAL_COMPLETED_PROPERTY));
    dropProperties(extra, ICAL_STATUS_PROPERTY);
    dropProperties(extra, ICAL_COMPLETED_PROPERTY);
    if (event.isCompleted()) {
        icalcomponent_add_property(todo.get(), icalproperty_new_status(ICAL_STATUS_COMPLETED));
        icalcomponent_add_property(todo.get(), completedAt ? completedAt.release() : icalproperty_new_completed(now));
    } else {
        icalcomponent_add_property(todo.get(),
                                   status ? status.release() : icalproperty_new_status(ICAL_STATUS_NEEDSACTION));
    }

    if (int level = ToDoEventICalendar::iCalendarPriorityForPriority(event.priority()))
        icalcomponent_add_property(todo.get(), icalproperty_new_priority(level));
    char number[32];
    auto written = std::to_chars(number, number + sizeof number - 1, event.priority());
    *written.ptr = '\0';
    icalproperty* exact = icalproperty_new_x(number);
    icalproperty_set_x_name(exact, kPriorityPropertyName);
    icalcomponent_add_property(todo.get(), exact);

    if (extra) {
        std::vector<icalproperty*> properties;
        for (icalproperty* p = icalcomponent_get_first_property(extra, ICAL_ANY_PROPERTY); p;
             p = icalcomponent_get_next_property(extra, ICAL_ANY_PROPERTY))
            if (!isPriorityProperty(p)) properties.push_back(p);
        for (icalproperty* p : properties) {
            icalcomponent_remove_property(extra, p);
            icalcomponent_add_property(todo.get(), p);
        }
        std::vector<icalcomponent*> components;
        for (icalcomponent* c = icalcomponent_get_first_component(extra, ICAL_ANY_COMPONENT); c;
             c = icalcomponent_get_next_component(extra, ICAL_ANY_COMPONENT))
            components.push_back(c);
        for (icalcomponent* c : components) {
            icalcomponent_remove_component(extra, c);
            icalcomponent_add_component(todo.get(), c);
        }
    }
    out += textOf(todo.get());
}

// Runs work(begin, end) over [0, count) in blocks taken in turn by several threads when it pays,
// so that a thread the system holds up delays no more than its block.
// The threads for that many to-dos.
std::size_t threadsFor(std::size_t todos)
{
    return std::min<std::size_t>({std::max(1u, std::thread::hardware_concurrency()), 12, todos / kEventsPerThread + 1});
}

template <typename Work>
void inParallel(std::size_t count, std::size_t block, std::size_t threads, Work&& work)
{
    if (threads <= 1) {
        work(std::size_t{0}, count);
        return;
    }
    std::atomic<std::size_t> next{0};
    auto run = [&] {
        for (std::size_t begin; (begin = next.fetch_add(block)) < count;) work(begin, std::min(count, begin + block));
    };
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(run);
    run();
    for (auto& thread : pool) thread.join();
}

// --- Reading ---

// The top-level components of the file's calendars, found by their BEGIN and END lines only;
// libical reads each one. Splitting first keeps nesting bounded before libical sees anything,
// and lets the components be read side by side.
struct Part {
    std::string_view text;
    bool isTodo = false;
    bool isTimeZone = false;
    bool broken = false;  // its END lines do not match its BEGIN lines
};

struct Scan {
    std::optional<std::string> refusal;
    std::vector<Part> parts;
};

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

Scan scanCalendars(std::string_view data)
{
    Scan scan;
    if (data.substr(0, 3) == "\xEF\xBB\xBF") data.remove_prefix(3);
    std::vector<std::string> open;  // the names of the components open at this line
    bool sawCalendar = false;
    std::size_t partBegin = 0;
    std::string partName;
    bool partBroken = false;
    std::size_t pos = 0;
    const std::size_t n = data.size();
    while (pos < n) {
        std::size_t lineBegin = pos;
        std::size_t eol = data.find('\n', pos);
        pos = eol == std::string_view::npos ? n : eol + 1;
        // A line begun by a space or tab continues the one before (folding).
        while (pos < n && (data[pos] == ' ' || data[pos] == '\t')) {
            eol = data.find('\n', pos);
            pos = eol == std::string_view::npos ? n : eol + 1;
        }
        char first = data[lineBegin];
        bool blank = first == '\r' || first == '\n';
        if (first != 'B' && first != 'b' && first != 'E' && first != 'e') {
            if (!sawCalendar && !blank) {
                scan.refusal = NSLocalizedString("is not an iCalendar file");
                return scan;
            }
            continue;
        }
        // The line unfolded, without its line end.
        std::string line;
        for (std::size_t i = lineBegin; i < pos; ++i) {
            char c = data[i];
            if (c == '\r') continue;
            if (c == '\n') {
                if (i + 1 < pos) ++i;  // the folding space or tab
                continue;
            }
            line += c;
            if (line.size() > 256) break;  // no BEGIN or END line is this long
        }
        std::size_t colon = line.find(':');
        std::string_view name = std::string_view(line).substr(0, colon);
        bool begins = colon != std::string::npos && equalsIgnoringCase(name, "BEGIN");
        bool ends = colon != std::string::npos && equalsIgnoringCase(name, "END");
        if (!begins && !ends) {
            if (!sawCalendar) {
                scan.refusal = NSLocalizedString("is not an iCalendar file");
                return scan;
            }
            continue;
        }
        std::string value = line.substr(colon + 1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
        for (char& c : value) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (begins) {
            if (open.empty()) {
                if (value != "VCALENDAR") {
                    if (!sawCalendar) {
                        scan.refusal = NSLocalizedString("is not an iCalendar file");
                        return scan;
                    }
                    continue;  // something after the calendars: not ours to read
                }
                sawCalendar = true;
            } else if (open.size() == 1) {
                partBegin = lineBegin;
                partName = value;
                partBroken = false;
            }
            open.push_back(value);
            if (open.size() > static_cast<std::size_t>(ToDoEventICalendar::kMaximumDepth)) {
                scan.refusal = NSLocalizedPluralString("nests its components too deep (more than %d level)",
                                                       "nests its components too deep (more than %d levels)",
                                                       static_cast<unsigned long>(ToDoEventICalendar::kMaximumDepth));
                return scan;
            }
            continue;
        }
        if (open.empty()) continue;  // an END of nothing: stray text after the calendars
        if (open.back() != value) partBroken = true;
        open.pop_back();
        if (open.size() == 1) {
            Part part;
            part.text = data.substr(partBegin, pos - partBegin);
            part.isTodo = partName == "VTODO";
            part.isTimeZone = partName == "VTIMEZONE";
            part.broken = partBroken;
            scan.parts.push_back(part);
        }
    }
    if (!sawCalendar) scan.refusal = NSLocalizedString("is not an iCalendar file");
    else if (!open.empty()) scan.refusal = NSLocalizedString("is cut short (its calendar does not end)");
    return scan;
}

// One VTODO read: its event (made on the reading thread; nothing observes it yet), and a due time
// in a named zone still to be placed once the file's zones are known.
struct ReadTodo {
    std::shared_ptr<ToDoEvent> event;
    std::optional<icaltimetype> zonedDue;
    std::string zone;
};

// What a VTODO gives, before it becomes an event.
struct TodoValues {
    std::string uid;
    std::string title;
    std::optional<std::string> category;
    std::optional<NSDate> dueDate;
    bool completed = false;
    float priority = kNewEventPriority;
    std::string kept;
};

std::optional<float> parseFloat(const char* text)
{
    if (!text) return std::nullopt;
    float value = 0;
    const char* end = text + std::strlen(text);
    auto result = std::from_chars(text, end, value);
    if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
    return value;
}

ReadTodo readTodo(const Part& part, const NSCalendar& userCalendar)
{
    ReadTodo read;
    TodoValues todo;
    if (part.broken || !isCleanUTF8(part.text)) return read;
    std::string text(part.text);
    Component component(icalparser_parse_string(text.c_str()));
    if (!component || icalcomponent_isa(component.get()) != ICAL_VTODO_COMPONENT ||
        icalcomponent_count_errors(component.get()) != 0 ||
        icalcomponent_get_first_property(component.get(), ICAL_RECURRENCEID_PROPERTY))
        return read;
    icalcomponent* c = component.get();

    Component kept(icalcomponent_new_vtodo());
    std::vector<icalproperty*> keep;
    bool sawUID = false, sawSummary = false, sawCategory = false, sawDue = false, sawStatus = false;
    std::optional<int> level;
    std::optional<float> exact;
    bool completedAt = false;
    icalproperty_status status = ICAL_STATUS_NONE;
    for (icalproperty* p = icalcomponent_get_first_property(c, ICAL_ANY_PROPERTY); p;
         p = icalcomponent_get_next_property(c, ICAL_ANY_PROPERTY)) {
        switch (icalproperty_isa(p)) {
        case ICAL_UID_PROPERTY:
            if (sawUID) break;  // a second UID is no identity of this to-do: dropped
            sawUID = true;
            if (const char* uid = icalproperty_get_uid(p)) todo.uid = carriedText(uid);
            continue;
        case ICAL_SUMMARY_PROPERTY:
            if (sawSummary) break;
            sawSummary = true;
            if (const char* summary = icalproperty_get_summary(p)) todo.title = carriedText(summary);
            continue;
        case ICAL_CATEGORIES_PROPERTY:
            if (sawCategory) break;
            sawCategory = true;
            if (const char* category = icalproperty_get_categories(p); category && *category)
                todo.category = carriedText(category);
            continue;
        case ICAL_DUE_PROPERTY: {
            if (sawDue) break;
            sawDue = true;
            icaltimetype due = icalproperty_get_due(p);
            if (icaltime_is_null_time(due)) continue;
            if (due.is_date) {
                todo.dueDate = wallTimeInCalendar(due, userCalendar);
                break;  // kept, so that it is written back as a date
            }
            if (icaltime_is_utc(due)) {
                todo.dueDate = NSDate::dateWithTimeIntervalSince1970(
                    static_cast<double>(icaltime_as_timet_with_zone(due, icaltimezone_get_utc_timezone())));
            } else if (const char* zone = icalproperty_get_parameter_as_string(p, "TZID")) {
                read.zonedDue = due;
                read.zone = zone;
            } else {
                todo.dueDate = wallTimeInCalendar(due, userCalendar);  // floating: the user's wall time
            }
            continue;
        }
        case ICAL_STATUS_PROPERTY:
            if (sawStatus) break;
            sawStatus = true;
            status = icalproperty_get_status(p);
            if (status == ICAL_STATUS_COMPLETED || status == ICAL_STATUS_NEEDSACTION) continue;
            break;  // IN-PROCESS, CANCELLED: kept while the event is not completed
        case ICAL_COMPLETED_PROPERTY:
            completedAt = true;
            break;  // its time is kept
        case ICAL_PRIORITY_PROPERTY:
            if (!level) level = icalproperty_get_priority(p);
            continue;
        case ICAL_X_PROPERTY:
            if (isPriorityProperty(p)) {
                if (!exact) exact = parseFloat(icalproperty_get_x(p));
                continue;
            }
            break;
        default:
            break;
        }
        keep.push_back(p);
    }
    todo.completed = status == ICAL_STATUS_COMPLETED || (!sawStatus && completedAt);
    // The exact value, unless another program has changed the PRIORITY since it was written.
    if (exact && ToDoEventICalendar::iCalendarPriorityForPriority(*exact) == level.value_or(0))
        todo.priority = *exact;
    else
        todo.priority = ToDoEventICalendar::priorityForICalendarPriority(level.value_or(0));
    if (todo.uid.empty()) {
        uuid_t made;
        uuid_generate_sha1(made, kMadeUIDNamespace, text.data(), text.size());
        todo.uid = lowercaseUUID(made);
    }

    for (icalproperty* p : keep) {
        icalcomponent_remove_property(c, p);
        icalcomponent_add_property(kept.get(), p);
    }
    std::vector<icalcomponent*> inner;
    for (icalcomponent* sub = icalcomponent_get_first_component(c, ICAL_ANY_COMPONENT); sub;
         sub = icalcomponent_get_next_component(c, ICAL_ANY_COMPONENT))
        inner.push_back(sub);
    for (icalcomponent* sub : inner) {
        icalcomponent_remove_component(c, sub);
        icalcomponent_add_component(kept.get(), sub);
    }
    if (!keep.empty() || !inner.empty()) {
        std::string keptText = textOf(kept.get());
        // What libical writes it must read back as written, or the event could not be written
        // out again as it came (libical writes a few values it then refuses).
        Component again(icalparser_parse_string(keptText.c_str()));
        if (!again || icalcomponent_count_errors(again.get()) != 0) return read;
        todo.kept.reserve(keptText.size());
        for (char ch : keptText)
            if (ch != '\r') todo.kept += ch;
    }
    // Without a due date the event is due at the time of reading, as in the saved file (an
    // import keeps the due date of an event it updates): none until then.
    read.event = ToDoEvent::initWithTitle(todo.title, todo.dueDate);
    if (!todo.dueDate) read.event->setDueDate(std::nullopt);
    read.event->setCategory(todo.category);
    read.event->setCompleted(todo.completed);
    read.event->setPriority(todo.priority);
    read.event->setUid(todo.uid);
    read.event->setICalendarProperties(todo.kept);
    return read;
}

// The file's own VTIMEZONE definitions, by TZID.
class FileTimeZones {
public:
    ~FileTimeZones()
    {
        for (auto& entry : zones_) icaltimezone_free(entry.second, 1);
    }
    void add(std::string_view text)
    {
        std::string copy(text);
        icalcomponent* component = icalparser_parse_string(copy.c_str());
        if (!component) return;
        if (icalcomponent_isa(component) != ICAL_VTIMEZONE_COMPONENT || icalcomponent_count_errors(component) != 0) {
            icalcomponent_free(component);
            return;
        }
        icaltimezone* zone = icaltimezone_new();
        if (!icaltimezone_set_component(zone, component)) {
            icalcomponent_free(component);
            icaltimezone_free(zone, 1);
            return;
        }
        const char* tzid = icaltimezone_get_tzid(zone);
        if (!tzid || zones_.count(tzid)) {
            icaltimezone_free(zone, 1);
            return;
        }
        zones_.emplace(tzid, zone);
    }
    // The instant of a wall time in the zone named tzid: the file's definition, else the time zone
    // database's zone of that name, else the user's zone (as a floating time).
    std::optional<NSDate> place(const icaltimetype& time, const std::string& tzid, const NSCalendar& userCalendar)
    {
        if (auto found = zones_.find(tzid); found != zones_.end())
            return NSDate::dateWithTimeIntervalSince1970(static_cast<double>(icaltime_as_timet_with_zone(time, found->second)));
        auto calendar = calendars_.find(tzid);
        if (calendar == calendars_.end()) {
            std::shared_ptr<NSCalendar> made;
            if (auto zone = NSTimeZone::timeZoneWithName(tzid)) made = gregorianCalendar(*zone);
            calendar = calendars_.emplace(tzid, std::move(made)).first;
        }
        return wallTimeInCalendar(time, calendar->second ? *calendar->second : userCalendar);
    }

private:
    std::unordered_map<std::string, icaltimezone*> zones_;
    std::unordered_map<std::string, std::shared_ptr<NSCalendar>> calendars_;
};

bool sameCategory(const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    static const std::string none;
    return (a ? *a : none) == (b ? *b : none);
}

bool samePriority(float a, float b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

}  // namespace

int ToDoEventICalendar::iCalendarPriorityForPriority(float priority)
{
    if (std::isnan(priority) || priority == kNewEventPriority) return 0;
    double level = std::floor(static_cast<double>(priority)) + 1;
    return static_cast<int>(std::clamp(level, 1.0, 9.0));
}

float ToDoEventICalendar::priorityForICalendarPriority(int priority)
{
    if (priority < 1 || priority > 9) return kNewEventPriority;
    return static_cast<float>(priority - 1);
}

std::string ToDoEventICalendar::iCalendarDataForEvents(const ToDoEventArray& events)
{
    setUpLibical();
    Component calendar(icalcomponent_new_vcalendar());
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid(kProductID));
    std::string frame = textOf(calendar.get());
    std::size_t frameEnd = frame.rfind("END:VCALENDAR");

    icaltimetype now = utcTimeOf(NSDate::date());
    // Each block of events is written into a text of its own, joined in order afterwards.
    constexpr std::size_t kPart = 256;
    std::vector<std::string> parts((events.size() + kPart - 1) / kPart);
    NSTimeZone userZone = NSTimeZone::defaultTimeZone();
    inParallel(parts.size(), 1, threadsFor(events.size()), [&](std::size_t begin, std::size_t end) {
        thread_local std::shared_ptr<NSCalendar> userCalendar;
        if (!userCalendar || !(userCalendar->timeZone() == userZone)) userCalendar = gregorianCalendar(userZone);
        for (std::size_t part = begin; part < end; ++part) {
            std::string& out = parts[part];
            std::size_t last = std::min(events.size(), (part + 1) * kPart);
            for (std::size_t i = part * kPart; i < last; ++i)
                if (events[i]) appendTodo(*events[i], now, *userCalendar, out);
        }
    });

    std::size_t total = frame.size();
    for (const auto& part : parts) total += part.size();
    std::string text;
    text.reserve(total);
    text.append(frame, 0, frameEnd);
    for (const auto& part : parts) text += part;
    text.append(frame, frameEnd);
    return text;
}

bool ToDoEventICalendar::writeEventsToURL(const ToDoEventArray& events, const NSURL& url, std::string* error)
{
    return NSAtomicFileWriter::writeData(iCalendarDataForEvents(events), url.path(), error);
}

ToDoEventICalendarReading ToDoEventICalendar::eventsFromICalendarData(std::string_view data)
{
    setUpLibical();
    ToDoEventICalendarReading reading;
    if (data.size() > kMaximumFileSize) {
        reading.refusal = NSLocalizedStringWithArgument("is larger than %s MiB", std::to_string(kMaximumFileSize >> 20));
        return reading;
    }
    Scan scan = scanCalendars(data);
    if (scan.refusal) {
        reading.refusal = scan.refusal;
        return reading;
    }
    std::vector<const Part*> todos;
    FileTimeZones zones;
    for (const Part& part : scan.parts) {
        if (part.isTodo) todos.push_back(&part);
        else if (part.isTimeZone && !part.broken) zones.add(part.text);
    }
    if (todos.empty()) {
        reading.refusal = NSLocalizedString("holds no to-dos (no VTODO)");
        return reading;
    }

    std::vector<ReadTodo> read(todos.size());
    NSTimeZone userZone = NSTimeZone::defaultTimeZone();
    inParallel(todos.size(), 256, threadsFor(todos.size()), [&](std::size_t begin, std::size_t end) {
        thread_local std::shared_ptr<NSCalendar> userCalendar;
        if (!userCalendar || !(userCalendar->timeZone() == userZone)) userCalendar = gregorianCalendar(userZone);
        for (std::size_t i = begin; i < end; ++i) read[i] = readTodo(*todos[i], *userCalendar);
    });

    // A UID the file gives twice is one to-do: the last of them.
    std::unordered_map<std::string, std::size_t> lastWithUID;
    lastWithUID.reserve(read.size());
    for (std::size_t i = 0; i < read.size(); ++i)
        if (read[i].event) lastWithUID[read[i].event->uid()] = i;

    auto userCalendar = gregorianCalendar(userZone);
    reading.events.reserve(lastWithUID.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        ReadTodo& todo = read[i];
        if (!todo.event) {
            ++reading.skipped;
            continue;
        }
        if (lastWithUID[todo.event->uid()] != i) continue;
        if (todo.zonedDue) todo.event->setDueDate(zones.place(*todo.zonedDue, todo.zone, *userCalendar));
        reading.events.push_back(std::move(todo.event));
    }
    return reading;
}

ToDoEventICalendarReading ToDoEventICalendar::eventsFromContentsOfURL(const NSURL& url)
{
    ToDoEventICalendarReading reading;
    int fd = ::open(url.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        reading.refusal = NSLocalizedStringWithArgument("could not be opened (%s)", std::strerror(errno));
        return reading;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        reading.refusal = NSLocalizedString("is not a file");
        return reading;
    }
    if (static_cast<std::uint64_t>(info.st_size) > kMaximumFileSize) {
        ::close(fd);
        reading.refusal = NSLocalizedStringWithArgument("is larger than %s MiB", std::to_string(kMaximumFileSize >> 20));
        return reading;
    }
    std::string data(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t got = 0;
    while (got < data.size()) {
        ssize_t count = ::read(fd, data.data() + got, data.size() - got);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            std::string reason = std::strerror(errno);
            ::close(fd);
            reading.refusal = NSLocalizedStringWithArgument("could not be read (%s)", reason);
            return reading;
        }
        if (count == 0) break;
        got += static_cast<std::size_t>(count);
    }
    ::close(fd);
    data.resize(got);
    return eventsFromICalendarData(data);
}

ToDoEventICalendarImport ToDoEventICalendar::importEvents(const ToDoEventICalendarReading& reading,
                                                         ToDoEventStore& store, const std::string& fileName)
{
    ToDoEventICalendarImport result;
    if (reading.refusal) {
        result.refused = true;
        result.message = NSLocalizedStringWithArguments("%1$s %2$s; nothing was imported", {fileName, *reading.refusal});
        return result;
    }
    std::unordered_map<std::string, std::shared_ptr<ToDoEvent>> byUID;
    byUID.reserve(store.events().size());
    for (const auto& event : store.events()) byUID.emplace(event->uid(), event);

    // One step of undo for the whole import, each event changed as a person's change is (through
    // removeEvent and addEvent, so every list and the saver follow).
    auto undo = store.undoManager();
    if (undo) undo->beginUndoGrouping();
    for (const auto& incoming : reading.events) {
        auto found = byUID.find(incoming->uid());
        if (found == byUID.end()) {
            if (!incoming->dueDate()) incoming->setDueDate(NSDate::date());
            store.insertEvent(incoming, NSLocalizedString(kImportActionName));
            byUID.emplace(incoming->uid(), incoming);
            ++result.added;
            continue;
        }
        std::shared_ptr<ToDoEvent> event = found->second;
        ToDoEventValues values = incoming->values();
        if (!values.dueDate) values.dueDate = event->dueDate();
        if (event->title() == values.title && sameCategory(event->category(), values.category) &&
            event->dueDate() == values.dueDate && event->isCompleted() == values.completed &&
            samePriority(event->priority(), values.priority) &&
            event->iCalendarProperties() == values.iCalendarProperties) {
            ++result.unchanged;
            continue;
        }
        store.updateEvent(event, values, NSLocalizedString(kImportActionName));
        ++result.updated;
    }
    if (undo) {
        undo->setActionName(NSLocalizedString(kImportActionName));
        undo->endUndoGrouping();
    }
    result.skipped = reading.skipped;
    std::size_t taken = result.added + result.updated + result.unchanged;
    result.message =
        NSLocalizedPluralStringWithArguments("Imported %d to-do from %s", "Imported %d to-dos from %s", taken, {fileName}) +
        ": " +
        NSLocalizedStringWithArguments("%1$s new, %2$s updated, %3$s unchanged",
                                       {std::to_string(result.added), std::to_string(result.updated),
                                        std::to_string(result.unchanged)});
    if (result.skipped)
        result.message += "; " + NSLocalizedPluralString("%d to-do could not be read and was skipped",
                                                         "%d to-dos could not be read and were skipped", result.skipped);
    return result;
}

ToDoEventICalendarImport ToDoEventICalendar::importContentsOfURL(const NSURL& url, ToDoEventStore& store)
{
    return importEvents(eventsFromContentsOfURL(url), store, url.path());
}
