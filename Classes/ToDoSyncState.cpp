#include "ToDoSyncState.h"

#include "NSAtomicFileWriter.h"
#include "NSLog.h"
#include "NSPathUtilities.h"
#include "NSPropertyListSerialization.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

constexpr const char* kHeadName = "state.plist";
// 2: the items in 256 files (1 had 64, each item in the file its hash then chose).
constexpr std::int64_t kFormat = 2;

std::string shardName(std::size_t shard)
{
    char name[32];
    std::snprintf(name, sizeof name, "items-%02zx.plist", shard);
    return name;
}

std::optional<std::string> stringFor(const NSPropertyListDictionary& dictionary, const char* key)
{
    auto found = dictionary.find(key);
    if (found == dictionary.end()) return std::nullopt;
    if (const auto* text = found->second.get<std::string>()) return *text;
    return std::nullopt;
}

// The lines of a VTODO's text that every writer makes anew.
bool isTimeStampLine(std::string_view line)
{
    for (std::string_view name : {"DTSTAMP", "LAST-MODIFIED", "COMPLETED"}) {
        if (line.size() > name.size() && line.substr(0, name.size()) == name &&
            (line[name.size()] == ':' || line[name.size()] == ';'))
            return true;
    }
    return false;
}

std::string withoutTimeStamps(const std::string& properties)
{
    if (properties.empty()) return properties;
    std::string kept;
    bool skipping = false;
    std::size_t start = 0;
    while (start < properties.size()) {
        std::size_t end = properties.find('\n', start);
        if (end == std::string::npos) end = properties.size();
        std::string_view line(properties.data() + start, end - start);
        bool continuation = !line.empty() && (line[0] == ' ' || line[0] == '\t');
        if (!continuation) skipping = isTimeStampLine(line);
        if (!skipping) {
            kept.append(line);
            kept.push_back('\n');
        }
        start = end + 1;
    }
    if (kept == "BEGIN:VTODO\nEND:VTODO\n") kept.clear();
    return kept;
}

NSPropertyListDictionary dictionaryOf(const std::string& uid, const ToDoSyncItemState& item)
{
    NSPropertyListDictionary entry;
    entry.emplace("uid", uid);
    entry.emplace("href", item.href);
    if (item.etag) entry.emplace("etag", *item.etag);
    entry.emplace("title", item.base.title);
    if (item.base.category) entry.emplace("category", *item.base.category);
    if (item.base.dueDate) entry.emplace("dueDate", *item.base.dueDate);
    entry.emplace("completed", item.base.completed);
    entry.emplace("priority", static_cast<double>(item.base.priority));
    if (!item.base.iCalendarProperties.empty()) entry.emplace("iCalendarProperties", item.base.iCalendarProperties);
    return entry;
}

std::optional<std::pair<std::string, ToDoSyncItemState>> itemOf(const NSPropertyListValue& value)
{
    const auto* entry = value.get<NSPropertyListDictionary>();
    if (!entry) return std::nullopt;
    auto uid = stringFor(*entry, "uid");
    auto href = stringFor(*entry, "href");
    if (!uid || !href) return std::nullopt;
    ToDoSyncItemState item;
    item.href = *href;
    item.etag = stringFor(*entry, "etag");
    item.base.uid = *uid;
    item.base.title = stringFor(*entry, "title").value_or("");
    item.base.category = stringFor(*entry, "category");
    if (auto found = entry->find("dueDate"); found != entry->end()) {
        if (const auto* date = found->second.get<NSDate>()) item.base.dueDate = *date;
    }
    if (auto found = entry->find("completed"); found != entry->end()) {
        if (const auto* flag = found->second.get<bool>()) item.base.completed = *flag;
    }
    if (auto found = entry->find("priority"); found != entry->end()) {
        if (auto number = found->second.numberValue()) item.base.priority = static_cast<float>(*number);
    }
    item.base.iCalendarProperties = stringFor(*entry, "iCalendarProperties").value_or("");
    return std::pair{*uid, std::move(item)};
}

}  // namespace

ToDoSyncState::ToDoSyncState(std::string folder) : folder_(std::move(folder)) {}

std::size_t ToDoSyncState::shardOf(const std::string& uid)
{
    // FNV-1a: the same on every machine and build, so the files stay where they were put.
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : uid) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return static_cast<std::size_t>(hash % kShardCount);
}

bool ToDoSyncState::load(std::string* error)
{
    calendarURL_.clear();
    syncToken_.reset();
    ctag_.reset();
    for (auto& shard : shards_) shard.clear();
    uidByHref_.clear();
    dirtyShards_.fill(false);
    headDirty_ = false;
    std::string failures;
    auto note = [&](const std::string& why) {
        if (!failures.empty()) failures += "; ";
        failures += why;
    };
    NSPropertyListReadStatus status;
    auto head = NSPropertyListSerialization::propertyListWithContentsOfURL(
        NSURL::fileURLWithPath(stringByAppendingPathComponent(folder_, kHeadName)), status);
    if (!head) {
        if (status.failure == NSPropertyListReadStatus::Failure::missing) return true;
        note(status.error);
    } else if (const auto* dictionary = head->get<NSPropertyListDictionary>()) {
        auto format = dictionary->find("format");
        if (format == dictionary->end() || format->second.numberValue() != static_cast<double>(kFormat)) {
            // Another layout: its files are dropped, and every event is merged afresh (which loses nothing).
            std::error_code ignored;
            for (const auto& entry : std::filesystem::directory_iterator(folder_, ignored)) {
                std::string name = entry.path().filename().string();
                if (name.rfind("items-", 0) == 0) std::filesystem::remove(entry.path(), ignored);
            }
            headDirty_ = true;
            return true;
        }
        calendarURL_ = stringFor(*dictionary, "calendarURL").value_or("");
        syncToken_ = stringFor(*dictionary, "syncToken");
        ctag_ = stringFor(*dictionary, "ctag");
    } else {
        note(folder_ + "/" + kHeadName + " holds no sync state");
    }
    for (std::size_t shard = 0; shard < kShardCount; ++shard) {
        NSPropertyListReadStatus shardStatus;
        auto array = NSPropertyListSerialization::arrayWithContentsOfURL(
            NSURL::fileURLWithPath(stringByAppendingPathComponent(folder_, shardName(shard))), shardStatus);
        if (!array) {
            if (shardStatus.failure != NSPropertyListReadStatus::Failure::missing) note(shardStatus.error);
            continue;
        }
        for (const auto& value : *array) {
            auto item = itemOf(value);
            if (!item) continue;
            uidByHref_[item->second.href] = item->first;
            shards_[shardOf(item->first)][item->first] = std::move(item->second);
        }
    }
    if (!failures.empty()) {
        // Without a trustworthy token every item is listed again, and merged against what was read.
        syncToken_.reset();
        ctag_.reset();
        headDirty_ = true;
        if (error) *error = failures;
        return false;
    }
    return true;
}

bool ToDoSyncState::save(std::string* error)
{
    if (!NSCreatePrivateFolders(folder_, error)) return false;
    for (std::size_t shard = 0; shard < kShardCount; ++shard) {
        if (!dirtyShards_[shard]) continue;
        std::string path = stringByAppendingPathComponent(folder_, shardName(shard));
        NSPropertyListArray array;
        array.reserve(shards_[shard].size());
        for (const auto& [uid, item] : shards_[shard]) array.emplace_back(dictionaryOf(uid, item));
        if (!NSPropertyListSerialization::writeToURL(array, NSURL::fileURLWithPath(path), true, error)) return false;
        dirtyShards_[shard] = false;
    }
    if (headDirty_) {
        NSPropertyListDictionary head;
        head.emplace("format", kFormat);
        head.emplace("calendarURL", calendarURL_);
        if (syncToken_) head.emplace("syncToken", *syncToken_);
        if (ctag_) head.emplace("ctag", *ctag_);
        std::string data = NSPropertyListSerialization::dataWithPropertyList(NSPropertyListValue(std::move(head)));
        if (!NSAtomicFileWriter::writeData(data, stringByAppendingPathComponent(folder_, kHeadName), error)) return false;
        headDirty_ = false;
    }
    return true;
}

void ToDoSyncState::resetForCalendar(const std::string& calendarURL)
{
    calendarURL_ = calendarURL;
    syncToken_.reset();
    ctag_.reset();
    for (std::size_t shard = 0; shard < kShardCount; ++shard) {
        if (!shards_[shard].empty()) dirtyShards_[shard] = true;
        shards_[shard].clear();
    }
    uidByHref_.clear();
    headDirty_ = true;
}

void ToDoSyncState::setSyncToken(std::optional<std::string> token)
{
    if (token == syncToken_) return;
    syncToken_ = std::move(token);
    headDirty_ = true;
}

void ToDoSyncState::setCtag(std::optional<std::string> ctag)
{
    if (ctag == ctag_) return;
    ctag_ = std::move(ctag);
    headDirty_ = true;
}

std::size_t ToDoSyncState::itemCount() const
{
    std::size_t count = 0;
    for (const auto& shard : shards_) count += shard.size();
    return count;
}

const ToDoSyncItemState* ToDoSyncState::item(const std::string& uid) const
{
    const auto& shard = shards_[shardOf(uid)];
    auto found = shard.find(uid);
    return found == shard.end() ? nullptr : &found->second;
}

std::optional<std::string> ToDoSyncState::uidForHref(const std::string& href) const
{
    auto found = uidByHref_.find(href);
    if (found == uidByHref_.end()) return std::nullopt;
    return found->second;
}

void ToDoSyncState::setItem(const std::string& uid, ToDoSyncItemState item)
{
    std::size_t shard = shardOf(uid);
    auto& items = shards_[shard];
    if (auto found = items.find(uid); found != items.end() && found->second.href != item.href) {
        uidByHref_.erase(found->second.href);
    }
    uidByHref_[item.href] = uid;
    items[uid] = std::move(item);
    dirtyShards_[shard] = true;
}

void ToDoSyncState::removeItem(const std::string& uid)
{
    std::size_t shard = shardOf(uid);
    auto& items = shards_[shard];
    auto found = items.find(uid);
    if (found == items.end()) return;
    if (auto byHref = uidByHref_.find(found->second.href); byHref != uidByHref_.end() && byHref->second == uid)
        uidByHref_.erase(byHref);
    items.erase(found);
    dirtyShards_[shard] = true;
}

ToDoEventValues ToDoSyncState::syncForm(const ToDoEventValues& values)
{
    ToDoEventValues form = values;
    if (form.category && form.category->empty()) form.category.reset();
    if (form.dueDate) {
        form.dueDate = NSDate::dateWithTimeIntervalSince1970(std::floor(form.dueDate->timeIntervalSince1970()));
    }
    form.iCalendarProperties = withoutTimeStamps(values.iCalendarProperties);
    return form;
}

bool ToDoSyncState::sameCategory(const ToDoEventValues& a, const ToDoEventValues& b)
{
    auto text = [](const ToDoEventValues& v) { return v.category.value_or(""); };
    return text(a) == text(b);
}

bool ToDoSyncState::sameDueDate(const ToDoEventValues& a, const ToDoEventValues& b)
{
    if (a.dueDate.has_value() != b.dueDate.has_value()) return false;
    if (!a.dueDate) return true;
    return std::floor(a.dueDate->timeIntervalSince1970()) == std::floor(b.dueDate->timeIntervalSince1970());
}

bool ToDoSyncState::samePriority(const ToDoEventValues& a, const ToDoEventValues& b)
{
    return a.priority == b.priority || (std::isnan(a.priority) && std::isnan(b.priority));
}

bool ToDoSyncState::sameProperties(const ToDoEventValues& a, const ToDoEventValues& b)
{
    if (a.iCalendarProperties == b.iCalendarProperties) return true;
    return withoutTimeStamps(a.iCalendarProperties) == withoutTimeStamps(b.iCalendarProperties);
}

bool ToDoSyncState::sameValues(const ToDoEventValues& a, const ToDoEventValues& b)
{
    return sameTitle(a, b) && sameCategory(a, b) && sameDueDate(a, b) && a.completed == b.completed &&
           samePriority(a, b) && sameProperties(a, b);
}
