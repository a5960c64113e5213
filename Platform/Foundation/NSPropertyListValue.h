#pragma once
// A property-list value: string, integer, real, boolean, date, data, array or dictionary.
// Arrays and dictionaries hold values, so a whole file is one tree of plain values.

#include "NSDate.h"

#include <boost/container/flat_map.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class NSPropertyListValue;
using NSPropertyListArray = std::vector<NSPropertyListValue>;
// One sorted vector of key/value pairs: a saved-events file holds a small dictionary per event, and
// a node per key made reading and writing one mostly a matter of allocating and freeing. Iteration
// is in key order (the writer relies on it); lookups take a C string without building a std::string.
using NSPropertyListDictionary = boost::container::flat_map<std::string, NSPropertyListValue, std::less<>>;

struct NSData {
    std::vector<std::uint8_t> bytes;
    bool operator==(const NSData&) const = default;
};

class NSPropertyListValue {
public:
    using Storage = std::variant<std::string, std::int64_t, double, bool, NSDate, NSData, NSPropertyListArray,
                                 NSPropertyListDictionary>;

    NSPropertyListValue() : storage_(std::string()) {}
    NSPropertyListValue(std::string s) : storage_(std::move(s)) {}
    NSPropertyListValue(const char* s) : storage_(std::string(s)) {}
    NSPropertyListValue(std::int64_t i) : storage_(i) {}
    NSPropertyListValue(int i) : storage_(std::int64_t{i}) {}
    NSPropertyListValue(double d) : storage_(d) {}
    NSPropertyListValue(float f) : storage_(static_cast<double>(f)) {}
    NSPropertyListValue(bool b) : storage_(b) {}
    NSPropertyListValue(NSDate d) : storage_(d) {}
    NSPropertyListValue(NSData d) : storage_(std::move(d)) {}
    NSPropertyListValue(NSPropertyListArray a) : storage_(std::move(a)) {}
    NSPropertyListValue(NSPropertyListDictionary d) : storage_(std::move(d)) {}

    const Storage& storage() const { return storage_; }
    Storage& storage() { return storage_; }

    template <typename T> bool is() const { return std::holds_alternative<T>(storage_); }
    // Null when the value is of another kind.
    template <typename T> const T* get() const { return std::get_if<T>(&storage_); }
    template <typename T> T* get() { return std::get_if<T>(&storage_); }

    bool isNumber() const { return is<std::int64_t>() || is<double>(); }
    // A number of either kind as a double; none for other kinds.
    std::optional<double> numberValue() const;

    bool operator==(const NSPropertyListValue& other) const = default;

private:
    Storage storage_;
};

// The dictionary of pairs gathered in any order, as a reader finds them: sorted once, and of pairs
// with equal keys the last one kept, as in a file where a key is repeated (the others are counted
// in dropped, when given). Inserting one by one would move the tail of the vector each time:
// quadratic for a large dictionary in random order.
NSPropertyListDictionary NSPropertyListDictionaryFromPairs(NSPropertyListDictionary::sequence_type pairs,
                                                           std::size_t* dropped = nullptr);
