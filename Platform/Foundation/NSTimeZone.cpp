#include "NSTimeZone.h"

#include <unicode/basictz.h>
#include <unicode/rbtz.h>
#include <unicode/simpletz.h>
#include <unicode/tzrule.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>
#include <unistd.h>

namespace {

std::shared_ptr<const icu::TimeZone> knownZone(const std::string& name)
{
    if (name.empty()) return nullptr;
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name)));
    if (!zone || *zone == icu::TimeZone::getUnknown()) return nullptr;
    return std::shared_ptr<const icu::TimeZone>(std::move(zone));
}

// "/usr/share/zoneinfo/Europe/Berlin" -> "Europe/Berlin".
std::string zoneNameFromPath(const std::string& path)
{
    static const std::string marker = "zoneinfo/";
    auto at = path.rfind(marker);
    return at == std::string::npos ? std::string() : path.substr(at + marker.size());
}

std::string trimmed(std::string s)
{
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
    s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
    return s;
}

std::optional<std::string> fileContents(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    if (file.bad()) return std::nullopt;
    return std::move(bytes).str();
}

// The tz database name of a zone file: the part after "zoneinfo/" of where its links lead, or
// the name /etc/timezone gives when that zone's file holds the same bytes (a copied
// /etc/localtime). Empty when neither names it.
std::string zoneNameOfFile(const std::string& path)
{
    if (char* resolved = realpath(path.c_str(), nullptr)) {
        std::string name = zoneNameFromPath(resolved);
        std::free(resolved);
        if (!name.empty()) return name;
    }
    std::ifstream file("/etc/timezone");
    std::string line;
    if (!std::getline(file, line)) return {};
    std::string name = trimmed(line);
    if (name.empty() || name.find("..") != std::string::npos) return {};
    auto ours = fileContents(path);
    auto theirs = fileContents("/usr/share/zoneinfo/" + name);
    return ours && theirs && *ours == *theirs ? name : std::string();
}

// The zone the C library has made of the current TZ (a POSIX rule, a zone file ICU cannot name,
// or nonsense, which it reads as UTC), rebuilt for ICU from its offsets: every change of offset
// or of daylight saving from 1900 to 2100, found by stepping through the years six hours at a
// time and narrowing each change down to the second. Before and after that range the first and
// last offsets hold.
std::shared_ptr<const icu::TimeZone> zoneFromCLibrary(const std::string& name)
{
    tzset();  // localtime_r alone would keep the C library's previous reading of TZ
    struct Offset {
        long gmt;
        bool dst;
        bool operator==(const Offset&) const = default;
    };
    auto offsetAt = [](std::time_t t) {
        std::tm local{};
        localtime_r(&t, &local);
        return Offset{local.tm_gmtoff, local.tm_isdst > 0};
    };
    constexpr std::time_t kFirst = -2208988800;  // 1900-01-01 UTC
    constexpr std::time_t kLast = 4102444800;    // 2100-01-01 UTC
    constexpr std::time_t kStep = 6 * 3600;
    struct Change {
        std::time_t at;
        Offset offset;
    };
    std::vector<Change> changes;
    Offset initial = offsetAt(kFirst);
    Offset current = initial;
    for (std::time_t t = kFirst; t < kLast; t += kStep) {
        Offset next = offsetAt(t + kStep);
        if (next == current) continue;
        std::time_t low = t, high = t + kStep;  // current at low, something else at high
        while (high - low > 1) {
            std::time_t mid = low + (high - low) / 2;
            (offsetAt(mid) == current ? low : high) = mid;
        }
        Offset after = offsetAt(high);
        changes.push_back({high, after});
        current = after;
        if (!(after == next)) t = high - kStep;  // a second change within the step: look again from here
    }
    auto id = icu::UnicodeString::fromUTF8(name);
    if (changes.empty())
        return std::make_shared<const icu::SimpleTimeZone>(static_cast<int32_t>(initial.gmt * 1000), id);

    // ICU splits an offset into the standard part and the daylight-saving part: the standard
    // part of a summer offset is the nearest winter offset before it (after it, for a zone that
    // starts in summer).
    long standard = initial.gmt;
    if (initial.dst) {
        standard = initial.gmt - 3600;
        for (const auto& c : changes)
            if (!c.offset.dst) { standard = c.offset.gmt; break; }
    }
    auto split = [&](const Offset& o) {
        if (!o.dst) standard = o.gmt;
        return std::make_pair(static_cast<int32_t>(standard * 1000), static_cast<int32_t>((o.gmt - standard) * 1000));
    };
    auto [initialRaw, initialDst] = split(initial);
    auto zone = std::make_shared<icu::RuleBasedTimeZone>(
        id, new icu::InitialTimeZoneRule(id, initialRaw, initialDst));
    std::map<std::pair<int32_t, int32_t>, std::vector<UDate>> startsByOffset;
    for (const auto& c : changes) startsByOffset[split(c.offset)].push_back(static_cast<UDate>(c.at) * 1000.0);
    UErrorCode status = U_ZERO_ERROR;
    for (const auto& [offset, starts] : startsByOffset)
        zone->addTransitionRule(new icu::TimeArrayTimeZoneRule(id, offset.first, offset.second, starts.data(),
                                                               static_cast<int32_t>(starts.size()),
                                                               icu::DateTimeRule::UTC_TIME),
                                status);
    zone->complete(status);
    if (U_FAILURE(status))
        return std::make_shared<const icu::SimpleTimeZone>(static_cast<int32_t>(initial.gmt * 1000), id);
    return zone;
}

// The zone a zone file describes: by its name when ICU knows it, else as the C library reads it.
// The C library must be reading this same file through the current TZ (or its absence).
std::pair<std::string, std::shared_ptr<const icu::TimeZone>> zoneFromFile(const std::string& path)
{
    std::string name = zoneNameOfFile(path);
    if (auto zone = knownZone(name)) return {name, zone};
    return {path, zoneFromCLibrary(path)};
}

}  // namespace

NSTimeZone::NSTimeZone(std::string name, std::shared_ptr<const icu::TimeZone> zone)
    : name_(std::move(name)), zone_(std::move(zone))
{
}

NSTimeZone NSTimeZone::UTC()
{
    static const NSTimeZone utc("UTC", knownZone("UTC"));
    return utc;
}

std::optional<NSTimeZone> NSTimeZone::timeZoneWithName(const std::string& name)
{
    if (auto zone = knownZone(name)) return NSTimeZone(name, zone);
    return std::nullopt;
}

// TZ as the C library reads it: unset is /etc/localtime (UTC without it), empty is UTC,
// ":/path" or "/path" a zone file, ":name" or "name" a zone of the tz database, and anything
// else a POSIX rule ("CET-1CEST,M3.5.0,M10.5.0/3") or nonsense (UTC under that name).
NSTimeZone NSTimeZone::fromEnvironmentValue(const char* tz)
{
    if (!tz) {
        if (access("/etc/localtime", F_OK) != 0) return UTC();
        auto [name, zone] = zoneFromFile("/etc/localtime");
        return NSTimeZone(name, zone);
    }
    std::string value = tz;
    if (value.empty()) return UTC();
    if (value.front() == ':') value.erase(0, 1);
    if (!value.empty() && value.front() == '/') {
        auto [name, zone] = zoneFromFile(value);
        return NSTimeZone(name, zone);
    }
    if (auto zone = knownZone(value)) return NSTimeZone(value, zone);
    return NSTimeZone(value, zoneFromCLibrary(value));
}

NSTimeZone NSTimeZone::defaultTimeZone()
{
    struct Cached {
        bool valid = false;
        bool tzSet = false;
        std::string tz;
        std::optional<NSTimeZone> zone;
    };
    thread_local Cached cached;
    const char* tz = std::getenv("TZ");
    bool same = cached.valid && cached.tzSet == (tz != nullptr) && (!tz || cached.tz == tz);
    if (!same) {
        cached.zone = fromEnvironmentValue(tz);
        cached.tzSet = tz != nullptr;
        cached.tz = tz ? tz : "";
        cached.valid = true;
    }
    return *cached.zone;
}

NSTimeInterval NSTimeZone::secondsFromGMTForDate(const NSDate& date) const
{
    int32_t raw = 0;
    int32_t dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone_->getOffset(date.timeIntervalSince1970() * 1000.0, false, raw, dst, status);
    return U_SUCCESS(status) ? (raw + dst) / 1000.0 : 0.0;
}
