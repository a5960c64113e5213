#include "UITableViewDeletion.h"

#include <algorithm>

namespace {
std::string countText(std::size_t n) { return std::to_string(n); }
}  // namespace

std::variant<UITableViewDeletion, std::string> UITableViewDeletion::plan(
    const UITableViewLayout& before, const std::vector<NSIndexPath>& rows, const std::set<std::size_t>& deletedSections,
    const std::function<std::size_t()>& sectionCountAfter, const std::function<std::size_t(std::size_t)>& rowsAfter)
{
    const std::size_t oldCount = before.numberOfSections();
    // What the caller names must exist before the update.
    for (std::size_t s : deletedSections)
        if (s >= oldCount)
            return "attempt to delete section " + countText(s) + ", but there are only " + countText(oldCount) +
                   " sections before the update";
    UITableViewDeletion plan;
    plan.deletedRows_.resize(oldCount);
    for (const NSIndexPath& ip : rows) {
        if (!before.containsRow(ip))
            return "attempt to delete row " + countText(ip.row()) + " from section " + countText(ip.section()) +
                   " which only contains " + countText(before.numberOfRowsInSection(ip.section())) +
                   " rows before the update";
        if (!deletedSections.count(ip.section())) plan.deletedRows_[ip.section()].push_back(ip.row());
    }
    for (auto& list : plan.deletedRows_) {
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
    }

    // The data source has changed already: its counts must be the old ones less the deletions.
    std::size_t newCount = sectionCountAfter();
    if (newCount != oldCount - deletedSections.size())
        return "Invalid update: invalid number of sections.  The number of sections contained in the table view after "
               "the update (" + countText(newCount) +
               ") must be equal to the number of sections contained in the table view before the update (" +
               countText(oldCount) + "), plus or minus the number of sections inserted or deleted (0 inserted, " +
               countText(deletedSections.size()) + " deleted).";
    plan.sectionMap_.resize(oldCount);
    plan.oldSectionOf_.resize(newCount);
    plan.rowsAfter_.resize(newCount);
    for (std::size_t s = 0, n = 0; s < oldCount; ++s) {
        if (deletedSections.count(s)) continue;
        plan.sectionMap_[s] = n;
        plan.oldSectionOf_[n] = s;
        std::size_t rowsNow = rowsAfter(n);
        std::size_t rowsBefore = before.numberOfRowsInSection(s);
        std::size_t expected = rowsBefore - plan.deletedRows_[s].size();
        if (rowsNow != expected)
            return "Invalid update: invalid number of rows in section " + countText(n) +
                   ".  The number of rows contained in an existing section after the update (" + countText(rowsNow) +
                   ") must be equal to the number of rows contained in that section before the update (" +
                   countText(rowsBefore) +
                   "), plus or minus the number of rows inserted or deleted from that section (0 inserted, " +
                   countText(plan.deletedRows_[s].size()) + " deleted).";
        plan.rowsAfter_[n] = rowsNow;
        ++n;
    }
    return plan;
}

std::optional<std::size_t> UITableViewDeletion::sectionAfter(std::size_t oldSection) const
{
    return oldSection < sectionMap_.size() ? sectionMap_[oldSection] : std::nullopt;
}

std::optional<NSIndexPath> UITableViewDeletion::rowAfter(const NSIndexPath& ip) const
{
    auto section = sectionAfter(ip.section());
    if (!section) return std::nullopt;
    const auto& gone = deletedRows_[ip.section()];
    auto below = std::lower_bound(gone.begin(), gone.end(), ip.row());
    if (below != gone.end() && *below == ip.row()) return std::nullopt;
    return NSIndexPath(*section, ip.row() - static_cast<std::size_t>(below - gone.begin()));
}

NSIndexPath UITableViewDeletion::rowBefore(const NSIndexPath& ip) const
{
    std::size_t s = oldSectionOf_[ip.section()], r = ip.row();
    for (std::size_t gone : deletedRows_[s])
        if (gone <= r) ++r;
    return NSIndexPath(s, r);
}

std::optional<NSIndexPath> UITableViewDeletion::highlightAfter(const NSIndexPath& ip) const
{
    if (auto kept = rowAfter(ip)) return kept;
    if (ip.section() >= sectionMap_.size()) return std::nullopt;
    std::size_t s = ip.section();
    std::size_t before = 0;
    for (std::size_t i = 0; i < s; ++i) before += sectionMap_[i] ? 1 : 0;
    if (sectionMap_[s]) {
        const auto& gone = deletedRows_[s];
        auto goneAbove = static_cast<std::size_t>(std::lower_bound(gone.begin(), gone.end(), ip.row()) - gone.begin());
        std::size_t rowsNow = rowsAfter_[*sectionMap_[s]];
        if (rowsNow > 0) return NSIndexPath(*sectionMap_[s], std::min(ip.row() - goneAbove, rowsNow - 1));
    }
    // Else the first row of the sections after it, or the last of those before it.
    for (std::size_t n = before; n < rowsAfter_.size(); ++n)
        if (rowsAfter_[n] > 0) return NSIndexPath(n, 0);
    for (std::size_t n = before; n > 0; --n)
        if (rowsAfter_[n - 1] > 0) return NSIndexPath(n - 1, rowsAfter_[n - 1] - 1);
    return std::nullopt;
}
