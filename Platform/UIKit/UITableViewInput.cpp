// UITableView's input: presses, drags and swipes on rows, the wheel, the keys and the focus
// (UITableView.h describes them). Geometry, cells and updates are in UITableView.cpp.

#include "UITableView.h"

#include "NSTimer.h"
#include "UIEvent.h"
#include "UITouch.h"

#include <cmath>

namespace {
constexpr CGFloat kTapSlop = 8;
// A touchpad's horizontal scroll over a row shows its Delete confirmation past this distance.
constexpr double kSwipeScrollDistance = 30;
}  // namespace

// ---- focus --------------------------------------------------------------------------------------

bool UITableView::becomeFirstResponder()
{
    bool had = isFirstResponder();
    if (!UIScrollView::becomeFirstResponder()) return false;
    // Focus that arrives by the keyboard (Tab, a screen appearing) shows where the keys act; a
    // press highlights its own row instead.
    if (!had && !keyboardRow_ && !focusingByPress_) {
        auto top = visibleTop() + contentInset().top;
        auto visible = layout_.rowsBetween(top, visibleTop() + bounds().size.height);
        setKeyboardRow(!visible.empty() ? std::optional<NSIndexPath>(visible.front()) : layout_.firstRow());
    }
    return true;
}

// ---- the keyboard's highlight -------------------------------------------------------------------

std::size_t UITableView::rowsPerPage() const
{
    // What Page Down shows next: the rows that fit in the visible height, less one that stays
    // in view as the scroll view's own page does.
    double visible = bounds().size.height - contentInset().top - contentInset().bottom;
    double rows = std::floor(visible / rowHeight_) - 1;
    return rows >= 1 ? static_cast<std::size_t>(rows) : 1;
}

void UITableView::moveKeyboardRow(std::ptrdiff_t step)
{
    std::optional<NSIndexPath> from = keyboardRow_ ? keyboardRow_ : selectedRow_;
    std::optional<NSIndexPath> next;
    if (!from) {
        // Nothing highlighted yet: the first key lands on the nearest visible row.
        auto visible = layout_.rowsBetween(exactContentOffset().y, exactContentOffset().y + bounds().size.height);
        if (visible.empty()) return;
        from = step > 0 ? visible.front() : visible.back();
        next = layout_.rowSteppedFrom(*from, step > 0 ? step - 1 : step + 1);
    } else {
        next = layout_.rowSteppedFrom(*from, step);
    }
    highlightAndReveal(next);
}

void UITableView::highlightAndReveal(std::optional<NSIndexPath> row)
{
    if (!row || !exactYForRowAtIndexPath(*row)) return;
    setKeyboardRow(row);
    scrollToRowAtIndexPath(*row, UITableViewScrollPositionNone, true);
}

// ---- the rows' controls and swipes --------------------------------------------------------------

void UITableView::cellEditingControlTapped(UITableViewCell& cell)
{
    auto indexPath = indexPathForCell(cell);
    if (!indexPath) return;
    becomeFirstResponder();
    showDeleteConfirmationForRowAtIndexPath(confirmationRow_ == indexPath ? std::nullopt : indexPath, true);
}

void UITableView::cellDeleteConfirmationTapped(UITableViewCell& cell)
{
    auto indexPath = indexPathForCell(cell);
    if (indexPath && confirmationRow_ == indexPath) commitDeletion(*indexPath);
}

void UITableView::cellAccessoryTapped(UITableViewCell& cell)
{
    auto indexPath = indexPathForCell(cell);
    auto delegate = delegate_.lock();
    if (indexPath && delegate) delegate->accessoryButtonTappedForRowWithIndexPath(*this, *indexPath);
}

void UITableView::cellSwipeScroll(UITableViewCell& cell, CGFloat dx)
{
    // Scrolling right (the content moving left, as under a drag that reveals the button) shows the
    // row's Delete; the reverse puts a shown one away. A turn of direction starts afresh. Right to
    // left the button is at the left, and so the other way round.
    if (cell.isLaidOutRightToLeft()) dx = -dx;
    if (swipeCell_.lock().get() != &cell || (swipeAccumulated_ > 0) != (dx > 0)) {
        swipeCell_ = std::static_pointer_cast<UITableViewCell>(cell.shared_from_this());
        swipeAccumulated_ = 0;
    }
    swipeAccumulated_ += dx;
    if (std::fabs(swipeAccumulated_) < kSwipeScrollDistance || editing_) return;
    const bool reveal = swipeAccumulated_ > 0;
    swipeAccumulated_ = 0;
    if (!reveal) {
        if (confirmationRow_) showDeleteConfirmationForRowAtIndexPath(std::nullopt, true);
        return;
    }
    auto indexPath = indexPathForCell(cell);
    if (!indexPath || confirmationRow_ == indexPath) return;
    showDeleteConfirmationForRowAtIndexPath(indexPath, true);
}

// ---- touches and keys ---------------------------------------------------------------------------

void UITableView::cancelPress()
{
    if (highlightTimer_) highlightTimer_->invalidate();
    highlightTimer_.reset();
    setPressedRow(std::nullopt);
}

void UITableView::pressBegan(CGPoint point)
{
    Press press;
    press.start = point;
    if (confirmationRow_) {
        // A press anywhere but on the Delete button only hides the confirmation.
        press.dismissed = true;
        showDeleteConfirmationForRowAtIndexPath(std::nullopt, true);
        press_ = press;
        return;
    }
    press.row = indexPathForRowAtPoint(point);
    press.selectable = allowsSelection_ && (!editing_ || allowsSelectionDuringEditing_);
    press_ = press;
    if (!press.row || !press.selectable) return;
    std::weak_ptr<UITableView> weak = std::static_pointer_cast<UITableView>(shared_from_this());
    NSIndexPath row = *press.row;
    if (highlightTimer_) highlightTimer_->invalidate();
    highlightTimer_ = NSTimer::scheduledTimerWithTimeInterval(kHighlightDelay, false, [weak, row](NSTimer&) {
        auto self = weak.lock();
        if (!self || !self->press_ || self->press_->moved || self->isDragging()) return;
        self->setPressedRow(row);
    });
}

bool UITableView::scrollbarTakesPress(CGPoint location) const
{
    return !confirmationRow_ && UIScrollView::scrollbarTakesPress(location);
}

void UITableView::touchesBegan(const UITouchSet& touches, const UIEvent& event)
{
    // A press on the scrollbar is the scroll view's alone.
    if (!touches.empty() && scrollbarTakesPress((*touches.begin())->locationInView(this)))
        return UIScrollView::touchesBegan(touches, event);
    if (!touches.empty()) {
        focusingByPress_ = true;
        becomeFirstResponder();
        focusingByPress_ = false;
        pressBegan((*touches.begin())->locationInView(this));
    }
    UIScrollView::touchesBegan(touches, event);
}

void UITableView::touchesMoved(const UITouchSet& touches, const UIEvent& event)
{
    if (press_ && !touches.empty()) {
        // Locations are in bounds coordinates, which move as the table scrolls: compare in the window's.
        CGPoint w = (*touches.begin())->locationInWindow();
        CGPoint startWindow = convertPointToView(press_->start, nullptr);
        CGFloat dx = w.x - startWindow.x, dy = w.y - startWindow.y;
        if (!press_->moved && std::hypot(dx, dy) > kTapSlop) {
            press_->moved = true;
            cancelPress();
            bool horizontal = std::fabs(dx) > std::fabs(dy);
            if (horizontal && !editing_ && !press_->dismissed && press_->row && canDeleteRow(*press_->row)) {
                press_->swiped = true;
                showDeleteConfirmationForRowAtIndexPath(press_->row, true);
            }
        }
    }
    UIScrollView::touchesMoved(touches, event);
}

void UITableView::touchesEnded(const UITouchSet& touches, const UIEvent& event)
{
    if (auto press = press_) {
        press_.reset();
        cancelPress();
        if (press->selectable && !press->moved && !press->dismissed && !press->swiped && press->row && !isDragging() &&
            exactYForRowAtIndexPath(*press->row))
            selectRowByUser(*press->row);
    }
    UIScrollView::touchesEnded(touches, event);
}

void UITableView::touchesCancelled(const UITouchSet& touches, const UIEvent& event)
{
    press_.reset();
    cancelPress();
    UIScrollView::touchesCancelled(touches, event);
}

void UITableView::scrollWheel(const UIEvent& event)
{
    CGPoint delta = event.scrollingDelta();
    if (confirmationRow_ && std::fabs(delta.y) >= std::fabs(delta.x) && delta.y != 0)
        showDeleteConfirmationForRowAtIndexPath(std::nullopt, true);
    UIScrollView::scrollWheel(event);
}

std::shared_ptr<UIView> UITableView::focusedViewWillDeliverPress(const std::shared_ptr<UIView>& hit)
{
    if (!confirmationRow_) return UIScrollView::focusedViewWillDeliverPress(hit);
    auto self = std::static_pointer_cast<UIView>(shared_from_this());
    if (hit && (hit == self || hit->isDescendantOfView(this))) {
        auto cell = cellForRowAtIndexPath(*confirmationRow_);
        auto button = cell ? cell->deleteConfirmationButton() : nullptr;
        if (button && (hit == button || hit->isDescendantOfView(button.get()))) return hit;
        return self;  // pressBegan puts it away and makes the press a dismissal only
    }
    showDeleteConfirmationForRowAtIndexPath(std::nullopt, true);
    return hit;
}

bool UITableView::shouldBeginDragWithTranslation(CGPoint translation)
{
    // A mostly horizontal drag on a row is a swipe, not a scroll.
    if (press_ && press_->row && std::fabs(translation.x) > std::fabs(translation.y)) return false;
    return UIScrollView::shouldBeginDragWithTranslation(translation);
}

void UITableView::keyDown(const UIKey& key)
{
    bool plain = !key.control && !key.alt && !key.meta;
    if (plain && confirmationRow_) {
        if (key.code == UIKey::Return) {
            commitDeletion(*confirmationRow_);
            return;
        }
        if (key.code == UIKey::Escape) {
            showDeleteConfirmationForRowAtIndexPath(std::nullopt, true);
            return;
        }
    }
    if (plain && !key.shift) {
        switch (key.code) {
        case UIKey::Up: moveKeyboardRow(-1); return;
        case UIKey::Down: moveKeyboardRow(1); return;
        case UIKey::PageUp: moveKeyboardRow(-static_cast<std::ptrdiff_t>(rowsPerPage())); return;
        case UIKey::PageDown: moveKeyboardRow(static_cast<std::ptrdiff_t>(rowsPerPage())); return;
        case UIKey::Home: highlightAndReveal(layout_.firstRow()); return;
        case UIKey::End: highlightAndReveal(layout_.lastRow()); return;
        case UIKey::Return:
        case UIKey::Space:
            if (keyboardRow_ && allowsSelection_) {
                selectRowByUser(*keyboardRow_);
                return;
            }
            break;
        case UIKey::Delete:
        case UIKey::Backspace: {
            auto row = keyboardRow_ ? keyboardRow_ : selectedRow_;
            if (row && canDeleteRow(*row)) {
                showDeleteConfirmationForRowAtIndexPath(row, true);
                return;
            }
            break;
        }
        default: break;
        }
    }
    UIScrollView::keyDown(key);
}
