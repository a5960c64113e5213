#pragma once
// One row of a sectioned table: its section and its row within the section, as the toolkit's
// table additions read an index path. A value type.

#include <compare>
#include <cstddef>

class NSIndexPath {
public:
    constexpr NSIndexPath() = default;
    constexpr NSIndexPath(std::size_t section, std::size_t row) : section_(section), row_(row) {}
    static constexpr NSIndexPath indexPathForRow(std::size_t row, std::size_t section) { return {section, row}; }

    constexpr std::size_t section() const { return section_; }
    constexpr std::size_t row() const { return row_; }

    // Section first, then row: the order of rows in a table.
    constexpr auto operator<=>(const NSIndexPath&) const = default;

private:
    std::size_t section_ = 0;
    std::size_t row_ = 0;
};
