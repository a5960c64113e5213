#pragma once
// The XML form of property lists, in the layout the platform's own tools and Python's plistlib
// write. Used by NSPropertyListSerialization.

#include "NSPropertyListValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class NSPropertyListXML {
public:
    // Containers nested deeper than this make a document malformed (reading) or unwritable.
    static constexpr int kMaximumDepth = 512;

    // None for anything that is not a well-formed XML property list. The buffer is parsed in place
    // and left changed. A leaf value whose content cannot be read (text that is not UTF-8, an
    // integer beyond 64 bits, a number or date that is none, broken base64) is left out of its
    // array or dictionary (a dictionary entry whose key cannot be read goes with its key) and
    // counted in unreadableValues; the root itself must be readable.
    static std::optional<NSPropertyListValue> parse(char* bytes, std::size_t size,
                                                    std::size_t* unreadableValues = nullptr);

    // Appends the whole document to out; false (out unspecified) only for nesting deeper than
    // kMaximumDepth.
    static bool write(const NSPropertyListValue& value, std::string& out);
    // The same for an array root, without first copying it into a value.
    static bool write(const NSPropertyListArray& array, std::string& out);

    // "YYYY-MM-DDTHH:MM:SSZ" in UTC, proleptic Gregorian, whole seconds (rounded down). Dates before
    // 0001-01-01 or after 9999-12-31T23:59:59Z are written as those limits and an invalid (NaN) date
    // as the reference date, so that the document always reads back.
    static std::string stringFromDate(const NSDate& date);
    // The form above, and the shortened forms plistlib also accepts ("2026-12-22T10Z", "2026Z").
    static std::optional<NSDate> dateFromString(std::string_view text);

    // Appends one code point as UTF-8 (the caller has checked it is a valid scalar value).
    static void appendUTF8(std::string& out, char32_t c);
};
