#pragma once
// The text forms that the XML property-list reader and writer share: UTF-8 checks, the escapes of
// text, base64, numbers and dates. Internal to NSPropertyListXML.

#include "NSDate.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace NSPropertyListXMLCodecs {

// ---- Text

// Length of the well-formed UTF-8 sequence at p (1..4) with its code point, or 0 when it is not one.
std::size_t utf8Sequence(const unsigned char* p, std::size_t remaining, char32_t& codePoint);
bool isValidUtf8(std::string_view text);
inline bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isBlank(std::string_view text);
std::string_view trimmed(std::string_view text);
// b in lower case.
bool equalsIgnoringCase(std::string_view a, std::string_view b);
// Escapes & < > and carriage returns (which an XML reader would turn into line feeds). Characters
// that XML 1.0 cannot carry at all (C0 controls other than tab and line feed, U+FFFE, U+FFFF) and
// bytes that are not UTF-8 become U+FFFD, so that every reader, plistlib included, reads the file.
void appendEscaped(std::string& out, std::string_view text);
// What appendEscaped appends.
std::size_t escapedSize(std::string_view text);
// The same for text of ASCII that XML carries, with & < > and carriage returns escaped; none for
// any other text (UTF-8 beyond ASCII, controls XML cannot carry), which escapedSize takes slower.
std::optional<std::size_t> asciiEscapedSize(std::string_view text);

// ---- Base64

// Whitespace anywhere is ignored; padding may be left out; anything else outside the alphabet fails.
bool decodeBase64(std::string_view text, std::vector<std::uint8_t>& out);
// On one line, padded.
void appendBase64(std::string& out, const std::vector<std::uint8_t>& bytes);
inline std::size_t base64Size(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

// ---- Numbers

// Decimal or 0x-hexadecimal, optionally signed, within the signed 64-bit range.
std::optional<std::int64_t> parseInteger(std::string_view text);
// What plistlib writes (Python's repr: "0.1", "1e+100", "nan", "inf", "-inf") and what the
// platform's writer adds ("+infinity", "-infinity"); integers in <real> are fine too.
std::optional<double> parseReal(std::string_view text);
// The shortest form that reads back as the same value, or nan, inf, -inf.
void appendReal(std::string& out, double value);
void appendReal(std::string& out, float value);
template <typename Number> std::size_t realSize(Number value)
{
    std::string text;
    appendReal(text, value);
    return text.size();
}

// ---- Dates

inline constexpr std::int64_t kDaysFrom1970To2001 = 11323;
inline constexpr double kEarliestWritable = -63113904000.0;  // 0001-01-01T00:00:00Z since 2001
inline constexpr double kLatestWritable = 252423993599.0;    // 9999-12-31T23:59:59Z since 2001

// "YYYY-MM-DDTHH:MM:SSZ", clamped to the writable years; NaN as the reference date.
void appendDate(std::string& out, const NSDate& date);
// The form above, and the shortened forms plistlib also accepts.
std::optional<NSDate> dateFromString(std::string_view text);

}  // namespace NSPropertyListXMLCodecs
