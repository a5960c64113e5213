#include "NSTimeZone.h"

#include <unicode/simpletz.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fstream>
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

std::pair<std::string, std::shared_ptr<const icu::TimeZone>> systemZone()
{
    char target[4096];
    ssize_t n = readlink("/etc/localtime", target, sizeof target - 1);
    if (n > 0) {
        std::string name = zoneNameFromPath(std::string(target, static_cast<std::size_t>(n)));
        if (auto zone = knownZone(name)) return {name, zone};
    }
    std::ifstream file("/etc/timezone");
    std::string line;
    if (std::getline(file, line)) {
        std::string name = trimmed(line);
        if (auto zone = knownZone(name)) return {name, zone};
    }
    std::unique_ptr<icu::TimeZone> detected(icu::TimeZone::detectHostTimeZone());
    if (detected && *detected != icu::TimeZone::getUnknown()) {
        icu::UnicodeString id;
        std::string name;
        detected->getID(id).toUTF8String(name);
        return {name, std::shared_ptr<const icu::TimeZone>(std::move(detected))};
    }
    return {"UTC", knownZone("UTC")};
}

// A TZ value ICU does not know (a POSIX rule, or nonsense): the C library has already given it
// a meaning, so take the standard offset the C library uses for it this year. ICU cannot follow
// the rule's daylight-saving part; a rule string in TZ gets its standard time all year.
std::shared_ptr<const icu::TimeZone> zoneFromCLibrary(const std::string& name)
{
    tzset();  // localtime_r alone would keep the C library's previous reading of TZ
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    long offset = local.tm_gmtoff;
    for (int month : {0, 6}) {
        std::tm probe{};
        probe.tm_year = local.tm_year;
        probe.tm_mon = month;
        probe.tm_mday = 1;
        probe.tm_hour = 12;
        probe.tm_isdst = -1;
        std::time_t t = mktime(&probe);
        std::tm back{};
        localtime_r(&t, &back);
        offset = std::min(offset, back.tm_gmtoff);
    }
    return std::make_shared<const icu::SimpleTimeZone>(static_cast<int32_t>(offset * 1000),
                                                       icu::UnicodeString::fromUTF8(name));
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

NSTimeZone NSTimeZone::fromEnvironmentValue(const char* tz)
{
    if (!tz) {
        auto [name, zone] = systemZone();
        return NSTimeZone(name, zone);
    }
    std::string value = tz;
    if (value.empty()) return UTC();
    if (value.front() == ':') value.erase(0, 1);
    std::string name = value.front() == '/' ? zoneNameFromPath(value) : value;
    if (auto zone = knownZone(name)) return NSTimeZone(name, zone);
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
