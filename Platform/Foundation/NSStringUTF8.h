#pragma once
// Strings are UTF-8 throughout: one code point into its bytes (for the readers that decode escapes
// and the host's key characters), UTF-16 lengths and offsets (as the platform counts text ranges),
// and repair of bytes that are not UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

// Appends c as UTF-8. The caller has checked that c is a Unicode scalar value.
inline void NSAppendUTF8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The length in UTF-16 units of valid UTF-8 (code points beyond the Basic Multilingual Plane
// take two), as the platform counts a string's characters.
inline std::size_t NSUTF16Length(std::string_view utf8)
{
    std::size_t units = 0;
    for (unsigned char byte : utf8) {
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte
        units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

// The byte offset in valid UTF-8 of a UTF-16 offset: the end when it lies beyond it, the start of
// the code point when it falls inside one.
inline std::size_t NSByteOffsetOfUTF16Offset(std::string_view utf8, std::size_t utf16Offset)
{
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        auto byte = static_cast<unsigned char>(utf8[i]);
        if ((byte & 0xC0) == 0x80) continue;
        std::size_t width = byte >= 0xF0 ? 2 : 1;
        if (units + width > utf16Offset) return i;
        units += width;
    }
    return utf8.size();
}

// The text with every byte sequence that is not UTF-8 (or encodes a surrogate or an overlong
// form) replaced by U+FFFD, so that what cannot be read is shown rather than dropped silently.
inline std::string NSValidUTF8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto b = static_cast<unsigned char>(bytes[i]);
        std::size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
        bool valid = length > 0 && i + length <= bytes.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            auto next = static_cast<unsigned char>(bytes[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && c >= smallest[length] && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
        if (valid) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}
