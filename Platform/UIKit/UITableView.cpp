#include "UITableView.h"

#include "NSClassRegistry.h"
#include "NSException.h"
#include "NSLog.h"
#include "NSNotificationCenter.h"
#include "NSTimer.h"
#include "UINibProperties.h"
#include "UIAnimator.h"
#include "UIEvent.h"
#include "UITouch.h"
#include "UIWindow.h"

#include <algorithm>
#include <cmath>

MIRELDA_REGISTER_SUBCLASS(UITableView, UIScrollView);
MIRELDA_REGISTER_PROPERTIES(UITableView, rows)
{
    using namespace UINibDecode;
    static const auto styles =
        named<UITableViewStyle>("UITableViewStyle", {{"plain", UITableViewStylePlain}, {"grouped", UITableViewStyleGrouped}});
    rows.factory({"style"},
                 [](const UINibConstructionValues& values) {
                     // The style has to be known when the table is made, because setupWithFrame
                     // reads it once to pick the header height and background. The zero frame is a
                     // placeholder: a later setupWithFrame on the same table just sets the frame.
                     // With no style given the table is plain.
                     return UITableView::initWithFrame(CGRectZero, values.value("style", styles).value_or(UITableViewStylePlain));
                 })
        .property("rowHeight", number, [](UITableView& t, double v) { t.setRowHeight(static_cast<CGFloat>(v)); })
        .property("sectionHeaderHeight", number,
                  [](UITableView& t, double v) { t.setSectionHeaderHeight(static_cast<CGFloat>(v)); })
        .property("separatorStyle",
                  named<UITableViewCellSeparatorStyle>("UITableViewCellSeparatorStyle",
                                                       {{"none", UITableViewCellSeparatorStyleNone},
                                                        {"singleLine", UITableViewCellSeparatorStyleSingleLine}}),
                  &UITableView::setSeparatorStyle)
        .property("separatorColor", color, &UITableView::setSeparatorColor)
        .property("allowsSelection", boolean, &UITableView::setAllowsSelection)
        .property("allowsSelectionDuringEditing", boolean, &UITableView::setAllowsSelectionDuringEditing);
}
MIRELDA_REGISTER_OUTLET(UITableView, dataSource, UITableViewDataSource, setDataSource);
MIRELDA_REGISTER_OUTLET(UITableView, delegate, UITableViewDelegate, setDelegate);

namespace {
constexpr double kUpdateDuration = 0.3;
constexpr CGFloat kGroupedInset = 10;
constexpr double kGroupedGap = 10;

// Dark enough for the white title at 4.5:1 from top to bottom.
const Color kPlainHeaderTop{0.353, 0.408, 0.478, 1};
const Color kPlainHeaderBottom{0.400, 0.447, 0.514, 1};
const Color kGroupedHeaderText{0.298, 0.337, 0.424, 1};

// A section's title: a bar pinned at the top in the plain style, a caption above the group in
// the grouped one.
class SectionHeaderView : public UIView {
public:
    void setTitle(const std::string& title, bool grouped)
    {
        if (title == title_ && grouped == grouped_) return;
        title_ = title;
        grouped_ = grouped;
        setNeedsDisplay();
    }
    const std::string& title() const { return title_; }
    UIAccessibilityDescription accessibilityDescription() const override
    {
        UIAccessibilityDescription description;
        description.role = UIAccessibilityRole::Header;
        description.name = title_;
        return description;
    }
    void drawRect(Painter& painter, CGRect) override
    {
        CGRect b = bounds();
        TextStyle style;
        style.font = Font::boldSystem(grouped_ ? 17 : 18);
        style.rightToLeft = isLaidOutRightToLeft();
        TextStyle shadow = style;
        if (grouped_) {
            style.color = kGroupedHeaderText;
            shadow.color = Color::white(1);
            CGRect text = CGRectMake(b.origin.x + 20, b.origin.y + b.size.height - 30, b.size.width - 40, 22);
            painter.drawText(title_, CGRectOffset(text, 0, 1), shadow);
            painter.drawText(title_, text, style);
            return;
        }
        painter.fillRectWithVerticalGradient(b, kPlainHeaderTop, kPlainHeaderBottom);
        painter.fillRect(CGRectMake(b.origin.x, b.origin.y, b.size.width, 1), Color{0.290, 0.337, 0.400, 1});
        painter.fillRect(CGRectMake(b.origin.x, CGRectGetMaxY(b) - 1, b.size.width, 1), Color{0.322, 0.365, 0.420, 1});
        style.color = Color::white(1);
        shadow.color = Color{0, 0, 0, 0.45};
        CGRect text = CGRectMake(b.origin.x + 12, b.origin.y, b.size.width - 24, b.size.height);
        painter.drawText(title_, CGRectOffset(text, 0, 1), shadow);
        painter.drawText(title_, text, style);
    }

private:
    std::string title_;
    bool grouped_ = false;
};

// Sets a frame only when it differs: setting the same frame again would end an animation to it.
// Keeping the animation, the view and its animation move along (after the base moved, the float
// arithmetic may differ from the moved frame in the last bit).
void place(UIView& view, CGRect frame, bool keepAnimation = false)
{
    if (view.frame() == frame) return;
    if (keepAnimation)
        view.moveFrameKeepingAnimation(frame);
    else
        view.setFrame(frame);
}

std::string countText(std::size_t n) { return std::to_string(n); }

// Does not return. The checks in deleteAnimated call reloadData before it, so that whoever catches
// the exception finds a table that matches its data source again.
[[noreturn]] void raiseInconsistency(const std::string& reason)
{
    throw NSException(NSInternalInconsistencyException, reason);
}
}  // namespace

// A view leaving the table with an animation: a deleted row's cell or a deleted section's header.
struct UITableView::Dying {
    std::shared_ptr<UIView> view;
    std::shared_ptr<UITableViewCell> cell;  // none for a header
    // Top, Bottom and Middle: the clipping view that holds it, over the room its run of deleted
    // rows leaves, closing as the rows below move up.
    std::shared_ptr<UIView> room;

    // Back out of the table, at rest, ready to be reused.
    void retire(UITableView& table)
    {
        // A fade leaves the alpha at 0, and configureCell does not set it, so a pooled cell would
        // come back invisible. enqueueCell takes the cell out of its room before the room itself
        // is removed. A header is merely detached here; the caller puts it in headerPool_.
        view->setAlpha(1);
        if (cell)
            table.enqueueCell(cell);
        else
            view->removeFromSuperview();
        if (room) room->removeFromSuperview();
    }
};

namespace {
// Top, Bottom and Middle move the deleted rows within the room they leave.
bool movesWithinRoom(UITableViewRowAnimation animation)
{
    return animation == UITableViewRowAnimationTop || animation == UITableViewRowAnimationBottom ||
           animation == UITableViewRowAnimationMiddle;
}
}  // namespace

UITableView::UITableView() = default;
UITableView::~UITableView() = default;

std::shared_ptr<UITableView> UITableView::initWithFrame(CGRect frame, UITableViewStyle style)
{
    auto table = std::make_shared<UITableView>();
    table->setupWithFrame(frame, style);
    return table;
}

void UITableView::setupWithFrame(CGRect frame, UITableViewStyle style)
{
    // Made once (an interface file's frame comes after its factory made the table).
    if (setUp_) {
        setFrame(frame);
        return;
    }
    setUp_ = true;
    style_ = style;
    // The style's default title height, stored before the first load; setSectionHeaderHeight may
    // replace it at any time.
    sectionHeaderHeight_ = style == UITableViewStyleGrouped ? 44 : 22;
    separatorColor_ = UIColor::separatorColor();
    UIScrollView::setupWithFrame(frame);
    setBackgroundColor(style == UITableViewStyleGrouped ? UIColor::groupTableViewBackgroundColor() : UIColor::whiteColor());
    setAlwaysBounceVertical(true);
}

void UITableView::setDataSource(std::weak_ptr<UITableViewDataSource> dataSource)
{
    dataSource_ = std::move(dataSource);
    // Nothing is asked of the new data source here. With loaded_ false the next layoutSubviews
    // runs reloadData, so the old layout stays in use until then.
    loaded_ = false;
    setNeedsLayout();
}

void UITableView::setDelegate(std::weak_ptr<UITableViewDelegate> delegate) { delegate_ = std::move(delegate); }

void UITableView::setRowHeight(CGFloat height)
{
    // The row height is a divisor in indexPathForRowAtExactY, rowsBetween and rowsPerPage, so
    // zero, NaN and infinity must never get into it. Before the first load the value is just
    // stored; afterwards each position depends on it and the table reloads.
    if (!std::isfinite(height) || height < 1 || height == rowHeight_) return;
    rowHeight_ = height;
    if (loaded_) reloadData();
}

void UITableView::setSectionHeaderHeight(CGFloat height)
{
    // Zero is accepted here, unlike for the row height, because nothing divides by a header's
    // height.
    if (!std::isfinite(height) || height < 0 || height == sectionHeaderHeight_) return;
    sectionHeaderHeight_ = height;
    if (loaded_) reloadData();
}

void UITableView::setSeparatorStyle(UITableViewCellSeparatorStyle style)
{
    separatorStyle_ = style;
    for (auto& [indexPath, cell] : visibleCells_) configureCell(*cell, indexPath);
}

void UITableView::setSeparatorColor(std::shared_ptr<UIColor> color)
{
    // Null brings back the default colour. To have no separators the style must be set to none,
    // which makes configureCell pass a null colour to the cells.
    separatorColor_ = color ? std::move(color) : UIColor::separatorColor();
    for (auto& [indexPath, cell] : visibleCells_) configureCell(*cell, indexPath);
}

// ---- geometry -----------------------------------------------------------------------------------

UITableViewLayout UITableView::askLayout(std::size_t sectionCount, const std::function<std::size_t(std::size_t)>& rowsIn)
{
    UITableViewLayout layout(rowHeight_);
    layout.reserveSections(sectionCount);
    auto source = dataSource();
    bool grouped = style_ == UITableViewStyleGrouped;
    for (std::size_t s = 0; s < sectionCount; ++s) {
        std::size_t rows = rowsIn(s);
        auto title = source ? source->titleForHeaderInSection(*this, s) : std::nullopt;
        double header = title ? sectionHeaderHeight_ : (grouped ? kGroupedGap : 0);
        layout.appendSection(rows, std::move(title), header, grouped ? kGroupedGap : 0);
    }
    return layout;
}

std::size_t UITableView::numberOfRowsInSection(std::size_t section) const { return layout_.numberOfRowsInSection(section); }

std::optional<double> UITableView::exactYForRowAtIndexPath(const NSIndexPath& indexPath) const
{
    return layout_.yForRow(indexPath);
}

std::optional<NSIndexPath> UITableView::indexPathForRowAtExactY(double y) const { return layout_.rowAtY(y); }

CGFloat UITableView::cellX() const { return style_ == UITableViewStyleGrouped ? kGroupedInset : 0; }

CGFloat UITableView::cellWidth() const
{
    // Clamped because a grouped table narrower than its two insets would otherwise give its cells
    // a negative width.
    return std::max<CGFloat>(0, bounds().size.width - 2 * cellX());
}

CGRect UITableView::rectForRowAtIndexPath(const NSIndexPath& indexPath) const
{
    auto y = exactYForRowAtIndexPath(indexPath);
    if (!y) return CGRectZero;
    return CGRectMake(cellX(), static_cast<CGFloat>(contentY(*y)), cellWidth(), rowHeight_);
}

CGRect UITableView::rectForSection(std::size_t section) const
{
    if (section >= layout_.numberOfSections()) return CGRectZero;
    const auto& s = layout_.sections()[section];
    double height = layout_.sectionEnd(section) - s.top;
    return CGRectMake(0, static_cast<CGFloat>(contentY(s.top)), bounds().size.width, static_cast<CGFloat>(height));
}

CGRect UITableView::rectForHeaderInSection(std::size_t section) const
{
    if (section >= layout_.numberOfSections() || !layout_.sections()[section].title) return CGRectZero;
    const auto& s = layout_.sections()[section];
    return CGRectMake(0, static_cast<CGFloat>(contentY(s.top)), bounds().size.width, static_cast<CGFloat>(s.header));
}

std::optional<NSIndexPath> UITableView::indexPathForRowAtPoint(CGPoint point) const
{
    // The test is against the table's full width, not the cell's, so a point in the margin beside
    // a grouped row still finds that row.
    if (point.x < 0 || point.x >= bounds().size.width) return std::nullopt;
    return indexPathForRowAtExactY(contentOriginY() + point.y);
}

// ---- cells --------------------------------------------------------------------------------------

void UITableView::reloadData()
{
    auto source = dataSource();
    loaded_ = true;
    clearDying();
    cancelPress();
    if (confirmationRow_) {
        if (auto cell = cellForRowAtIndexPath(*confirmationRow_)) cell->setShowingDeleteConfirmation(false, false);
        confirmationRow_.reset();
    }
    selectedRow_.reset();
    for (auto& [indexPath, cell] : visibleCells_) enqueueCell(cell);
    visibleCells_.clear();
    std::size_t count = source ? source->numberOfSectionsInTableView(*this) : 0;
    applyLayout(askLayout(count, [&](std::size_t s) { return source->numberOfRowsInSection(*this, s); }));
    // The keyboard's highlight stays at its index path, or the nearest row the new counts have
    // (a screen that knows where its item went moves it there after the reload); a focused
    // table that had nothing to highlight highlights its first row.
    if (keyboardRow_) keyboardRow_ = layout_.nearestRow(*keyboardRow_);
    else if (isFirstResponder()) keyboardRow_ = layout_.firstRow();
    layoutVisibleRows();
}

void UITableView::applyLayout(UITableViewLayout layout)
{
    layout_ = std::move(layout);
    ++layoutGeneration_;
    for (auto& [section, header] : headerViews_) {
        header->removeFromSuperview();
        headerPool_.push_back(header);
    }
    headerViews_.clear();
    setExactContentSize(bounds().size.width, layout_.height());
}

std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCellWithIdentifier(const std::string& identifier)
{
    auto it = reusePool_.find(identifier);
    if (it == reusePool_.end() || it->second.empty()) return nullptr;
    // The cell leaves the pool before it is handed out, so it cannot be given to two rows. The one
    // pooled last comes out first. Null tells the data source to make a new cell.
    auto cell = std::move(it->second.back());
    it->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

void UITableView::enqueueCell(const std::shared_ptr<UITableViewCell>& cell)
{
    // Clears the row's state, so that a cell does not carry it to its next row. A cell without a
    // reuse identifier is taken off the screen and not kept. The entry in visibleCells_ is not
    // touched: a caller that took the cell from there must drop it too.
    cell->removeFromSuperview();
    cell->setHighlighted(false);
    cell->setSelected(false);
    if (cell->showingDeleteConfirmation()) cell->setShowingDeleteConfirmation(false, false);
    if (const auto& identifier = cell->reuseIdentifier()) reusePool_[*identifier].push_back(cell);
}

std::shared_ptr<UITableViewCell> UITableView::makeCell(const NSIndexPath& indexPath)
{
    auto source = dataSource();
    std::shared_ptr<UITableViewCell> cell = source ? source->cellForRowAtIndexPath(*this, indexPath) : nullptr;
    if (!cell) {
        // The platform raises here; a blank row keeps the table whole.
        NSLog("The table's data source gave no cell for row " + countText(indexPath.row()) + " of section " +
              countText(indexPath.section()));
        cell = UITableViewCell::initWithStyle(UITableViewCellStyleDefault, std::nullopt);
    }
    cell->tableView_ = std::static_pointer_cast<UITableView>(shared_from_this());
    configureCell(*cell, indexPath);
    // New cells go in at the back, beneath headers and scroll indicators. layoutHeaders relies on
    // this when it looks for the topmost cell to put a header above.
    if (cell->superview().get() != this) insertSubview(cell, 0);
    if (appearingFromY_) {
        if (auto from = appearingFromY_(indexPath)) {
            // Placed where the row was before the update, without animation, so it moves from there.
            bool enabled = UIView::areAnimationsEnabled();
            // deleteAnimated runs the layout inside an animation, where this starting frame would
            // itself be animated. The earlier setting is put back instead of plain true, since
            // animations may have been off already. placeVisibleViews then gives the final frame,
            // and that change is the one seen.
            UIView::setAnimationsEnabled(false);
            cell->setFrame(CGRectMake(cellX(), static_cast<CGFloat>(contentY(*from)), cellWidth(), rowHeight_));
            UIView::setAnimationsEnabled(enabled);
        }
    }
    return cell;
}

void UITableView::configureCell(UITableViewCell& cell, const NSIndexPath& indexPath)
{
    bool grouped = style_ == UITableViewStyleGrouped;
    cell.setSeparatorColor(separatorStyle_ == UITableViewCellSeparatorStyleNone ? nullptr : separatorColor_);
    if (grouped) {
        std::size_t rows = numberOfRowsInSection(indexPath.section());
        bool first = indexPath.row() == 0, last = indexPath.row() + 1 >= rows;
        cell.setGroupPosition(first && last ? UITableViewCell::GroupPosition::Single
                              : first       ? UITableViewCell::GroupPosition::Top
                              : last        ? UITableViewCell::GroupPosition::Bottom
                                            : UITableViewCell::GroupPosition::Middle);
    } else {
        cell.setGroupPosition(UITableViewCell::GroupPosition::None);
    }
    if (editing_) prepareCellForEditing(cell, indexPath);
    cell.setEditing(editing_, false);
    cell.setUserInteractionEnabled(true);
    cell.setSelected(selectedRow_ == indexPath, false);
    cell.setHighlightSubdued(!keysReachTable());
    cell.setHighlighted(keyboardRow_ == indexPath || pressedRow_ == indexPath, false);
    cell.setShowingDeleteConfirmation(confirmationRow_ == indexPath, false);
}

void UITableView::layoutVisibleRows()
{
    if (laying_) return;
    laying_ = true;
    // A data source may reload the table from inside cellForRowAtIndexPath: the pass then starts
    // again on the new counts (a few times at most).
    for (int pass = 0; pass < 3; ++pass) {
        unsigned generation = layoutGeneration_;
        double top = visibleTop(), bottom = top + bounds().size.height;
        std::vector<NSIndexPath> needed = layout_.rowsBetween(top, bottom);
        // Both lists are in row order: one pass sends the rows that left to the pool.
        for (auto it = visibleCells_.begin(); it != visibleCells_.end();) {
            if (std::binary_search(needed.begin(), needed.end(), it->first)) {
                ++it;
                continue;
            }
            enqueueCell(it->second);
            it = visibleCells_.erase(it);
        }
        bool changed = false;
        for (const NSIndexPath& indexPath : needed) {
            if (visibleCells_.count(indexPath)) continue;
            auto cell = makeCell(indexPath);
            if (layoutGeneration_ != generation) {
                enqueueCell(cell);
                changed = true;
                break;
            }
            visibleCells_.emplace(indexPath, cell);
        }
        if (!changed) break;
    }
    placeVisibleViews();
    laying_ = false;
}

void UITableView::placeVisibleViews(bool keepAnimations)
{
    CGFloat x = cellX(), width = cellWidth();
    for (auto it = visibleCells_.begin(); it != visibleCells_.end();) {
        // Rows the counts no longer have (a reload inside a data source's answer) go.
        if (!exactYForRowAtIndexPath(it->first)) {
            enqueueCell(it->second);
            it = visibleCells_.erase(it);
            continue;
        }
        ++it;
    }
    for (auto& [indexPath, cell] : visibleCells_) {
        double y = layout_.rowY(indexPath);
        place(*cell, CGRectMake(x, static_cast<CGFloat>(contentY(y)), width, rowHeight_), keepAnimations);
    }
    layoutHeaders(keepAnimations);
}

CGRect UITableView::headerFrame(std::size_t section, bool pinned) const
{
    const auto& s = layout_.sections()[section];
    double y = s.top;
    if (pinned) {
        double end = layout_.sectionEnd(section);
        double top = visibleTop() + contentInset().top;
        y = std::max(s.top, std::min(top, end - s.header));
    }
    return CGRectMake(0, static_cast<CGFloat>(contentY(y)), bounds().size.width, static_cast<CGFloat>(s.header));
}

void UITableView::layoutHeaders(bool keepAnimations)
{
    const auto& sections = layout_.sections();
    double top = visibleTop(), bottom = top + bounds().size.height;
    bool pinned = style_ == UITableViewStylePlain;
    std::set<std::size_t> needed;
    if (!sections.empty() && bottom > 0 && top < layout_.height()) {
        for (std::size_t s = layout_.firstSectionBelow(top); s < sections.size() && sections[s].top < bottom; ++s)
            if (sections[s].title) needed.insert(s);
    }
    for (auto it = headerViews_.begin(); it != headerViews_.end();) {
        if (needed.count(it->first)) {
            ++it;
            continue;
        }
        it->second->removeFromSuperview();
        headerPool_.push_back(it->second);
        it = headerViews_.erase(it);
    }
    for (std::size_t s : needed) {
        auto& header = headerViews_[s];
        bool fresh = !header;
        if (fresh) {
            if (!headerPool_.empty()) {
                header = std::move(headerPool_.back());
                headerPool_.pop_back();
            } else {
                header = std::make_shared<SectionHeaderView>();
                header->setUserInteractionEnabled(false);
            }
            header->setAlpha(1);
        }
        static_cast<SectionHeaderView&>(*header).setTitle(*sections[s].title, !pinned);
        if (fresh) {
            // Above every cell (and the rooms of deleted rows behind them), below anything else
            // the scroll view shows (its indicators).
            const auto& children = subviews();
            std::size_t index = children.size();
            while (index > 0 && !std::dynamic_pointer_cast<UITableViewCell>(children[index - 1])) --index;
            insertSubview(header, index);
        }
        place(*header, headerFrame(s, pinned), keepAnimations);
    }
}

std::vector<std::shared_ptr<UIView>> UITableView::visibleHeaderViews() const
{
    std::vector<std::shared_ptr<UIView>> views;
    for (const auto& [section, header] : headerViews_) views.push_back(header);
    return views;
}

std::shared_ptr<UIView> UITableView::headerViewForSection(std::size_t section) const
{
    auto it = headerViews_.find(section);
    return it == headerViews_.end() ? nullptr : it->second;
}

std::vector<NSIndexPath> UITableView::indexPathsForVisibleRows() const
{
    std::vector<NSIndexPath> rows;
    for (const auto& [indexPath, cell] : visibleCells_) rows.push_back(indexPath);
    return rows;
}

std::vector<std::shared_ptr<UITableViewCell>> UITableView::visibleCells() const
{
    std::vector<std::shared_ptr<UITableViewCell>> cells;
    for (const auto& [indexPath, cell] : visibleCells_) cells.push_back(cell);
    return cells;
}

std::shared_ptr<UITableViewCell> UITableView::cellForRowAtIndexPath(const NSIndexPath& indexPath) const
{
    // Null for a row out of sight, which is why callers test the result. The row's state is not
    // lost: it sits in the index path members, and configureCell applies it when the row comes
    // into view.
    auto it = visibleCells_.find(indexPath);
    return it == visibleCells_.end() ? nullptr : it->second;
}

std::optional<NSIndexPath> UITableView::indexPathForCell(const UITableViewCell& cell) const
{
    // Compares cells by identity. A cell on its way out in a deletion has already left
    // visibleCells_, so taps it still reports find no index path and do nothing.
    for (const auto& [indexPath, visible] : visibleCells_)
        if (visible.get() == &cell) return indexPath;
    return std::nullopt;
}

void UITableView::layoutSubviews()
{
    UIScrollView::layoutSubviews();
    if (!loaded_ && dataSource()) {
        reloadData();
        return;
    }
    if (static_cast<double>(bounds().size.width) != contentSize().width)
        setExactContentSize(bounds().size.width, layout_.height());
    layoutVisibleRows();
}

void UITableView::scrollViewDidScroll()
{
    UIScrollView::scrollViewDidScroll();
    // The user scrolling the list away puts a Delete confirmation away too.
    if (confirmationRow_ && (isDragging() || isDecelerating())) showDeleteConfirmationForRowAtIndexPath(std::nullopt, true);
    if (loaded_) layoutVisibleRows();
}

void UITableView::contentOriginDidChange()
{
    // Every view moves along first, animations and all: rows leaving in a deletion (which no
    // exact position names any more) and rows closing up keep sliding as they did. Then what is
    // placed from exact positions is placed again (the same frames, but for pinned headers).
    UIScrollView::contentOriginDidChange();
    placeVisibleViews(true);
}

void UITableView::scrollToRowAtIndexPath(const NSIndexPath& indexPath, UITableViewScrollPosition position, bool animated)
{
    auto y = exactYForRowAtIndexPath(indexPath);
    if (!y) return;
    // What the insets cover (a bar along the top) is not in view; in the plain style the section's
    // pinned header covers the top of the rest.
    double visible = bounds().size.height - contentInset().top - contentInset().bottom;
    double covered = style_ == UITableViewStylePlain ? layout_.sections()[indexPath.section()].header : 0;
    double current = exactContentOffset().y + contentInset().top;
    double target = current;
    switch (position) {
    case UITableViewScrollPositionTop: target = *y - covered; break;
    case UITableViewScrollPositionMiddle: target = *y + rowHeight_ / 2 - visible / 2; break;
    case UITableViewScrollPositionBottom: target = *y + rowHeight_ - visible; break;
    default:
        if (*y - covered < current)
            target = *y - covered;
        else if (*y + rowHeight_ > current + visible)
            target = *y + rowHeight_ - visible;
        break;
    }
    target = std::clamp(target - contentInset().top, minimumContentOffset().y, maximumContentOffset().y);
    current -= contentInset().top;
    if (target != current) setExactContentOffset(UIScrollOffset{exactContentOffset().x, target}, animated);
}

// ---- selection ----------------------------------------------------------------------------------

void UITableView::selectRowAtIndexPath(std::optional<NSIndexPath> indexPath, bool animated, UITableViewScrollPosition position)
{
    // A row that does not exist is ignored and the old selection stays; no index path at all
    // clears it. The delegate is not told, since that belongs to selectRowByUser.
    if (indexPath && !exactYForRowAtIndexPath(*indexPath)) return;
    if (selectedRow_ && selectedRow_ != indexPath)
        if (auto cell = cellForRowAtIndexPath(*selectedRow_)) cell->setSelected(false, false);
    selectedRow_ = indexPath;
    if (!indexPath) return;
    // Scrolling comes before the cell is looked up, so that a row brought into view without
    // animation can already have its cell. One that has none yet is drawn selected by
    // configureCell later.
    if (position != UITableViewScrollPositionNone) scrollToRowAtIndexPath(*indexPath, position, animated);
    if (auto cell = cellForRowAtIndexPath(*indexPath)) cell->setSelected(true, animated);
}

void UITableView::deselectRowAtIndexPath(const NSIndexPath& indexPath, bool animated)
{
    // Anything but the selected row is ignored, so a late call for an earlier row cannot clear a
    // newer selection.
    if (selectedRow_ != indexPath) return;
    selectedRow_.reset();
    if (auto cell = cellForRowAtIndexPath(indexPath)) {
        cell->setHighlighted(keyboardRow_ == indexPath, false);
        cell->setSelected(false, animated);
    }
}

void UITableView::selectRowByUser(const NSIndexPath& indexPath)
{
    auto delegate = delegate_.lock();
    // The delegate may send the selection to another row or refuse it by giving none; without a
    // delegate the row itself is taken. The result is checked for existence because it need not be
    // the row asked about, and the delegate may have reloaded the table.
    std::optional<NSIndexPath> target = delegate ? delegate->willSelectRowAtIndexPath(*this, indexPath) : indexPath;
    if (!target || !exactYForRowAtIndexPath(*target)) return;
    selectRowAtIndexPath(*target, false, UITableViewScrollPositionNone);
    // The chosen row is where the keys go on from (a screen coming back shows it highlighted).
    setKeyboardRow(target);
    // Told last, when selection and highlight are settled: the delegate may reload, delete or
    // deselect from inside this call.
    if (delegate) delegate->didSelectRowAtIndexPath(*this, *target);
}

void UITableView::setPressedRow(std::optional<NSIndexPath> row)
{
    if (row == pressedRow_) return;
    if (pressedRow_)
        if (auto cell = cellForRowAtIndexPath(*pressedRow_)) cell->setHighlighted(keyboardRow_ == pressedRow_, false);
    pressedRow_ = row;
    if (row)
        if (auto cell = cellForRowAtIndexPath(*row)) {
            cell->setHighlightSubdued(!keysReachTable());
            cell->setHighlighted(true, false);
        }
}

bool UITableView::keysReachTable() const
{
    auto w = window();
    for (auto responder = w ? w->firstResponder() : nullptr; responder; responder = responder->nextResponder())
        if (responder.get() == this) return true;
    return false;
}

void UITableView::willMoveToWindow(UIWindow* newWindow)
{
    UIScrollView::willMoveToWindow(newWindow);
    NSNotificationCenter::defaultCenter().removeObserver(this, std::string(UIWindowFirstResponderDidChangeNotification));
}

void UITableView::didMoveToWindow()
{
    UIScrollView::didMoveToWindow();
    auto w = window();
    if (!w) return;
    std::weak_ptr<UITableView> weakSelf = std::static_pointer_cast<UITableView>(shared_from_this());
    NSNotificationCenter::defaultCenter().addObserver(
        shared_from_this(),
        [weakSelf](const NSNotification&) {
            if (auto self = weakSelf.lock()) self->firstResponderDidChange();
        },
        std::string(UIWindowFirstResponderDidChangeNotification), w->shared_from_this());
    firstResponderDidChange();
}

void UITableView::firstResponderDidChange()
{
    bool subdued = !keysReachTable();
    for (auto& [indexPath, cell] : visibleCells_) cell->setHighlightSubdued(subdued);
}

void UITableView::setKeyboardRow(std::optional<NSIndexPath> row)
{
    if (row == keyboardRow_) return;
    auto old = keyboardRow_;
    keyboardRow_ = row;
    if (old)
        if (auto cell = cellForRowAtIndexPath(*old)) cell->setHighlighted(pressedRow_ == old, false);
    if (row)
        if (auto cell = cellForRowAtIndexPath(*row)) cell->setHighlighted(true, false);
}

void UITableView::highlightRowForKeyboard(std::optional<NSIndexPath> indexPath)
{
    if (indexPath && !layout_.containsRow(*indexPath)) indexPath.reset();
    setKeyboardRow(indexPath);
}

// ---- editing ------------------------------------------------------------------------------------

bool UITableView::canMoveRow(const NSIndexPath& indexPath)
{
    auto source = dataSource();
    return source && source->respondsToMoveRowAtIndexPath() && source->canMoveRowAtIndexPath(*this, indexPath);
}

void UITableView::prepareCellForEditing(UITableViewCell& cell, const NSIndexPath& indexPath)
{
    auto delegate = delegate_.lock();
    cell.setEditingStyle(!editingDataSource() ? UITableViewCellEditingStyleNone
                         : delegate          ? delegate->editingStyleForRowAtIndexPath(*this, indexPath)
                                             : UITableViewCellEditingStyleDelete);
    cell.setShowsReorderControl(canMoveRow(indexPath));
}

std::shared_ptr<UITableViewEditingDataSource> UITableView::editingDataSource() const
{
    return std::dynamic_pointer_cast<UITableViewEditingDataSource>(dataSource());
}

bool UITableView::canDeleteRow(const NSIndexPath& indexPath)
{
    auto source = editingDataSource();
    if (!source || !exactYForRowAtIndexPath(indexPath)) return false;
    if (!source->canEditRowAtIndexPath(*this, indexPath)) return false;
    auto delegate = delegate_.lock();
    return !delegate || delegate->editingStyleForRowAtIndexPath(*this, indexPath) == UITableViewCellEditingStyleDelete;
}

void UITableView::setEditing(bool editing, bool animated)
{
    if (editing == editing_) return;
    // Must run before editing_ changes: the delegate hears didEndEditingRowAtIndexPath only while
    // the table is not editing, and a row confirmed by a swipe has already been announced with
    // willBegin.
    showDeleteConfirmationForRowAtIndexPath(std::nullopt, animated);
    cancelPress();
    editing_ = editing;
    for (auto& [indexPath, cell] : visibleCells_) {
        if (editing) prepareCellForEditing(*cell, indexPath);
        cell->setEditing(editing, animated);
    }
}

void UITableView::showDeleteConfirmationForRowAtIndexPath(std::optional<NSIndexPath> indexPath, bool animated)
{
    if (indexPath == confirmationRow_) return;
    if (indexPath && !canDeleteRow(*indexPath)) return;
    auto delegate = delegate_.lock();
    if (auto old = confirmationRow_) {
        confirmationRow_.reset();
        if (auto cell = cellForRowAtIndexPath(*old)) cell->setShowingDeleteConfirmation(false, animated);
        if (!editing_ && delegate) delegate->didEndEditingRowAtIndexPath(*this, *old);
    }
    if (!indexPath) return;
    if (!editing_ && delegate) delegate->willBeginEditingRowAtIndexPath(*this, *indexPath);
    confirmationRow_ = indexPath;
    // With the focus the table hears Return and Escape, and judges the next press; the highlight
    // comes to the row, so that what Return confirms is the row that looks chosen.
    if (!isFirstResponder()) becomeFirstResponder();
    setKeyboardRow(*indexPath);
    scrollToRowAtIndexPath(*indexPath, UITableViewScrollPositionNone, animated);
    if (auto cell = cellForRowAtIndexPath(*indexPath)) cell->setShowingDeleteConfirmation(true, animated);
}

void UITableView::commitDeletion(const NSIndexPath& indexPath)
{
    auto source = editingDataSource();
    if (!source) return;
    source->commitEditingStyle(*this, UITableViewCellEditingStyleDelete, indexPath);
    // A data source that kept the row: the confirmation goes.
    if (confirmationRow_ == indexPath) showDeleteConfirmationForRowAtIndexPath(std::nullopt, true);
}

// ---- deletion -----------------------------------------------------------------------------------

void UITableView::clearDying()
{
    // The list is emptied before the views are retired. An animation's completion that comes later
    // no longer finds its views in dying_ and does not pool them a second time. Cells return to
    // their pool inside retire, headers here.
    auto dying = std::move(dying_);
    dying_.clear();
    for (const auto& d : dying) {
        d->retire(*this);
        if (!d->cell) headerPool_.push_back(d->view);
    }
}

void UITableView::gatherIntoRooms(const std::vector<std::shared_ptr<Dying>>& leaving)
{
    // Runs of leaving views that touch share one room: the rectangle they cover, clipping them,
    // behind the rows that stay.
    std::vector<std::shared_ptr<Dying>> byTop(leaving);
    // The leaving list holds the cells first and the headers after them. Without sorting, a
    // section's header would not sit next to its rows, and one run would be split over several
    // rooms.
    std::stable_sort(byTop.begin(), byTop.end(),
                     [](const auto& a, const auto& b) { return a->view->frame().origin.y < b->view->frame().origin.y; });
    bool enabled = UIView::areAnimationsEnabled();
    UIView::setAnimationsEnabled(false);
    for (std::size_t i = 0; i < byTop.size();) {
        CGRect run = byTop[i]->view->frame();
        std::size_t end = i + 1;
        // The half point absorbs rounding between neighbouring frames. Rows at 44 to 88 and 88 to
        // 132 share a room from 44 to 132, while a row at 176 gets its own.
        while (end < byTop.size() && byTop[end]->view->frame().origin.y <= CGRectGetMaxY(run) + 0.5f)
            run = CGRectUnion(run, byTop[end++]->view->frame());
        auto room = UIView::initWithFrame(run);
        room->setClipsToBounds(true);
        room->setUserInteractionEnabled(false);
        insertSubview(room, 0);
        for (; i < end; ++i) {
            auto& d = byTop[i];
            // Read before the view changes parent, since the frame has to be restated in the
            // room's coordinates: a row at y 88 in a room that starts at 44 goes to y 44. Nothing
            // appears to move.
            CGRect f = d->view->frame();
            room->addSubview(d->view);
            d->view->setFrame(CGRectOffset(f, -run.origin.x, -run.origin.y));
            d->room = room;
        }
    }
    UIView::setAnimationsEnabled(enabled);
}

void UITableView::deleteRowsAtIndexPaths(const std::vector<NSIndexPath>& indexPaths, UITableViewRowAnimation animation)
{
    deleteAnimated(indexPaths, {}, animation);
}

void UITableView::deleteSections(const std::set<std::size_t>& sections, UITableViewRowAnimation animation)
{
    deleteAnimated({}, sections, animation);
}

void UITableView::deleteAnimated(const std::vector<NSIndexPath>& rows, const std::set<std::size_t>& sections,
                                 UITableViewRowAnimation animation)
{
    UITableViewDeletion plan = planDeletion(rows, sections);
    bool animate = animation != UITableViewRowAnimationNone && UIView::areAnimationsEnabled() && window();
    RemappedViews views = remapForDeletion(plan, animate);
    UITableViewLayout next = askLayout(plan.numberOfSectionsAfter(), [&](std::size_t s) { return plan.rowsAfter()[s]; });
    if (!animate) {
        layout_ = std::move(next);
        ++layoutGeneration_;
        setExactContentSize(bounds().size.width, layout_.height());
        for (auto& [s, header] : views.keptHeaders) {
            header->removeFromSuperview();
            headerPool_.push_back(header);
        }
        layoutVisibleRows();
        return;
    }
    animateDeletion(plan, std::move(next), std::move(views), animation);
}

UITableViewDeletion UITableView::planDeletion(const std::vector<NSIndexPath>& rows, const std::set<std::size_t>& sections)
{
    auto source = dataSource();
    auto plan = UITableViewDeletion::plan(
        layout_, rows, sections, [&] { return source ? source->numberOfSectionsInTableView(*this) : 0; },
        [&](std::size_t s) { return source->numberOfRowsInSection(*this, s); });
    if (auto* reason = std::get_if<std::string>(&plan)) {
        // The table matches the data source again before it raises.
        std::string message = std::move(*reason);
        reloadData();
        raiseInconsistency(message);
    }
    return std::get<UITableViewDeletion>(std::move(plan));
}

UITableView::RemappedViews UITableView::remapForDeletion(const UITableViewDeletion& plan, bool animate)
{
    cancelPress();
    press_.reset();
    auto remap = [&](std::optional<NSIndexPath>& row) {
        if (row) row = plan.rowAfter(*row);
    };
    remap(selectedRow_);
    remap(confirmationRow_);
    // The keyboard's highlight stays where it was: on the row that moves up into a deleted one's
    // place (or the one before it, at the end), so Delete and Return can go on down the list. It
    // is set through setKeyboardRow once the cells kept have their new index paths, so that the
    // row it lands on is drawn highlighted.
    std::optional<NSIndexPath> keyboardKept = keyboardRow_ ? plan.highlightAfter(*keyboardRow_) : std::nullopt;
    keyboardRow_.reset();

    RemappedViews views;
    std::map<NSIndexPath, std::shared_ptr<UITableViewCell>> kept;
    for (auto& [ip, cell] : visibleCells_) {
        if (auto moved = plan.rowAfter(ip)) {
            kept.emplace(*moved, cell);
            continue;
        }
        if (!animate) {
            enqueueCell(cell);
            continue;
        }
        cell->setUserInteractionEnabled(false);
        views.leaving.push_back(std::make_shared<Dying>(Dying{cell, cell, nullptr}));
    }
    visibleCells_ = std::move(kept);
    setKeyboardRow(keyboardKept);
    for (auto& [s, header] : headerViews_) {
        if (auto after = plan.sectionAfter(s)) {
            views.keptHeaders.emplace(*after, header);
        } else if (animate) {
            views.leaving.push_back(std::make_shared<Dying>(Dying{header, nullptr, nullptr}));
        } else {
            header->removeFromSuperview();
            headerPool_.push_back(header);
        }
    }
    headerViews_.clear();
    return views;
}

void UITableView::animateDeletion(const UITableViewDeletion& plan, UITableViewLayout next, RemappedViews views,
                                  UITableViewRowAnimation animation)
{
    const auto& leaving = views.leaving;
    for (const auto& d : leaving) dying_.push_back(d);
    if (movesWithinRoom(animation)) gatherIntoRooms(leaving);
    const UITableViewLayout old = layout_;
    auto self = std::static_pointer_cast<UITableView>(shared_from_this());
    std::weak_ptr<UITableView> weak = self;
    UIView::animateWithDuration(
        kUpdateDuration, 0, UIViewAnimationCurveEaseInOut,
        [&] {
            for (const auto& d : leaving) {
                CGRect f = d->view->frame();
                switch (animation) {
                case UITableViewRowAnimationLeft: d->view->setFrame(CGRectOffset(f, -f.size.width, 0)); break;
                case UITableViewRowAnimationRight: d->view->setFrame(CGRectOffset(f, f.size.width, 0)); break;
                case UITableViewRowAnimationTop:
                case UITableViewRowAnimationBottom:
                case UITableViewRowAnimationMiddle: {
                    CGFloat height = d->room->frame().size.height;
                    CGFloat shift = animation == UITableViewRowAnimationTop      ? -height
                                    : animation == UITableViewRowAnimationBottom ? height
                                                                                 : -height / 2;
                    d->view->setFrame(CGRectOffset(f, 0, shift));
                    break;
                }
                default: d->view->setAlpha(0); break;
                }
            }
            // Each room closes from its bottom, as the rows below move up into it.
            for (const auto& d : leaving)
                if (d->room && d->room->frame().size.height > 0) {
                    CGRect r = d->room->frame();
                    d->room->setFrame(CGRectMake(r.origin.x, r.origin.y, r.size.width, 0));
                }
            // Rows coming into view start where they were before the update.
            appearingFromY_ = [&](const NSIndexPath& ip) -> std::optional<double> { return old.rowY(plan.rowBefore(ip)); };
            layout_ = std::move(next);
            ++layoutGeneration_;
            headerViews_ = std::move(views.keptHeaders);
            setExactContentSize(bounds().size.width, layout_.height());
            layoutVisibleRows();
            appearingFromY_ = nullptr;
        },
        // The table holds the dying views (dying_); the completion only names them, so that the
        // views' animations, which hold it, do not hold them back.
        [weak, leaving = std::vector<std::weak_ptr<Dying>>(leaving.begin(), leaving.end())](bool) {
            auto table = weak.lock();
            if (!table) return;
            for (const auto& weakDying : leaving) {
                auto d = weakDying.lock();
                if (!d) continue;
                auto it = std::find(table->dying_.begin(), table->dying_.end(), d);
                if (it == table->dying_.end()) continue;  // a reload took it already
                table->dying_.erase(it);
                d->retire(*table);
                if (!d->cell) table->headerPool_.push_back(d->view);
            }
        });
}

UIAccessibilityDescription UITableView::accessibilityDescription() const
{
    UIAccessibilityDescription description = UIView::accessibilityDescription();
    description.role = UIAccessibilityRole::List;
    description.states = UIAccessibilityStateEnabled | UIAccessibilityStateFocusable;
    // The focus is on the highlighted row where it shows, else on the list: one object at a time.
    auto row = indexPathForHighlightedRow();
    if (isFirstResponder() && !(row && cellForRowAtIndexPath(*row))) description.states |= UIAccessibilityStateFocused;
    return description;
}

std::vector<std::shared_ptr<UIView>> UITableView::accessibilityChildren() const
{
    std::vector<std::shared_ptr<UIView>> children = visibleHeaderViews();
    for (auto& cell : visibleCells()) children.push_back(cell);
    std::erase_if(children, [](const std::shared_ptr<UIView>& view) { return view->isHidden() || view->alpha() <= 0; });
    // Puts headers and rows in the order they appear on screen. The sort is stable and headers
    // were added first, so a header comes before a row at the same height.
    std::stable_sort(children.begin(), children.end(), [](const std::shared_ptr<UIView>& a, const std::shared_ptr<UIView>& b) {
        return a->frame().origin.y < b->frame().origin.y;
    });
    return children;
}
