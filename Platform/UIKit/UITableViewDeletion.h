#pragma once
// The plan of a deletion of rows and sections, before any view moves: the index paths checked
// against the counts before the update, the data source's new counts checked against those less
// the deletions, and the mapping between old and new index paths that every row kept, the
// selection and the keyboard's highlight follow. A table makes it, then remaps its state and
// cells with it, then animates.

#include "NSIndexPath.h"
#include "UITableViewLayout.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

class UITableViewDeletion {
public:
    // The plan, or the reason (NSInternalInconsistencyException's) it cannot be made: an index
    // path the old counts do not have, or new counts that are not the old ones less the
    // deletions. The counts are asked only once the index paths are known good, the sections'
    // first, then each kept section's rows in order.
    static std::variant<UITableViewDeletion, std::string> plan(const UITableViewLayout& before,
                                                               const std::vector<NSIndexPath>& rows,
                                                               const std::set<std::size_t>& sections,
                                                               const std::function<std::size_t()>& sectionCountAfter,
                                                               const std::function<std::size_t(std::size_t)>& rowsAfter);

    std::size_t numberOfSectionsAfter() const { return rowsAfter_.size(); }
    const std::vector<std::size_t>& rowsAfter() const { return rowsAfter_; }
    // The new index of an old section; none for a deleted one.
    std::optional<std::size_t> sectionAfter(std::size_t oldSection) const;
    // An old row's new index path; none for a deleted row (its section's or its own deletion).
    std::optional<NSIndexPath> rowAfter(const NSIndexPath& before) const;
    // A new row's old index path.
    NSIndexPath rowBefore(const NSIndexPath& after) const;
    // Where a highlight on an old row goes: the same row where it stays, else the row that moves
    // up into its place (or the one before it, at its section's end), else the first row of the
    // sections after it or the last of those before it; none when no row is left.
    std::optional<NSIndexPath> highlightAfter(const NSIndexPath& before) const;

private:
    UITableViewDeletion() = default;

    std::vector<std::optional<std::size_t>> sectionMap_;  // old section -> new
    std::vector<std::size_t> oldSectionOf_;                // new section -> old
    std::vector<std::vector<std::size_t>> deletedRows_;    // per old section, sorted (kept sections only)
    std::vector<std::size_t> rowsAfter_;                   // per new section
};
