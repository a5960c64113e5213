#pragma once
// Interface-file properties, registered by each class in its own source beside its outlets:
//
//   MIRELDA_REGISTER_PROPERTIES(UILabel, rows)
//   {
//       rows.property("text", UINibDecode::string, &UILabel::setText)
//           .property("textColor", UINibDecode::color, &UILabel::setTextColor)
//           .property("textAlignment", UINibDecode::named<UITextAlignment>("UITextAlignment",
//                         {{"left", UITextAlignmentLeft}, {"center", UITextAlignmentCenter}}),
//                     &UILabel::setTextAlignment);
//   }
//
// A row is a key, a decoder of its value type, and a setter: a member function taking the decoded
// value, or anything callable as setter(Class&, value). UINib finds a key on the object's class or
// its superclasses. A decoder throws UINibValueError for a value it cannot take, and the load fails
// naming the object, the key and what is wrong. Keys needed to make the object (a table's style)
// go through the class's factory (rows.factory). docs/interface-files.md lists every row.

#include "CGGeometry.h"
#include "UIGeometry.h"
#include "NSClassRegistry.h"
#include "NSObject.h"
#include "NSPropertyListValue.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

class UIColor;
class UIFont;
class UIImage;

// What is wrong with a value. key is set when the error names its key itself (a factory's key);
// the loader adds the object's name and, for a property, the key.
struct UINibValueError {
    std::string message;
    std::string key{};
};

// One decoder per value type.
namespace UINibDecode {
double number(const NSPropertyListValue& value);
int integer(const NSPropertyListValue& value);  // a whole number
bool boolean(const NSPropertyListValue& value);  // <true/> or <false/>
std::string string(const NSPropertyListValue& value);
std::vector<std::string> strings(const NSPropertyListValue& value);  // an array of strings
// A text a person reads (a label's, a title, a placeholder, segments): in the user's language.
std::string localizedString(const NSPropertyListValue& value);
std::vector<std::string> localizedStrings(const NSPropertyListValue& value);
// A name (white, black, clear, red, green, blue, gray, lightGray, darkGray,
// groupTableViewBackground) or an array of 3 or 4 numbers 0...1 (red, green, blue, alpha).
std::shared_ptr<UIColor> color(const NSPropertyListValue& value);
// A number (the system font of that size), or a dictionary: size (number), and either style
// (regular, bold, italic) or family (a family name).
std::shared_ptr<UIFont> font(const NSPropertyListValue& value);
CGRect rect(const NSPropertyListValue& value);  // an array: x, y, width, height
CGSize size(const NSPropertyListValue& value);  // an array: width, height
UIEdgeInsets insets(const NSPropertyListValue& value);  // an array: top, left, bottom, right
// An image resource name; a missing image is an error.
std::shared_ptr<UIImage> image(const NSPropertyListValue& value);

// "UITableViewStyle" + "grouped": "UITableViewStyleGrouped".
std::string constantName(const std::string& prefix, const std::string& shortName);
// "plain, grouped (or UITableViewStylePlain, ...)", for messages.
std::string listOfNames(const std::vector<std::string>& shortNames, const std::string& prefix);

// The named values of an enum: each short name ("grouped") or the platform's constant, the
// prefix followed by the short name capitalised ("UITableViewStyleGrouped").
template <typename E>
class Named {
public:
    Named(std::string prefix, std::vector<std::pair<std::string, E>> names)
        : prefix_(std::move(prefix)), names_(std::move(names))
    {
    }
    E operator()(const NSPropertyListValue& value) const
    {
        auto name = string(value);
        for (auto& [shortName, e] : names_)
            if (name == shortName || name == constantName(prefix_, shortName)) return e;
        throw UINibValueError{"\"" + name + "\" is none of " + list()};
    }
    const std::vector<std::pair<std::string, E>>& names() const { return names_; }

private:
    std::string list() const
    {
        std::vector<std::string> shortNames;
        for (auto& entry : names_) shortNames.push_back(entry.first);
        return listOfNames(shortNames, prefix_);
    }
    std::string prefix_;
    std::vector<std::pair<std::string, E>> names_;
};

template <typename E>
Named<E> named(std::string prefix, std::vector<std::pair<std::string, E>> names)
{
    return Named<E>(std::move(prefix), std::move(names));
}

// Flags: an integer, or an array of named flags or'ed together (names as for named()).
class Flags {
public:
    explicit Flags(Named<unsigned> names) : names_(std::move(names)) {}
    unsigned operator()(const NSPropertyListValue& value) const;

private:
    Named<unsigned> names_;
};
}  // namespace UINibDecode

// The construction-time values of one object, as its class's factory receives them.
class UINibConstructionValues {
public:
    explicit UINibConstructionValues(const NSPropertyListDictionary& values) : values_(values) {}
    // The decoded value of key; none when the file does not give it.
    template <typename Decoder>
    auto value(const std::string& key, const Decoder& decode) const
        -> std::optional<std::decay_t<decltype(decode(std::declval<const NSPropertyListValue&>()))>>
    {
        auto it = values_.find(key);
        if (it == values_.end()) return std::nullopt;
        try {
            return decode(it->second);
        } catch (UINibValueError& error) {
            if (error.key.empty()) error.key = key;
            throw;
        }
    }

private:
    const NSPropertyListDictionary& values_;
};

namespace mirelda::detail {
template <typename Class>
Class& nibTarget(NSObject& object, const std::string& key)
{
    if (auto* typed = dynamic_cast<Class*>(&object)) return *typed;
    throw UINibValueError{"is no property of class " + object.className(), key};
}
}  // namespace mirelda::detail

// The rows of one class, registered with NSClassRegistry as they are declared.
template <typename Class>
class UINibRows {
public:
    explicit UINibRows(std::string className) : className_(std::move(className)) {}

    template <typename Decoder, typename Setter>
    UINibRows& property(const std::string& key, Decoder decode, Setter set)
    {
        NSClassRegistry::registerProperty(
            className_, std::type_index(typeid(Class)), key,
            [key, decode = std::move(decode), set = std::move(set)](NSObject& object, const NSPropertyListValue& value,
                                                                    NSPropertyReferences&) {
                std::invoke(set, mirelda::detail::nibTarget<Class>(object, key), decode(value));
            });
        return *this;
    }

    // Another object of the file, named by its id: set once every object of the file exists.
    // An object that is no ValueClass fails the load.
    template <typename ValueClass, typename Setter>
    UINibRows& reference(const std::string& key, Setter set)
    {
        NSClassRegistry::registerProperty(
            className_, std::type_index(typeid(Class)), key,
            [key, set = std::move(set)](NSObject& object, const NSPropertyListValue& value,
                                        NSPropertyReferences& references) {
                auto& target = mirelda::detail::nibTarget<Class>(object, key);
                auto held = std::static_pointer_cast<Class>(target.shared_from_this());
                references.objectWithID(UINibDecode::string(value), [held, set](const std::shared_ptr<NSObject>& found) {
                    auto typed = std::dynamic_pointer_cast<ValueClass>(found);
                    if (!typed) return false;
                    std::invoke(set, *held, typed);
                    return true;
                });
            });
        return *this;
    }

    // Construction-time keys: make(const UINibConstructionValues&) makes the object from those of
    // keys the file gives (possibly none) and returns std::shared_ptr<Class>. A subclass that
    // takes these keys registers a factory of its own.
    template <typename Make>
    UINibRows& factory(std::set<std::string> keys, Make make)
    {
        NSClassRegistry::registerFactory(className_, std::type_index(typeid(Class)), std::move(keys),
                                         [make = std::move(make)](const NSPropertyListDictionary& values) {
                                             return std::static_pointer_cast<NSObject>(
                                                 make(UINibConstructionValues(values)));
                                         });
        return *this;
    }

private:
    std::string className_;
};

// MIRELDA_REGISTER_PROPERTIES(UILabel, rows) { rows.property(...)...; } in UILabel.cpp.
#define MIRELDA_REGISTER_PROPERTIES(Class, rows)                                                       \
    static void MIRELDA_CONCAT(mireldaProperties_, Class)(UINibRows<Class> rows);                       \
    static const bool MIRELDA_CONCAT(mireldaPropertiesEntry_, Class) =                                  \
        (MIRELDA_CONCAT(mireldaProperties_, Class)(UINibRows<Class>(#Class)), true);                   \
    static void MIRELDA_CONCAT(mireldaProperties_, Class)(UINibRows<Class> rows)
