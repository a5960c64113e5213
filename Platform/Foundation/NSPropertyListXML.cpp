#include "NSPropertyListXML.h"

#include "NSStringUTF8.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <locale.h>
#include <stdlib.h>
#include <string>

namespace {

// ---- Text: UTF-8 checks, entity decoding, escaping ------------------------------------------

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


// How reading one value went. A value that is well-formed XML but whose content cannot be read
// (text that is not UTF-8, a number or date no reader could make sense of) costs only itself: its
// container leaves it out and the reader counts it. Anything else wrong fails the whole document.
enum class Outcome { read, unreadable, malformed };

// Decodes the XML references in raw character data: the five predefined entities and character
// references. Any other "&" (an undeclared entity, a reference to no character) is malformed;
// text that is not UTF-8 is unreadable.
Outcome appendUnescaped(std::string_view raw, std::string& out)
{
    std::size_t start = out.size();
    std::size_t i = 0;
    while (i < raw.size()) {
        std::size_t amp = raw.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(raw.substr(i));
            break;
        }
        out.append(raw.substr(i, amp - i));
        std::size_t semi = raw.find(';', amp + 1);
        if (semi == std::string_view::npos || semi - amp > 12) return Outcome::malformed;
        std::string_view name = raw.substr(amp + 1, semi - amp - 1);
        if (name == "amp") out += '&';
        else if (name == "lt") out += '<';
        else if (name == "gt") out += '>';
        else if (name == "quot") out += '"';
        else if (name == "apos") out += '\'';
        else if (name.size() >= 2 && name[0] == '#') {
            bool hex = name[1] == 'x';
            std::string_view digits = name.substr(hex ? 2 : 1);
            std::uint32_t code = 0;
            auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
            if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return Outcome::malformed;
            if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return Outcome::malformed;
            NSAppendUTF8(out, code);
        } else {
            return Outcome::malformed;
        }
        i = semi + 1;
    }
    return isValidUtf8(std::string_view(out).substr(start)) ? Outcome::read : Outcome::unreadable;
}

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Escapes & < > and carriage returns (which an XML reader would turn into line feeds). Characters
// that XML 1.0 cannot carry at all (C0 controls other than tab and line feed, U+FFFE, U+FFFF) and
// bytes that are not UTF-8 become U+FFFD, so that every reader, plistlib included, reads the file.
void appendEscaped(std::string& out, std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t n = text.size(), i = 0, plain = 0;
    auto flush = [&](std::size_t upTo) {
        if (upTo > plain) out.append(text.data() + plain, upTo - plain);
    };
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
            out += kReplacementCharacter;
            i += length != 0 ? length : 1;
            plain = i;
            continue;
        }
        flush(i);
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '\r': out += "&#13;"; break;
        default: out += kReplacementCharacter; break;
        }
        plain = ++i;
    }
    flush(n);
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

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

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

void appendBase64Lines(std::string& out, const std::vector<std::uint8_t>& bytes, int level)
{
    // plistlib's layout: lines of at most 76 columns, counting a tab as eight.
    std::size_t lineLength = std::max<std::size_t>(16, 76 > 8 * level ? static_cast<std::size_t>(76 - 8 * level) : 0);
    std::size_t bytesPerLine = lineLength / 4 * 3;
    for (std::size_t i = 0; i < bytes.size(); i += bytesPerLine) {
        out.append(static_cast<std::size_t>(level), '\t');
        std::size_t end = std::min(bytes.size(), i + bytesPerLine);
        for (std::size_t j = i; j < end; j += 3) {
            std::uint32_t chunk = std::uint32_t{bytes[j]} << 16;
            if (j + 1 < end) chunk |= std::uint32_t{bytes[j + 1]} << 8;
            if (j + 2 < end) chunk |= bytes[j + 2];
            out += kBase64Alphabet[(chunk >> 18) & 63];
            out += kBase64Alphabet[(chunk >> 12) & 63];
            out += j + 1 < end ? kBase64Alphabet[(chunk >> 6) & 63] : '=';
            out += j + 2 < end ? kBase64Alphabet[chunk & 63] : '=';
        }
        out += '\n';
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

void appendReal(std::string& out, double value)
{
    if (std::isnan(value)) {
        out += "nan";
    } else if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
    } else {
        char buffer[32];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        out.append(buffer, result.ptr);
    }
}

// ---- Dates ----------------------------------------------------------------------------------

constexpr std::int64_t kDaysFrom1970To2001 = 11323;
constexpr double kEarliestWritable = -63113904000.0;  // 0001-01-01T00:00:00Z since 2001
constexpr double kLatestWritable = 252423993599.0;    // 9999-12-31T23:59:59Z since 2001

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

// ---- Reading --------------------------------------------------------------------------------

bool isBlank(const char* text)
{
    for (; *text; ++text)
        if (!isXmlSpace(*text)) return false;
    return true;
}

bool isWhitespaceText(pugi::xml_node node) { return isBlank(node.value()); }

// The character data of a leaf element; malformed when it holds elements or malformed
// references, unreadable when it is not UTF-8.
// pugixml keeps the first run of text as the element's own value (parse_embed_pcdata); further
// runs, after a comment or with CDATA, are children.
Outcome textOf(pugi::xml_node node, std::string& out)
{
    const char* value = node.value();
    pugi::xml_node child = node.first_child();
    if (!child) {
        bool ascii = true;
        const char* p = value;
        for (; *p; ++p) {
            auto c = static_cast<unsigned char>(*p);
            if (c == '&') break;
            if (c >= 0x80) ascii = false;
        }
        if (*p == '\0') {
            out.assign(value, static_cast<std::size_t>(p - value));
            return ascii || isValidUtf8(out) ? Outcome::read : Outcome::unreadable;
        }
    }
    out.clear();
    Outcome outcome = appendUnescaped(value, out);
    for (; child && outcome != Outcome::malformed; child = child.next_sibling()) {
        Outcome part = Outcome::read;
        switch (child.type()) {
        case pugi::node_pcdata: part = appendUnescaped(child.value(), out); break;
        case pugi::node_cdata: {
            std::size_t start = out.size();
            out += child.value();
            if (!isValidUtf8(std::string_view(out).substr(start))) part = Outcome::unreadable;
            break;
        }
        default: part = Outcome::malformed; break;
        }
        if (part != Outcome::read) outcome = part;
    }
    return outcome;
}

// Counts the values left out as unreadable.
struct Reading {
    std::size_t unreadable = 0;
};

Outcome convert(pugi::xml_node node, NSPropertyListValue& out, int depth, Reading& reading);

// Next element child, skipping layout whitespace; false when non-space text stands between them.
bool nextElement(pugi::xml_node& cursor)
{
    while (cursor && cursor.type() != pugi::node_element) {
        if (cursor.type() != pugi::node_pcdata || !isWhitespaceText(cursor)) return false;
        cursor = cursor.next_sibling();
    }
    return true;
}

bool convertArray(pugi::xml_node node, NSPropertyListValue& out, int depth, Reading& reading)
{
    if (!isBlank(node.value())) return false;
    std::size_t count = 0;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) ++count;
    auto& array = out.storage().emplace<NSPropertyListArray>();
    array.reserve(count);
    for (pugi::xml_node child = node.first_child();; child = child.next_sibling()) {
        if (!nextElement(child)) return false;
        if (!child) break;
        Outcome outcome = convert(child, array.emplace_back(), depth, reading);
        if (outcome == Outcome::malformed) return false;
        if (outcome == Outcome::unreadable) {
            array.pop_back();
            ++reading.unreadable;
        }
    }
    return true;
}

bool convertDictionary(pugi::xml_node node, NSPropertyListValue& out, int depth, Reading& reading)
{
    if (!isBlank(node.value())) return false;
    std::size_t elements = 0;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element) ++elements;
    NSPropertyListDictionary::sequence_type pairs;
    pairs.reserve(elements / 2);
    for (pugi::xml_node child = node.first_child();; child = child.next_sibling()) {
        if (!nextElement(child)) return false;
        if (!child) break;
        auto& entry = pairs.emplace_back();
        if (std::strcmp(child.name(), "key") != 0) return false;
        Outcome key = textOf(child, entry.first);
        if (key == Outcome::malformed) return false;
        child = child.next_sibling();
        if (!nextElement(child) || !child) return false;
        Outcome value = convert(child, entry.second, depth, reading);
        if (value == Outcome::malformed) return false;
        // A key that cannot be read loses its value with it.
        if (key == Outcome::unreadable || value == Outcome::unreadable) {
            pairs.pop_back();
            ++reading.unreadable;
        }
    }
    out.storage().emplace<NSPropertyListDictionary>(NSPropertyListDictionaryFromPairs(std::move(pairs)));
    return true;
}

template <typename T>
Outcome assign(NSPropertyListValue& out, const std::optional<T>& value)
{
    if (!value) return Outcome::unreadable;
    out.storage().emplace<T>(*value);
    return Outcome::read;
}

Outcome convert(pugi::xml_node node, NSPropertyListValue& out, int depth, Reading& reading)
{
    auto structure = [](bool ok) { return ok ? Outcome::read : Outcome::malformed; };
    const char* name = node.name();
    if (std::strcmp(name, "string") == 0) return textOf(node, out.storage().emplace<std::string>());
    if (std::strcmp(name, "dict") == 0)
        return structure(depth < NSPropertyListXML::kMaximumDepth && convertDictionary(node, out, depth + 1, reading));
    if (std::strcmp(name, "array") == 0)
        return structure(depth < NSPropertyListXML::kMaximumDepth && convertArray(node, out, depth + 1, reading));
    if (std::strcmp(name, "true") == 0 || std::strcmp(name, "false") == 0) {
        if (!isBlank(node.value()) || node.first_child()) return Outcome::malformed;
        out.storage().emplace<bool>(name[0] == 't');
        return Outcome::read;
    }
    bool leaf = std::strcmp(name, "integer") == 0 || std::strcmp(name, "real") == 0 ||
                std::strcmp(name, "date") == 0 || std::strcmp(name, "data") == 0;
    if (!leaf) return Outcome::malformed;
    std::string text;
    if (Outcome outcome = textOf(node, text); outcome != Outcome::read) return outcome;
    if (std::strcmp(name, "integer") == 0) return assign(out, parseInteger(text));
    if (std::strcmp(name, "real") == 0) return assign(out, parseReal(text));
    if (std::strcmp(name, "date") == 0) return assign(out, NSPropertyListXML::dateFromString(trimmed(text)));
    return decodeBase64(text, out.storage().emplace<NSData>().bytes) ? Outcome::read : Outcome::unreadable;
}

// ---- Writing --------------------------------------------------------------------------------

bool writeValue(const NSPropertyListValue& value, std::string& out, int level);
bool writeArray(const NSPropertyListArray& array, std::string& out, int level);

void appendIndent(std::string& out, int level) { out.append(static_cast<std::size_t>(level), '\t'); }

template <typename Body>
void appendLeaf(std::string& out, int level, std::string_view open, std::string_view close, Body body)
{
    appendIndent(out, level);
    out += open;
    body();
    out += close;
}

bool writeValue(const NSPropertyListValue& value, std::string& out, int level)
{
    const auto& storage = value.storage();
    switch (storage.index()) {
    case 0:
        appendLeaf(out, level, "<string>", "</string>\n", [&] { appendEscaped(out, std::get<0>(storage)); });
        return true;
    case 1:
        appendLeaf(out, level, "<integer>", "</integer>\n", [&] {
            char buffer[24];
            auto result = std::to_chars(buffer, buffer + sizeof buffer, std::get<1>(storage));
            out.append(buffer, result.ptr);
        });
        return true;
    case 2:
        appendLeaf(out, level, "<real>", "</real>\n", [&] { appendReal(out, std::get<2>(storage)); });
        return true;
    case 3:
        appendIndent(out, level);
        out += std::get<3>(storage) ? "<true/>\n" : "<false/>\n";
        return true;
    case 4:
        appendLeaf(out, level, "<date>", "</date>\n", [&] { appendDate(out, std::get<4>(storage)); });
        return true;
    case 5:
        appendIndent(out, level);
        out += "<data>\n";
        appendBase64Lines(out, std::get<5>(storage).bytes, level);
        appendIndent(out, level);
        out += "</data>\n";
        return true;
    case 6: return writeArray(std::get<6>(storage), out, level);
    default: {
        const auto& dictionary = std::get<7>(storage);
        if (level >= NSPropertyListXML::kMaximumDepth) return false;
        appendIndent(out, level);
        if (dictionary.empty()) {
            out += "<dict/>\n";
            return true;
        }
        out += "<dict>\n";
        for (const auto& entry : dictionary) {
            appendLeaf(out, level + 1, "<key>", "</key>\n", [&] { appendEscaped(out, entry.first); });
            if (!writeValue(entry.second, out, level + 1)) return false;
        }
        appendIndent(out, level);
        out += "</dict>\n";
        return true;
    }
    }
}

bool writeArray(const NSPropertyListArray& array, std::string& out, int level)
{
    if (level >= NSPropertyListXML::kMaximumDepth) return false;
    appendIndent(out, level);
    if (array.empty()) {
        out += "<array/>\n";
        return true;
    }
    out += "<array>\n";
    for (const auto& element : array)
        if (!writeValue(element, out, level + 1)) return false;
    appendIndent(out, level);
    out += "</array>\n";
    return true;
}

constexpr std::string_view kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";
constexpr std::string_view kFooter = "</plist>\n";

}  // namespace

std::optional<NSPropertyListValue> NSPropertyListXML::parse(char* bytes, std::size_t size, std::size_t* unreadableValues)
{
    // Character data is decoded here, strictly, rather than by pugixml, which would leave an
    // unknown entity in the text as it stands; comments, processing instructions and the DOCTYPE
    // (with any internal subset) are skipped, so declared entities never expand.
    // Text is kept in its element rather than a node of its own, which halves the nodes of a file.
    constexpr unsigned flags =
        pugi::parse_cdata | pugi::parse_eol | pugi::parse_ws_pcdata_single | pugi::parse_embed_pcdata;
    pugi::xml_document document;
    if (!document.load_buffer_inplace(bytes, size, flags, pugi::encoding_auto)) return std::nullopt;

    pugi::xml_node root = document.first_child();
    if (!nextElement(root) || !root) return std::nullopt;
    pugi::xml_node after = root.next_sibling();
    if (!nextElement(after) || after) return std::nullopt;

    pugi::xml_node top = root;
    if (std::strcmp(root.name(), "plist") == 0) {
        if (!isBlank(root.value())) return std::nullopt;
        top = root.first_child();
        if (!nextElement(top) || !top) return std::nullopt;
        pugi::xml_node second = top.next_sibling();
        if (!nextElement(second) || second) return std::nullopt;
    }
    NSPropertyListValue value;
    Reading reading;
    if (convert(top, value, 0, reading) != Outcome::read) return std::nullopt;
    if (unreadableValues) *unreadableValues = reading.unreadable;
    return value;
}

bool NSPropertyListXML::write(const NSPropertyListValue& value, std::string& out)
{
    out += kHeader;
    if (!writeValue(value, out, 0)) return false;
    out += kFooter;
    return true;
}

bool NSPropertyListXML::write(const NSPropertyListArray& array, std::string& out)
{
    out += kHeader;
    if (!writeArray(array, out, 0)) return false;
    out += kFooter;
    return true;
}

std::string NSPropertyListXML::stringFromDate(const NSDate& date)
{
    std::string out;
    appendDate(out, date);
    return out;
}

std::optional<NSDate> NSPropertyListXML::dateFromString(std::string_view text)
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
    if (!number(4, year)) return std::nullopt;
    const char separators[] = {'-', '-', 'T', ':', ':'};
    int* fields[] = {&month, &day, &hour, &minute, &second};
    for (int i = 0; i < 5 && !text.empty(); ++i) {
        if (text[0] != separators[i]) return std::nullopt;
        text.remove_prefix(1);
        if (!number(2, *fields[i])) return std::nullopt;
    }
    if (!text.empty()) return std::nullopt;
    if (year < 1 || month < 1 || month > 12 || day < 1 || static_cast<unsigned>(day) > daysInMonth(year, month) ||
        hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    std::int64_t days = NSDate::daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kDaysFrom1970To2001;
    return NSDate(static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second));
}

