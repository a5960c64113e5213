#pragma once
// The 44-point bar above a navigation controller's screens: the top item's title (or title view)
// centred, its left and right items, and the back button (pointed to the left) in the left slot
// when the top item leaves it empty. A top item with a prompt makes it 74 points: the prompt's
// line of text above the items.

#include "UIView.h"

#include <functional>
#include <memory>
#include <vector>

class UIBarButtonItem;
class UINavigationItem;

class UINavigationBar : public UIView {
public:
    UINavigationBar();
    ~UINavigationBar() override;

    const std::vector<std::shared_ptr<UINavigationItem>>& items() const { return items_; }
    std::shared_ptr<UINavigationItem> topItem() const;
    std::shared_ptr<UINavigationItem> backItem() const;
    // The navigation controller drives these; the bar slides its contents when animated
    // (push: old contents leave to the left, new ones come from the right; pop: the reverse).
    void setItems(const std::vector<std::shared_ptr<UINavigationItem>>& items, bool animated, bool push = true);

    // Called on a tap of the back button.
    void setBackAction(std::function<void()> action) { backAction_ = std::move(action); }

    // The views the bar shows now, for tests and the harness: none when the slot is empty.
    std::shared_ptr<UIView> backButtonView() const;
    std::shared_ptr<UIView> leftButtonView() const;
    std::shared_ptr<UIView> rightButtonView() const;
    std::shared_ptr<UIView> titleView() const;
    // The button that shows item (none when the item is not shown).
    std::shared_ptr<UIView> viewForItem(const UIBarButtonItem& item) const;
    // The back button's title now ("Back" when the previous item has no title), empty when none shows.
    std::string backButtonTitle() const;

    // Items changed (their title, their buttons, enabled state): rebuild the contents. A button
    // pressed now survives when its item is replaced by one shown the same at the same side.
    void itemsDidChange();

    // 44 points, 74 with the top item's prompt; the navigation controller sizes the bar by it.
    static CGFloat heightForItem(const UINavigationItem* item);
    CGSize sizeThatFits(CGSize size) const override;
    // The prompt's label; none when the top item has no prompt.
    std::shared_ptr<UIView> promptView() const;

    void layoutSubviews() override;
    void drawRect(Painter& painter, CGRect rect) override;
    UIAccessibilityDescription accessibilityDescription() const override;

private:
    struct Contents;
    // previous: the contents being replaced for the same top item, whose buttons are kept where
    // the new items would show the same buttons.
    std::shared_ptr<Contents> buildContents(const Contents* previous = nullptr);
    void layoutContents(Contents& contents);
    void removeContents(Contents& contents);

    std::vector<std::shared_ptr<UINavigationItem>> items_;
    std::shared_ptr<Contents> current_;
    std::vector<std::shared_ptr<Contents>> leaving_;
    std::function<void()> backAction_;
    CGFloat laidOutWidth_ = -1;
};
