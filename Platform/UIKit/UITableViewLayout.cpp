#include "UITableViewLayout.h"

#include <algorithm>
#include <cmath>

void UITableViewLayout::appendSection(std::size_t rows, std::optional<std::string>&& title, double header, double footer)
{
    Section& section = sections_.emplace_back();
    section.rows = rows;
    section.title = std::move(title);
    section.header = header;
    section.footer = footer;
    section.top = height_;
    height_ += header + static_cast<double>(rows) * rowHeight_ + footer;
}

std::size_t UITableViewLayout::numberOfRowsInSection(std::size_t section) const
{
    return section < sections_.size() ? sections_[section].rows : 0;
}

bool UITableViewLayout::containsRow(const NSIndexPath& indexPath) const
{
    return indexPath.section() < sections_.size() && indexPath.row() < sections_[indexPath.section()].rows;
}

std::optional<std::size_t> UITableViewLayout::sectionAtY(double y) const
{
    if (sections_.empty() || y < 0 || y >= height_) return std::nullopt;
    // The last section starting at or above y: empty sections before it share its start.
    auto it = std::upper_bound(sections_.begin(), sections_.end(), y,
                               [](double value, const Section& s) { return value < s.top; });
    return static_cast<std::size_t>(it - sections_.begin()) - 1;
}

double UITableViewLayout::rowY(const NSIndexPath& indexPath) const
{
    const Section& s = sections_[indexPath.section()];
    return s.top + s.header + static_cast<double>(indexPath.row()) * rowHeight_;
}

std::optional<double> UITableViewLayout::yForRow(const NSIndexPath& indexPath) const
{
    if (!containsRow(indexPath)) return std::nullopt;
    return rowY(indexPath);
}

double UITableViewLayout::sectionEnd(std::size_t section) const
{
    const Section& s = sections_[section];
    return s.top + s.header + static_cast<double>(s.rows) * rowHeight_ + s.footer;
}

std::optional<NSIndexPath> UITableViewLayout::rowAtY(double y) const
{
    auto section = sectionAtY(y);
    if (!section) return std::nullopt;
    const Section& s = sections_[*section];
    double within = y - s.top - s.header;
    if (within < 0) return std::nullopt;
    auto row = static_cast<std::size_t>(std::floor(within / rowHeight_));
    if (row >= s.rows) return std::nullopt;
    return NSIndexPath(*section, row);
}

std::size_t UITableViewLayout::firstSectionBelow(double top) const
{
    return top <= 0 ? 0 : sectionAtY(top).value_or(sections_.size());
}

std::vector<NSIndexPath> UITableViewLayout::rowsBetween(double top, double bottom) const
{
    std::vector<NSIndexPath> rows;
    if (sections_.empty() || bottom <= top || bottom <= 0 || top >= height_) return rows;
    for (std::size_t s = firstSectionBelow(top); s < sections_.size(); ++s) {
        const Section& section = sections_[s];
        if (section.top >= bottom) break;
        double rowsTop = section.top + section.header;
        double skip = std::floor((top - rowsTop) / rowHeight_);
        auto r = static_cast<std::size_t>(std::max(0.0, skip));
        for (; r < section.rows; ++r) {
            double y = rowsTop + static_cast<double>(r) * rowHeight_;
            if (y >= bottom) break;
            if (y + rowHeight_ > top) rows.emplace_back(s, r);
        }
    }
    return rows;
}

std::optional<NSIndexPath> UITableViewLayout::firstRow() const
{
    for (std::size_t s = 0; s < sections_.size(); ++s)
        if (sections_[s].rows > 0) return NSIndexPath(s, 0);
    return std::nullopt;
}

std::optional<NSIndexPath> UITableViewLayout::lastRow() const
{
    for (std::size_t s = sections_.size(); s > 0; --s)
        if (sections_[s - 1].rows > 0) return NSIndexPath(s - 1, sections_[s - 1].rows - 1);
    return std::nullopt;
}

std::optional<NSIndexPath> UITableViewLayout::nearestRow(const NSIndexPath& indexPath) const
{
    if (indexPath.section() >= sections_.size()) return lastRow();
    std::size_t s = indexPath.section();
    if (sections_[s].rows > 0) return NSIndexPath(s, std::min(indexPath.row(), sections_[s].rows - 1));
    // An emptied section: the first row after it, else the last before it.
    for (std::size_t next = s + 1; next < sections_.size(); ++next)
        if (sections_[next].rows > 0) return NSIndexPath(next, 0);
    for (std::size_t previous = s; previous > 0; --previous)
        if (sections_[previous - 1].rows > 0) return NSIndexPath(previous - 1, sections_[previous - 1].rows - 1);
    return std::nullopt;
}

std::optional<NSIndexPath> UITableViewLayout::rowSteppedFrom(const NSIndexPath& from, std::ptrdiff_t step) const
{
    if (!containsRow(from)) return std::nullopt;
    std::size_t s = from.section(), r = from.row();
    if (step >= 0) {
        auto left = static_cast<std::size_t>(step);
        while (left > 0) {
            std::size_t here = sections_[s].rows - 1 - r;  // rows after r in this section
            if (left <= here) return NSIndexPath(s, r + left);
            left -= here;
            std::size_t next = s + 1;
            while (next < sections_.size() && sections_[next].rows == 0) ++next;
            if (next == sections_.size()) return NSIndexPath(s, sections_[s].rows - 1);
            s = next;
            r = 0;
            --left;
        }
        return NSIndexPath(s, r);
    }
    auto left = static_cast<std::size_t>(-step);
    while (left > 0) {
        if (left <= r) return NSIndexPath(s, r - left);
        left -= r;
        std::size_t previous = s;
        while (previous > 0 && sections_[previous - 1].rows == 0) --previous;
        if (previous == 0) return NSIndexPath(s, 0);
        s = previous - 1;
        r = sections_[s].rows - 1;
        --left;
    }
    return NSIndexPath(s, r);
}
