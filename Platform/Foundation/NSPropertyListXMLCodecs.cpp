#include "NSPropertyListXMLCodecs.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <locale.h>
#include <stdlib.h>

namespace NSPropertyListXMLCodecs {

// ---- Text: UTF-8 checks and escaping -------------------------------------------------------

// Length of the well-formed UTF-8 sequence at p (1..4) with its code point, or 0 when it is not one.
std::size_t utf8Sequence(const unsigned char* p, std::size_t remaining, char32_t& codePoint)
{
    unsigned char c = p[0];
    if (c < 0x80) {
        codePoint = c;
        return 1;
    }
    std::size_t length;
    char32_t minimum;
    if ((c & 0xE0) == 0xC0) {
        length = 2, minimum = 0x80, codePoint = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3, minimum = 0x800, codePoint = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4, minimum = 0x10000, codePoint = c & 0x07;
    } else {
        return 0;
    }
    if (remaining < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (p[i] & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
    return length;
}

bool isValidUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t n = text.size(), i = 0;
    while (i < n) {
        // ASCII eight bytes at a time: most text is nothing else.
        std::uint64_t word;
        if (n - i >= sizeof word) {
            std::memcpy(&word, p + i, sizeof word);
            if ((word & 0x8080808080808080u) == 0) {
                i += sizeof word;
                continue;
            }
        }
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        char32_t ignored;
        std::size_t length = utf8Sequence(p + i, n - i, ignored);
        if (length == 0) return false;
        i += length;
    }
    return true;
}


constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Escapes & < > and carriage returns (which an XML reader would turn into line feeds). Characters
// that XML 1.0 cannot carry at all (C0 controls other than tab and line feed, U+FFFE, U+FFFF) and
// bytes that are not UTF-8 become U+FFFD, so that every reader, plistlib included, reads the file.
// The escaping of appendEscaped, into out (append(data, size)) or only counted.
template <typename Out>
void escape(Out& out, std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t n = text.size(), i = 0, plain = 0;
    auto flush = [&](std::size_t upTo) {
        if (upTo > plain) out.append(text.data() + plain, upTo - plain);
    };
    auto put = [&](std::string_view replacement) { out.append(replacement.data(), replacement.size()); };
    while (i < n) {
        unsigned char c = p[i];
        if (c >= 0x20 && c < 0x80 && c != '&' && c != '<' && c != '>') {
            ++i;
            continue;
        }
        if (c == '\t' || c == '\n') {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            char32_t code;
            std::size_t length = utf8Sequence(p + i, n - i, code);
            if (length != 0 && code != 0xFFFE && code != 0xFFFF) {
                i += length;
                continue;
            }
            flush(i);
            put(kReplacementCharacter);
            i += length != 0 ? length : 1;
            plain = i;
            continue;
        }
        flush(i);
        switch (c) {
        case '&': put("&amp;"); break;
        case '<': put("&lt;"); break;
        case '>': put("&gt;"); break;
        case '\r': put("&#13;"); break;
        default: put(kReplacementCharacter); break;
        }
        plain = ++i;
    }
    flush(n);
}

struct Counter {
    std::size_t size = 0;
    void append(const char*, std::size_t n) { size += n; }
};

void appendEscaped(std::string& out, std::string_view text) { escape(out, text); }

// What escaping adds to each byte of the ASCII that XML carries (& < > and carriage returns grow
// into references), or kBeyondAscii for the bytes that only escape() itself can judge: those of
// UTF-8 sequences and the controls XML cannot carry.
constexpr std::uint8_t kBeyondAscii = 0xFF;
constexpr std::array<std::uint8_t, 256> makeEscapeGrowth()
{
    std::array<std::uint8_t, 256> growth{};
    for (std::size_t c = 0; c < growth.size(); ++c) growth[c] = c >= 0x20 && c < 0x80 ? 0 : kBeyondAscii;
    growth['\t'] = 0;
    growth['\n'] = 0;
    growth['\r'] = 4;  // &#13;
    growth['&'] = 4;    // &amp;
    growth['<'] = 3;    // &lt;
    growth['>'] = 3;    // &gt;
    return growth;
}
constexpr auto kEscapeGrowth = makeEscapeGrowth();

std::optional<std::size_t> asciiEscapedSize(std::string_view text)
{
    std::size_t size = text.size();
    for (unsigned char c : text) {
        std::uint8_t growth = kEscapeGrowth[c];
        if (growth == kBeyondAscii) return std::nullopt;
        size += growth;
    }
    return size;
}

std::size_t escapedSize(std::string_view text)
{
    if (auto size = asciiEscapedSize(text)) return *size;
    Counter counter;
    escape(counter, text);
    return counter.size;
}

// ---- Base64 ---------------------------------------------------------------------------------

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> makeBase64Table()
{
    std::array<std::int8_t, 256> table{};
    for (auto& entry : table) entry = -1;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}
constexpr auto kBase64Table = makeBase64Table();

// Whitespace anywhere is ignored; padding may be left out; anything else outside the alphabet fails.
bool decodeBase64(std::string_view text, std::vector<std::uint8_t>& out)
{
    out.reserve(text.size() / 4 * 3);
    std::uint32_t accumulator = 0;
    int bits = 0, padding = 0;
    std::size_t symbols = 0;
    for (char ch : text) {
        if (isXmlSpace(ch)) continue;
        if (ch == '=') {
            ++padding;
            continue;
        }
        int v = kBase64Table[static_cast<unsigned char>(ch)];
        if (v < 0 || padding > 0) return false;
        ++symbols;
        accumulator = (accumulator << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(accumulator >> bits));
        }
    }
    if (symbols % 4 == 1 || padding > 2) return false;
    if (padding > 0 && (symbols + padding) % 4 != 0) return false;
    return true;
}

void appendBase64(std::string& out, const std::vector<std::uint8_t>& bytes)
{
    std::size_t n = bytes.size();
    for (std::size_t j = 0; j < n; j += 3) {
        std::uint32_t chunk = std::uint32_t{bytes[j]} << 16;
        if (j + 1 < n) chunk |= std::uint32_t{bytes[j + 1]} << 8;
        if (j + 2 < n) chunk |= bytes[j + 2];
        out += kBase64Alphabet[(chunk >> 18) & 63];
        out += kBase64Alphabet[(chunk >> 12) & 63];
        out += j + 1 < n ? kBase64Alphabet[(chunk >> 6) & 63] : '=';
        out += j + 2 < n ? kBase64Alphabet[chunk & 63] : '=';
    }
}

// ---- Numbers --------------------------------------------------------------------------------

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isXmlSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isXmlSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Decimal or 0x-hexadecimal, optionally signed, within the signed 64-bit range.
std::optional<std::int64_t> parseInteger(std::string_view text)
{
    text = trimmed(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    std::uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    constexpr std::uint64_t limit = std::uint64_t{1} << 63;
    if (negative) {
        if (magnitude > limit) return std::nullopt;
        return magnitude == limit ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude >= limit) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

// What plistlib writes (Python's repr: "0.1", "1e+100", "nan", "inf", "-inf") and what the
// platform's writer adds ("+infinity", "-infinity"); integers in <real> are fine too.
std::optional<double> parseReal(std::string_view text)
{
    text = trimmed(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    double value;
    if (equalsIgnoringCase(text, "nan")) {
        value = std::nan("");
    } else if (equalsIgnoringCase(text, "inf") || equalsIgnoringCase(text, "infinity")) {
        value = INFINITY;
    } else {
        if (text[0] == '-' || text[0] == '+') return std::nullopt;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
        if (end != text.data() + text.size()) return std::nullopt;
        if (ec == std::errc::result_out_of_range) {
            // Beyond double's range, as Python's float() reads it: infinity, or (too small) zero.
            // from_chars has checked the syntax; strtod in the C locale gives the limit it reaches.
            static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
            std::string copy(text);
            value = strtod_l(copy.c_str(), nullptr, cLocale);
        } else if (ec != std::errc()) {
            return std::nullopt;
        }
    }
    return negative ? -value : value;
}

template <typename Number>
void appendNumber(std::string& out, Number value)
{
    if (std::isnan(value)) {
        out += "nan";
    } else if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
    } else {
        char buffer[32];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value);  // the shortest exact form
        out.append(buffer, result.ptr);
    }
}

void appendReal(std::string& out, double value) { appendNumber(out, value); }
void appendReal(std::string& out, float value) { appendNumber(out, value); }

// ---- Dates ----------------------------------------------------------------------------------


bool isLeapYear(std::int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

unsigned daysInMonth(std::int64_t year, unsigned month)
{
    static constexpr unsigned lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : lengths[month - 1];
}

void appendDigits(std::string& out, std::int64_t value, int width)
{
    char buffer[8];
    for (int i = width - 1; i >= 0; --i) {
        buffer[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out.append(buffer, static_cast<std::size_t>(width));
}

void appendDate(std::string& out, const NSDate& date)
{
    double seconds = date.timeIntervalSinceReferenceDate();
    if (std::isnan(seconds)) seconds = 0;
    seconds = std::floor(std::clamp(seconds, kEarliestWritable, kLatestWritable));
    auto whole = static_cast<std::int64_t>(seconds);
    std::int64_t days = whole / 86400, rest = whole % 86400;
    if (rest < 0) rest += 86400, --days;
    std::int64_t year;
    unsigned month, day;
    NSDate::civilFromDays(days + kDaysFrom1970To2001, year, month, day);
    appendDigits(out, year, 4);
    out += '-';
    appendDigits(out, month, 2);
    out += '-';
    appendDigits(out, day, 2);
    out += 'T';
    appendDigits(out, rest / 3600, 2);
    out += ':';
    appendDigits(out, rest / 60 % 60, 2);
    out += ':';
    appendDigits(out, rest % 60, 2);
    out += 'Z';
}

bool isBlank(std::string_view text)
{
    for (char c : text)
        if (!isXmlSpace(c)) return false;
    return true;
}

std::optional<NSDate> dateFromString(std::string_view text)
{
    // YYYY[-MM[-DD[THH[:MM[:SS]]]]]Z, as plistlib reads it.
    if (text.empty() || text.back() != 'Z') return std::nullopt;
    text.remove_suffix(1);
    auto number = [&](std::size_t width, int& value) {
        if (text.size() < width) return false;
        value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            value = value * 10 + (text[i] - '0');
        }
        text.remove_prefix(width);
        return true;
    };
    int year, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    constexpr std::string_view kWholeForm = "0000-00-00T00:00:00";
    if (text.size() == kWholeForm.size()) {
        // The whole form, which writers write: each digit and separator in its place.
        for (std::size_t i = 0; i < kWholeForm.size(); ++i)
            if (kWholeForm[i] == '0' ? text[i] < '0' || text[i] > '9' : text[i] != kWholeForm[i]) return std::nullopt;
        auto at = [&](std::size_t i) { return (text[i] - '0') * 10 + (text[i + 1] - '0'); };
        year = at(0) * 100 + at(2), month = at(5), day = at(8), hour = at(11), minute = at(14), second = at(17);
    } else {
        if (!number(4, year)) return std::nullopt;
        const char separators[] = {'-', '-', 'T', ':', ':'};
        int* fields[] = {&month, &day, &hour, &minute, &second};
        for (int i = 0; i < 5 && !text.empty(); ++i) {
            if (text[0] != separators[i]) return std::nullopt;
            text.remove_prefix(1);
            if (!number(2, *fields[i])) return std::nullopt;
        }
        if (!text.empty()) return std::nullopt;
    }
    if (year < 1 || month < 1 || month > 12 || day < 1 || static_cast<unsigned>(day) > daysInMonth(year, month) ||
        hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    std::int64_t days = NSDate::daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kDaysFrom1970To2001;
    return NSDate(static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second));
}

}  // namespace NSPropertyListXMLCodecs
