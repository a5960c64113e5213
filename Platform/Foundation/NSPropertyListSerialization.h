#pragma once
// Reading and writing property lists: XML in the format the platform's own tools and Python's
// plistlib read and write, and binary property lists as input.

#include "NSPropertyListValue.h"
#include "NSURL.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class NSPropertyListSerialization {
public:
    // Files larger than this are not read (a year of saved events is far below a megabyte).
    static constexpr std::size_t kMaximumFileSize = std::size_t{256} << 20;

    // Parses XML (or binary, when supported) property-list bytes; none for anything malformed:
    // broken XML, unknown elements or entities, text that is not UTF-8, integers beyond 64 bits,
    // impossible dates, a dictionary whose keys and values do not pair up, nesting deeper than 512.
    static std::optional<NSPropertyListValue> propertyListWithData(std::string_view bytes);
    // The XML form of a value, with the standard header and DOCTYPE, laid out as plistlib does.
    // Strings are escaped so that the file always reads back: characters XML cannot carry
    // (control characters other than tab, line feed and carriage return) and bytes that are not
    // UTF-8 are written as U+FFFD; dates are clamped to years 1..9999. Empty only for a value
    // nested deeper than 512.
    static std::string dataWithPropertyList(const NSPropertyListValue& value);

    // arrayWithContentsOfURL: none for a missing, unreadable or malformed file, or another root.
    // error, when given, receives why there is none (the file and the system's reason).
    static std::optional<NSPropertyListArray> arrayWithContentsOfURL(const NSURL& url);
    static std::optional<NSPropertyListArray> arrayWithContentsOfURL(const NSURL& url, std::string* error);
    // Any root; none as above.
    static std::optional<NSPropertyListValue> propertyListWithContentsOfURL(const NSURL& url,
                                                                           std::string* error = nullptr);

    // writeToURL:atomically: the array as an XML property list; true when the file was written.
    // Both modes replace the file atomically (NSAtomicFileWriter): the old file is replaced only
    // once the new one is complete and on disk, and a failure leaves it as it was. error, when
    // given, receives the failed step, the file and the system's reason.
    static bool writeToURL(const NSPropertyListArray& array, const NSURL& url, bool atomically);
    static bool writeToURL(const NSPropertyListArray& array, const NSURL& url, bool atomically, std::string* error);

    // Removes the temporary files that a save interrupted by a crash left beside target. Called
    // once at launch, before the first save; returns how many were removed.
    static int removeStaleTemporaryFiles(const NSURL& target);
};
