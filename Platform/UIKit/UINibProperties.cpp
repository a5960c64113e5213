#include "UINibProperties.h"
#include "NSLocalizedString.h"

#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"

#include <cmath>
#include <map>

namespace UINibDecode {

double number(const NSPropertyListValue& value)
{
    // Infinity and NaN count as no number, so they cannot get into layout or drawing values.
    if (auto n = value.numberValue(); n && std::isfinite(*n)) return *n;
    throw UINibValueError{"must be a number"};
}

int integer(const NSPropertyListValue& value)
{
    auto n = value.numberValue();
    // 3.0 is accepted as 3, while 3.5 is refused. NaN fails the first comparison because it is
    // unequal to everything, and infinity fails the bound. The range is tested before the cast,
    // since converting an out-of-range double to int is undefined; being symmetric, it also
    // refuses -2147483648.
    if (!n || *n != std::floor(*n) || std::fabs(*n) > 2147483647.0) throw UINibValueError{"must be a whole number"};
    return static_cast<int>(*n);
}

bool boolean(const NSPropertyListValue& value)
{
    if (auto b = value.get<bool>()) return *b;
    throw UINibValueError{"must be <true/> or <false/>"};
}

std::string string(const NSPropertyListValue& value)
{
    if (auto s = value.get<std::string>()) return *s;
    throw UINibValueError{"must be a string"};
}

std::string localizedString(const NSPropertyListValue& value)
{
    return NSLocalizedString(string(value));
}

std::vector<std::string> localizedStrings(const NSPropertyListValue& value)
{
    auto result = strings(value);
    for (auto& text : result) text = NSLocalizedString(text);
    return result;
}

std::vector<std::string> strings(const NSPropertyListValue& value)
{
    // One entry that is no string refuses the whole list; an empty array is fine and gives an
    // empty list.
    auto array = value.get<NSPropertyListArray>();
    if (!array) throw UINibValueError{"must be an array of strings"};
    std::vector<std::string> result;
    for (auto& entry : *array) {
        auto s = entry.get<std::string>();
        if (!s) throw UINibValueError{"must be an array of strings"};
        result.push_back(*s);
    }
    return result;
}

namespace {
// An array of exactly count numbers, or the message.
std::vector<double> numbers(const NSPropertyListValue& value, std::size_t count, const char* message)
{
    // The caller passes the message, so that a wrong count and a bad entry both describe the full
    // form expected, such as x, y, width, height.
    auto array = value.get<NSPropertyListArray>();
    if (!array || array->size() != count) throw UINibValueError{message};
    std::vector<double> result;
    for (auto& entry : *array) {
        auto n = entry.numberValue();
        if (!n || !std::isfinite(*n)) throw UINibValueError{message};
        result.push_back(*n);
    }
    return result;
}
}  // namespace

std::shared_ptr<UIColor> color(const NSPropertyListValue& value)
{
    if (auto name = value.get<std::string>()) {
        // Maps names to functions, not to colours, so building the table makes no colour and only
        // the one asked for is fetched.
        static const std::map<std::string, std::function<std::shared_ptr<UIColor>()>> named{
            {"black", UIColor::blackColor}, {"darkGray", UIColor::darkGrayColor},
            {"lightGray", UIColor::lightGrayColor}, {"white", UIColor::whiteColor},
            {"gray", UIColor::grayColor}, {"red", UIColor::redColor},
            {"green", UIColor::greenColor}, {"blue", UIColor::blueColor},
            {"clear", UIColor::clearColor}, {"groupTableViewBackground", UIColor::groupTableViewBackgroundColor},
        };
        auto it = named.find(*name);
        if (it == named.end()) throw UINibValueError{"unknown colour name \"" + *name + "\""};
        return it->second();
    }
    const char* message = "must be a colour name or an array of 3 or 4 numbers (red, green, blue, alpha; 0 to 1)";
    auto array = value.get<NSPropertyListArray>();
    if (!array || (array->size() != 3 && array->size() != 4)) throw UINibValueError{message};
    // The size is already known to be 3 or 4, so this call only checks the entries. It also
    // removes NaN, which the range test below would let through, as both of its comparisons are
    // false for NaN.
    auto c = numbers(value, array->size(), message);
    for (double component : c)
        if (component < 0 || component > 1) throw UINibValueError{message};
    // Three numbers mean an opaque colour: 1, 0, 0 gives red with alpha 1.
    return UIColor::colorWithRed(c[0], c[1], c[2], c.size() == 4 ? c[3] : 1.0);
}

std::shared_ptr<UIFont> font(const NSPropertyListValue& value)
{
    const char* message = "must be a size or a dictionary of size and style (regular, bold, italic) or family";
    auto positive = [&](double size) {
        if (!(size > 0)) throw UINibValueError{message};
        return static_cast<CGFloat>(size);
    };
    // A bare number is short for the regular system font of that size.
    if (value.isNumber()) return UIFont::systemFontOfSize(positive(number(value)));
    auto dict = value.get<NSPropertyListDictionary>();
    if (!dict) throw UINibValueError{message};
    auto sizeIt = dict->find("size");
    if (sizeIt == dict->end() || !sizeIt->second.isNumber()) throw UINibValueError{message};
    CGFloat size = positive(number(sizeIt->second));
    auto styleIt = dict->find("style");
    auto familyIt = dict->find("family");
    // Unknown keys are refused, so a misspelt "style" does not quietly give a regular font.
    for (auto& [key, entry] : *dict)
        if (key != "size" && key != "style" && key != "family")
            throw UINibValueError{"has the unknown font key \"" + key + "\" (size, style, family)"};
    if (styleIt != dict->end() && familyIt != dict->end()) throw UINibValueError{"names both a style and a family"};
    if (familyIt != dict->end()) return UIFont::fontWithName(string(familyIt->second), size);
    static const auto styles = named<int>("", {{"regular", 0}, {"bold", 1}, {"italic", 2}});
    // The style numbers are only local case labels. Size 14 with style "bold" maps to 1 and gives
    // the bold system font at 14; without a style the result is 0, regular.
    switch (styleIt == dict->end() ? 0 : styles(styleIt->second)) {
    case 1: return UIFont::boldSystemFontOfSize(size);
    case 2: return UIFont::italicSystemFontOfSize(size);
    default: return UIFont::systemFontOfSize(size);
    }
}

CGRect rect(const NSPropertyListValue& value)
{
    auto n = numbers(value, 4, "must be an array of four numbers (x, y, width, height)");
    return CGRectMake(static_cast<CGFloat>(n[0]), static_cast<CGFloat>(n[1]), static_cast<CGFloat>(n[2]),
                      static_cast<CGFloat>(n[3]));
}

CGSize size(const NSPropertyListValue& value)
{
    auto n = numbers(value, 2, "must be an array of two numbers (width, height)");
    return CGSizeMake(static_cast<CGFloat>(n[0]), static_cast<CGFloat>(n[1]));
}

UIEdgeInsets insets(const NSPropertyListValue& value)
{
    // The order is top, left, bottom, right, so the vertical value comes first, unlike in rect()
    // and size().
    auto n = numbers(value, 4, "must be an array of four numbers (top, left, bottom, right)");
    return UIEdgeInsetsMake(static_cast<CGFloat>(n[0]), static_cast<CGFloat>(n[1]), static_cast<CGFloat>(n[2]),
                            static_cast<CGFloat>(n[3]));
}

std::shared_ptr<UIImage> image(const NSPropertyListValue& value)
{
    auto name = string(value);
    auto found = UIImage::imageNamed(name);
    // A missing image is an error, so the load fails with its name instead of showing an empty
    // picture.
    if (!found) throw UINibValueError{"no image resource \"" + name + "\""};
    return found;
}

unsigned Flags::operator()(const NSPropertyListValue& value) const
{
    // A non-negative integer is taken as the finished mask. A negative one falls through, is no
    // array either, and gets the message below.
    if (auto n = value.get<std::int64_t>(); n && *n >= 0) return static_cast<unsigned>(*n);
    auto array = value.get<NSPropertyListArray>();
    if (!array) throw UINibValueError{"must be an integer or an array of names"};
    unsigned mask = 0;
    // Names are combined by OR, so flags of value 1 and 4 give 5, a repeated name changes nothing,
    // and an empty array gives 0.
    for (auto& entry : *array) mask |= names_(entry);
    return mask;
}

std::string constantName(const std::string& prefix, const std::string& shortName)
{
    if (prefix.empty() || shortName.empty()) return shortName;
    std::string name = prefix + shortName;
    // Raises the first letter after the prefix: "UITextAlignment" and "center" give
    // "UITextAlignmentCenter". The early return for an empty short name keeps this index inside
    // the string.
    char& first = name[prefix.size()];
    if (first >= 'a' && first <= 'z') first = static_cast<char>(first - 'a' + 'A');
    return name;
}

std::string listOfNames(const std::vector<std::string>& shortNames, const std::string& prefix)
{
    std::string list;
    for (auto& name : shortNames) list += (list.empty() ? "" : ", ") + name;
    // Shows the long form for the first name only: "left" and "center" with prefix
    // "UITextAlignment" give "left, center (or UITextAlignmentLeft, ...)".
    if (!prefix.empty() && !shortNames.empty()) list += " (or " + constantName(prefix, shortNames.front()) + ", ...)";
    return list;
}

}  // namespace UINibDecode
