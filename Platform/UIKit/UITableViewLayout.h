#pragma once
// Where a table's rows and headers are, from its counts alone: one row height, and per section
// its row count, a header's height (0: none) and the room after its rows. Section starts are a
// prefix sum in doubles, so the section at a y is a binary search and the row within it a
// division: finding the visible rows costs those rows, never the row count. Every y here is an
// exact content position (0 at the top of the first section).
//
// Also the walks over the counts that need no view: the first and last row, the nearest row to
// an index path the counts no longer have, and a step of n rows across sections.

#include "NSIndexPath.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

class UITableViewLayout {
public:
    struct Section {
        std::size_t rows = 0;
        double top = 0;     // y of the section's start (its header)
        double header = 0;  // the header's height (0: none)
        double footer = 0;  // room after the rows
        std::optional<std::string> title;
    };

    explicit UITableViewLayout(double rowHeight = 44) : rowHeight_(rowHeight) {}

    // Room for this many sections, before they are appended.
    void reserveSections(std::size_t count) { sections_.reserve(count); }
    // Adds a section below the others.
    void appendSection(std::size_t rows, std::optional<std::string>&& title, double header, double footer);

    const std::vector<Section>& sections() const { return sections_; }
    std::size_t numberOfSections() const { return sections_.size(); }
    // 0 for a section the layout does not have.
    std::size_t numberOfRowsInSection(std::size_t section) const;
    bool containsRow(const NSIndexPath& indexPath) const;
    double rowHeight() const { return rowHeight_; }
    // The whole content's height.
    double height() const { return height_; }

    // The section whose extent holds y; none above the first or from the end on. Empty sections
    // before it share its start.
    std::optional<std::size_t> sectionAtY(double y) const;
    // The top of a row (unchecked: the section must exist).
    double rowY(const NSIndexPath& indexPath) const;
    // The top of a row the layout has; none otherwise.
    std::optional<double> yForRow(const NSIndexPath& indexPath) const;
    // The bottom of a section's room (after its rows).
    double sectionEnd(std::size_t section) const;
    // The row under y; none over a header, a gap or past the last row.
    std::optional<NSIndexPath> rowAtY(double y) const;
    // The rows that overlap [top, bottom), in order.
    std::vector<NSIndexPath> rowsBetween(double top, double bottom) const;
    // The first section that reaches below top (0 at or above the start); numberOfSections() when
    // none does.
    std::size_t firstSectionBelow(double top) const;

    std::optional<NSIndexPath> firstRow() const;
    std::optional<NSIndexPath> lastRow() const;
    // The row at the index path, else the nearest one there is: the section's last row, for an
    // emptied section the first row after it (else the last before it), past the last section the
    // last row; none without rows.
    std::optional<NSIndexPath> nearestRow(const NSIndexPath& indexPath) const;
    // The row step rows after (or, negative, before) a row the layout has, counting across
    // sections (empty ones have none to count) and stopping at the first or last row; none for
    // a row the layout does not have.
    std::optional<NSIndexPath> rowSteppedFrom(const NSIndexPath& from, std::ptrdiff_t step) const;

private:
    std::vector<Section> sections_;
    double height_ = 0;
    double rowHeight_;
};
