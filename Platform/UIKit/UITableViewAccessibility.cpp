// A table's rows to assistive tools, every one of them counted: the cells and header views on
// screen stand for themselves, and a row or header out of sight is an element made when a tool
// asks for it, so that a list of 100,000 events has 100,000 items without 100,000 objects.

#include "UITableView.h"

#include "UITableViewCell.h"

#include <algorithm>

// A row or a section header out of sight, as assistive tools see it: where it would be drawn
// (not showing), and what its cell would tell, asked for once.
class UITableViewRowElement : public UIView {
public:
    std::weak_ptr<UITableView> table;
    NSIndexPath indexPath{0, 0};
    bool header = false;

    std::shared_ptr<UIView> accessibilityContainer() const override { return table.lock(); }
    UIAccessibilityDescription accessibilityDescription() const override
    {
        UIAccessibilityDescription description;
        auto owner = table.lock();
        if (!owner) return description;
        if (header) {
            description.role = UIAccessibilityRole::Header;
            const auto& sections = owner->layout_.sections();
            if (indexPath.section() < sections.size()) description.name = sections[indexPath.section()].title.value_or("");
            return description;
        }
        if (!told_) told_ = owner->accessibilityDescriptionOfRow(indexPath);
        description = *told_;
        description.role = UIAccessibilityRole::ListItem;
        description.states = UIAccessibilityStateEnabled | UIAccessibilityStateSelectable | UIAccessibilityStateFocusable;
        if (owner->selectedRow_ == indexPath) description.states |= UIAccessibilityStateSelected;
        return description;
    }
    std::vector<std::shared_ptr<UIView>> accessibilityChildren() const override { return {}; }
    UIAccessibilityRole accessibilityRoleAlone() const override
    {
        return header ? UIAccessibilityRole::Header : UIAccessibilityRole::ListItem;
    }

private:
    mutable std::optional<UIAccessibilityDescription> told_;
};

namespace {
// How many elements out of sight a table keeps (a screen reader counting the rows asks for each
// once and lets it go).
constexpr std::size_t kKeptElements = 64;
}  // namespace

const std::vector<std::size_t>& UITableView::accessibilityChildStarts() const
{
    if (accessibilityChildStartsGeneration_ != layoutGeneration_) {
        accessibilityChildStartsGeneration_ = layoutGeneration_;
        accessibilityElements_.clear();  // their index paths are another layout's
        accessibilityChildStarts_.clear();
        accessibilityChildStarts_.reserve(layout_.numberOfSections() + 1);
        std::size_t start = 0;
        for (const auto& section : layout_.sections()) {
            accessibilityChildStarts_.push_back(start);
            start += (section.header > 0 ? 1 : 0) + section.rows;
        }
        accessibilityChildStarts_.push_back(start);
    }
    return accessibilityChildStarts_;
}

std::optional<std::size_t> UITableView::accessibilityChildCount() const { return accessibilityChildStarts().back(); }

std::optional<std::size_t> UITableView::accessibilityIndexOfRow(const NSIndexPath& indexPath) const
{
    if (!layout_.containsRow(indexPath)) return std::nullopt;
    const auto& starts = accessibilityChildStarts();
    return starts[indexPath.section()] + (layout_.sections()[indexPath.section()].header > 0 ? 1 : 0) + indexPath.row();
}

std::shared_ptr<UIView> UITableView::accessibilityChildAtIndex(std::size_t index) const
{
    const auto& starts = accessibilityChildStarts();
    if (index >= starts.back()) return nullptr;
    // The last section starting at or before the index (empty sections share their start).
    auto section = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end() - 1, index) - starts.begin()) - 1;
    std::size_t offset = index - starts[section];
    bool isHeader = layout_.sections()[section].header > 0 && offset == 0;
    NSIndexPath indexPath(section, isHeader ? 0 : offset - (layout_.sections()[section].header > 0 ? 1 : 0));
    if (isHeader) {
        if (auto view = headerViewForSection(section)) return view;
    } else if (auto cell = cellForRowAtIndexPath(indexPath); cell && !cell->isHidden()) {
        return cell;
    }
    auto kept = std::find_if(accessibilityElements_.begin(), accessibilityElements_.end(),
                             [&](const auto& entry) { return entry.first == index; });
    if (kept != accessibilityElements_.end()) return kept->second;
    auto element = std::make_shared<UITableViewRowElement>();
    element->table = std::static_pointer_cast<UITableView>(std::const_pointer_cast<NSObject>(weak_from_this().lock()));
    element->indexPath = indexPath;
    element->header = isHeader;
    double top = isHeader ? layout_.sections()[section].top : layout_.rowY(indexPath);
    double height = isHeader ? layout_.sections()[section].header : layout_.rowHeight();
    element->setFrame(CGRectMake(cellX(), static_cast<CGFloat>(contentY(top)), cellWidth(), static_cast<CGFloat>(height)));
    if (accessibilityElements_.size() >= kKeptElements) accessibilityElements_.erase(accessibilityElements_.begin());
    accessibilityElements_.emplace_back(index, element);
    return element;
}

std::optional<std::size_t> UITableView::accessibilityIndexOfChild(const UIView& child) const
{
    if (auto element = dynamic_cast<const UITableViewRowElement*>(&child)) {
        if (element->table.lock().get() != this) return std::nullopt;
        for (const auto& [index, kept] : accessibilityElements_)
            if (kept.get() == &child) return index;
        return std::nullopt;
    }
    if (auto cell = dynamic_cast<const UITableViewCell*>(&child))
        if (auto indexPath = indexPathForCell(*cell)) return accessibilityIndexOfRow(*indexPath);
    for (const auto& [section, header] : headerViews_)
        if (header.get() == &child && section < layout_.numberOfSections()) return accessibilityChildStarts()[section];
    return std::nullopt;
}

std::vector<std::size_t> UITableView::accessibilitySelectedChildIndexes() const
{
    auto row = indexPathForHighlightedRow();
    if (!row) row = selectedRow_;
    auto index = row ? accessibilityIndexOfRow(*row) : std::nullopt;
    return index ? std::vector<std::size_t>{*index} : std::vector<std::size_t>{};
}

UIAccessibilityDescription UITableView::accessibilityDescriptionOfRow(const NSIndexPath& indexPath)
{
    UIAccessibilityDescription told;
    auto source = dataSource_.lock();
    if (!source || !layout_.containsRow(indexPath)) return told;
    auto cell = source->cellForRowAtIndexPath(*this, indexPath);
    if (!cell) return told;
    // Laid out at its row's size, as on screen, so that its labels read in their order.
    cell->setFrame(CGRectMake(0, 0, cellWidth(), static_cast<CGFloat>(layout_.rowHeight())));
    cell->layoutIfNeeded();
    told = cell->accessibilityDescription();
    enqueueCell(cell);
    return told;
}
