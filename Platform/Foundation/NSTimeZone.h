#pragma once
// A time zone, named by its tz database identifier ("Europe/Berlin"). The user's zone is the
// POSIX one, with the local times the C library gives: TZ when it is set (":Area/City",
// "Area/City", ":/path/to/zonefile", or a POSIX rule such as "CET-1CEST,M3.5.0,M10.5.0/3"),
// otherwise /etc/localtime, and UTC without it. An empty TZ means UTC. A zone file ICU cannot
// name, and a rule, become a zone built from the C library's own offsets, named by the value.

#include "NSDate.h"

#include <memory>
#include <optional>
#include <string>

#include <unicode/uversion.h>  // ICU's namespace, for the forward declaration
U_NAMESPACE_BEGIN
class TimeZone;
U_NAMESPACE_END

class NSTimeZone {
public:
    // The user's zone as TZ says now. TZ is read on every call; the zone made for a value of
    // TZ is kept per thread, so asking again for the same value costs no ICU work.
    static NSTimeZone defaultTimeZone();
    // None for a name the tz database does not know.
    static std::optional<NSTimeZone> timeZoneWithName(const std::string& name);
    static NSTimeZone UTC();

    const std::string& name() const { return name_; }
    // Offset from UTC at that instant, daylight saving included.
    NSTimeInterval secondsFromGMTForDate(const NSDate& date) const;
    bool operator==(const NSTimeZone& other) const { return name_ == other.name_; }

    // For the Foundation classes built on ICU.
    const icu::TimeZone& icuTimeZone() const { return *zone_; }

private:
    NSTimeZone(std::string name, std::shared_ptr<const icu::TimeZone> zone);
    static NSTimeZone fromEnvironmentValue(const char* tz);

    std::string name_;
    std::shared_ptr<const icu::TimeZone> zone_;
};
