#pragma once
// A popup menu: a column of commands (UIMenuItem) in a panel that floats above everything the
// window shows, as a desktop's context menu does.
//
// - Placed by a target rectangle of the window (a right click's point, or a row for the keyboard):
//   its top left corner at the target's bottom left, flipped to end at the target's right and to
//   stand above its top where the window has no room on that side, and kept inside the window.
// - While shown it has the keyboard focus: Up and Down move the highlight over the enabled items
//   (round from the ends), Home and End go to the ends, Return or Space chooses the highlighted
//   item, Escape (or the Menu key, Shift+F10, Tab) closes it. Other keys stop there. A press on an
//   item highlights it and its release on the item chooses it; a press anywhere outside the
//   panel closes the menu, and goes no further. The wheel does nothing while it shows.
// - Choosing closes the menu first (the focus goes back where it was), then runs the item.
// - To assistive tools the panel is a menu whose children are menu items, the highlighted one
//   focused; the panel announces its changes.
//
// One menu per window: showing one takes any other away first.

#include "UIView.h"

#include <memory>
#include <optional>
#include <vector>

class UILabel;
class UIMenuItem;
class UIWindow;

class UIMenuView : public UIView {
public:
    UIMenuView() = default;
    ~UIMenuView() override;
    static std::shared_ptr<UIMenuView> initWithItems(std::vector<std::shared_ptr<UIMenuItem>> items);

    const std::vector<std::shared_ptr<UIMenuItem>>& items() const { return items_; }

    // Shows the menu by the target (window coordinates) with the keyboard focus; highlightFirst
    // highlights the first enabled item (as when the keyboard opened it).
    void showInWindow(const std::shared_ptr<UIWindow>& window, CGRect target, bool highlightFirst);
    // Closes it (nothing when it is not shown), the keyboard focus back with the view that had it.
    void dismiss();
    bool isShown() const;
    static std::shared_ptr<UIMenuView> menuInWindow(const UIWindow& window);

    // The highlighted item, none when no item is.
    std::optional<std::size_t> highlightedIndex() const { return highlighted_; }
    void setHighlightedIndex(std::optional<std::size_t> index);
    // Closes the menu and runs the item (an enabled one only).
    void chooseItemAtIndex(std::size_t index);
    // The item's rectangle in the panel's coordinates.
    CGRect rectForItemAtIndex(std::size_t index) const;
    // The item under a point of the panel; none between or outside them.
    std::optional<std::size_t> itemAtPoint(CGPoint point) const;

    static constexpr CGFloat kItemHeight = 28;
    static constexpr CGFloat kPadding = 4;
    static constexpr CGFloat kMinimumWidth = 160;

    bool canBecomeFirstResponder() const override { return true; }
    void keyDown(const UIKey& key) override;
    void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
    void touchesMoved(const UITouchSet& touches, const UIEvent& event) override;
    void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;
    void touchesCancelled(const UITouchSet& touches, const UIEvent& event) override;
    void drawRect(Painter& painter, CGRect rect) override;
    UIAccessibilityDescription accessibilityDescription() const override;
    std::vector<std::shared_ptr<UIView>> accessibilityChildren() const override;

private:
    friend class UIMenuItemElement;
    void updateLabels();
    void stepHighlight(int delta);
    std::optional<std::size_t> itemUnderTouch(const UITouchSet& touches) const;

    std::vector<std::shared_ptr<UIMenuItem>> items_;
    std::vector<std::shared_ptr<UILabel>> labels_;
    std::optional<std::size_t> highlighted_;
    // The view under the panel while shown; the window holds it, and it holds the panel.
    std::weak_ptr<UIView> overlay_;
    std::weak_ptr<UIResponder> focusBefore_;
    mutable std::vector<std::shared_ptr<UIView>> accessibilityItems_;
};
