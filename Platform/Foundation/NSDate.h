#pragma once
// An absolute instant: seconds (double precision) since the platform's reference date,
// 2001-01-01 00:00:00 UTC. A small value type; "no date" is std::optional<NSDate>.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

using NSTimeInterval = double;

enum NSComparisonResult : int {
    NSOrderedAscending = -1,
    NSOrderedSame = 0,
    NSOrderedDescending = 1,
};

class NSDate {
public:
    // Seconds between 1970-01-01 and 2001-01-01 UTC.
    static constexpr NSTimeInterval kTimeIntervalBetween1970AndReferenceDate = 978307200.0;

    constexpr NSDate() = default;  // the reference date itself
    constexpr explicit NSDate(NSTimeInterval sinceReferenceDate) : seconds_(sinceReferenceDate) {}

    static NSDate date();  // now
    static NSDate dateWithTimeIntervalSinceNow(NSTimeInterval interval);
    static NSDate dateWithTimeIntervalSince1970(NSTimeInterval interval);
    static constexpr NSDate dateWithTimeIntervalSinceReferenceDate(NSTimeInterval interval) { return NSDate(interval); }

    NSTimeInterval timeIntervalSinceReferenceDate() const { return seconds_; }
    NSTimeInterval timeIntervalSince1970() const { return seconds_ + kTimeIntervalBetween1970AndReferenceDate; }
    NSTimeInterval timeIntervalSinceNow() const { return seconds_ - date().seconds_; }
    NSTimeInterval timeIntervalSinceDate(const NSDate& other) const { return seconds_ - other.seconds_; }
    NSDate dateByAddingTimeInterval(NSTimeInterval interval) const { return NSDate(seconds_ + interval); }

    NSComparisonResult compare(const NSDate& other) const
    {
        return seconds_ < other.seconds_ ? NSOrderedAscending
             : seconds_ > other.seconds_ ? NSOrderedDescending
                                         : NSOrderedSame;
    }
    bool isEqualToDate(const NSDate& other) const { return seconds_ == other.seconds_; }
    auto operator<=>(const NSDate&) const = default;

    // "2026-12-22 02:04:39 +0000", as the platform describes a date.
    std::string description() const;

    // Days since 1970-01-01 of a proleptic Gregorian date in UTC, and back; valid far beyond
    // time_t's range (the property-list form covers years 1 to 9999).
    static std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day);
    static void civilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day);

    // Tests pin "now" with this; std::nullopt returns to the system clock. Process-wide.
    static void setNowForTesting(std::optional<NSDate> now);

private:
    NSTimeInterval seconds_ = 0;
};
