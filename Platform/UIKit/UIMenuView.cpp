#include "UIMenuView.h"

#include "NSClassRegistry.h"
#include "Painter.h"
#include "UIAccessibility.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UILabel.h"
#include "UIMenuItem.h"
#include "UITouch.h"
#include "UIWindow.h"

#include <algorithm>
#include <cmath>

MIRELDA_REGISTER_SUBCLASS(UIMenuView, UIView);

namespace {
constexpr CGFloat kCornerRadius = 5;
constexpr CGFloat kWindowMargin = 4;
constexpr CGFloat kTitleInset = 16;
constexpr CGFloat kFontSize = 15;
const Color kPanel = Color::white(0.99);
const Color kBorder = Color::white(0.62);
const Color kShadow{0, 0, 0, 0.18};
const Color kHighlight{0.020, 0.439, 0.882, 1};

// Over the whole window, behind the panel: a press beside the panel closes the menu and goes no
// further, and the wheel does nothing under an open menu.
class UIMenuOverlay : public UIView {
public:
    std::weak_ptr<UIMenuView> menu;
    void touchesBegan(const UITouchSet&, const UIEvent&) override
    {
        if (auto shown = menu.lock()) shown->dismiss();
    }
    void touchesMoved(const UITouchSet&, const UIEvent&) override {}
    void touchesEnded(const UITouchSet&, const UIEvent&) override {}
    void touchesCancelled(const UITouchSet&, const UIEvent&) override {}
    void scrollWheel(const UIEvent&) override {}
};

bool plain(const UIKey& key) { return !key.control && !key.alt && !key.meta && !key.shift; }
}  // namespace

// One item to assistive tools: a menu item that is not a subview (its label is drawn inside the panel).
class UIMenuItemElement : public UIView {
public:
    std::weak_ptr<UIMenuView> menu;
    std::size_t index = 0;

    std::shared_ptr<UIView> accessibilityContainer() const override { return menu.lock(); }
    UIAccessibilityDescription accessibilityDescription() const override
    {
        UIAccessibilityDescription description;
        auto owner = menu.lock();
        if (!owner || index >= owner->items_.size()) return description;
        const auto& item = *owner->items_[index];
        description.role = UIAccessibilityRole::MenuItem;
        description.name = item.title();
        description.states = UIAccessibilityStateSelectable | UIAccessibilityStateFocusable;
        if (item.isEnabled()) description.states |= UIAccessibilityStateEnabled;
        if (owner->highlighted_ == index)
            description.states |= UIAccessibilityStateSelected | UIAccessibilityStateFocused;
        if (item.isEnabled()) description.actions = {"click"};
        return description;
    }
    bool accessibilityPerformAction(const std::string& action) override
    {
        auto owner = menu.lock();
        if (action != "click" || !owner || index >= owner->items_.size() || !owner->items_[index]->isEnabled())
            return false;
        owner->chooseItemAtIndex(index);
        return true;
    }
};

UIMenuView::~UIMenuView() = default;

std::shared_ptr<UIMenuView> UIMenuView::initWithItems(std::vector<std::shared_ptr<UIMenuItem>> items)
{
    auto menu = std::make_shared<UIMenuView>();
    auto font = UIFont::systemFontOfSize(kFontSize);
    CGFloat widest = 0;
    for (const auto& item : items) {
        if (!item) continue;
        auto label = std::make_shared<UILabel>();
        label->setFont(font);
        label->setText(item->title());
        label->setBackgroundColor(UIColor::clearColor());
        label->setOpaque(false);
        widest = std::max(widest, label->sizeThatFits(CGSizeMake(1000, kItemHeight)).width);
        menu->items_.push_back(item);
        menu->labels_.push_back(std::move(label));
    }
    CGFloat width = std::max(kMinimumWidth, std::ceil(widest) + 2 * kTitleInset + 4);
    CGFloat height = 2 * kPadding + kItemHeight * static_cast<CGFloat>(menu->items_.size());
    menu->setupWithFrame(CGRectMake(0, 0, width, height));
    menu->setBackgroundColor(UIColor::clearColor());
    menu->setOpaque(false);
    for (std::size_t i = 0; i < menu->labels_.size(); ++i) {
        CGRect row = menu->rectForItemAtIndex(i);
        menu->labels_[i]->setFrame(CGRectMake(row.origin.x + kTitleInset, row.origin.y,
                                              row.size.width - 2 * kTitleInset, row.size.height));
        menu->addSubview(menu->labels_[i]);
    }
    menu->updateLabels();
    return menu;
}

CGRect UIMenuView::rectForItemAtIndex(std::size_t index) const
{
    return CGRectMake(1, kPadding + kItemHeight * static_cast<CGFloat>(index), bounds().size.width - 2, kItemHeight);
}

std::optional<std::size_t> UIMenuView::itemAtPoint(CGPoint point) const
{
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (CGRectContainsPoint(rectForItemAtIndex(i), point)) return i;
    return std::nullopt;
}

// ---- showing ------------------------------------------------------------------------------------

std::shared_ptr<UIMenuView> UIMenuView::menuInWindow(const UIWindow& window)
{
    for (const auto& subview : window.subviews())
        if (auto overlay = std::dynamic_pointer_cast<UIMenuOverlay>(subview))
            if (auto menu = overlay->menu.lock()) return menu;
    return nullptr;
}

bool UIMenuView::isShown() const
{
    auto overlay = overlay_.lock();
    return overlay && overlay->superview();
}

void UIMenuView::showInWindow(const std::shared_ptr<UIWindow>& window, CGRect target, bool highlightFirst)
{
    if (!window) return;
    if (auto other = menuInWindow(*window); other && other.get() != this) other->dismiss();
    auto self = std::static_pointer_cast<UIMenuView>(shared_from_this());
    auto overlay = overlay_.lock();
    if (!overlay) {
        auto made = std::make_shared<UIMenuOverlay>();
        made->menu = self;
        made->setBackgroundColor(UIColor::clearColor());
        made->setOpaque(false);
        made->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        overlay = made;
        overlay_ = overlay;
    }
    overlay->setFrame(window->bounds());
    if (superview() != overlay) overlay->addSubview(self);
    window->addSubview(overlay);  // the window's top subview: above everything, a notice included

    // Below the target, flipped where the window has no room, and inside the window either way;
    // from its left edge, or right to left from its right edge.
    CGRect area = CGRectInset(window->bounds(), kWindowMargin, kWindowMargin);
    CGSize size = bounds().size;
    CGFloat x = CGRectGetMinX(target) + size.width <= CGRectGetMaxX(area) ? CGRectGetMinX(target)
                                                                          : CGRectGetMaxX(target) - size.width;
    if (overlay->isLaidOutRightToLeft())
        x = CGRectGetMaxX(target) - size.width >= CGRectGetMinX(area) ? CGRectGetMaxX(target) - size.width
                                                                       : CGRectGetMinX(target);
    CGFloat y = CGRectGetMaxY(target) + size.height <= CGRectGetMaxY(area) ? CGRectGetMaxY(target)
                                                                           : CGRectGetMinY(target) - size.height;
    x = std::clamp(x, CGRectGetMinX(area), std::max(CGRectGetMinX(area), CGRectGetMaxX(area) - size.width));
    y = std::clamp(y, CGRectGetMinY(area), std::max(CGRectGetMinY(area), CGRectGetMaxY(area) - size.height));
    setFrame(overlay->frameForSubviewAtRect(CGRectMake(std::round(x), std::round(y), size.width, size.height)));

    auto before = window->firstResponder();
    if (before.get() != this) focusBefore_ = before;
    window->makeFirstResponder(self);
    setHighlightedIndex(std::nullopt);
    if (highlightFirst) stepHighlight(1);
    UIAccessibility::post(UIAccessibilityNotification::ChildrenChanged, *window);
}

void UIMenuView::dismiss()
{
    if (!isShown()) return;
    auto self = shared_from_this();
    auto w = window();
    bool focused = w && w->firstResponder().get() == this;
    auto overlay = overlay_.lock();
    overlay->removeFromSuperview();
    if (w) {
        if (focused) {
            auto before = focusBefore_.lock();
            if (!before || !w->makeFirstResponder(before)) w->makeFirstResponder(nullptr);
        }
        UIAccessibility::post(UIAccessibilityNotification::ChildrenChanged, *w);
    }
    focusBefore_.reset();
}

void UIMenuView::chooseItemAtIndex(std::size_t index)
{
    if (index >= items_.size() || !items_[index]->isEnabled()) return;
    auto item = items_[index];
    auto self = shared_from_this();
    dismiss();
    item->perform();
}

// ---- highlight ----------------------------------------------------------------------------------

void UIMenuView::setHighlightedIndex(std::optional<std::size_t> index)
{
    if (index && (*index >= items_.size() || !items_[*index]->isEnabled())) index.reset();
    if (index == highlighted_) return;
    highlighted_ = index;
    updateLabels();
    setNeedsDisplay();
    UIAccessibility::post(UIAccessibilityNotification::DescriptionChanged, *this);
}

void UIMenuView::stepHighlight(int delta)
{
    const std::size_t count = items_.size();
    if (count == 0) return;
    std::size_t start = highlighted_ ? *highlighted_ : (delta > 0 ? count - 1 : 0);
    for (std::size_t step = 1; step <= count; ++step) {
        std::size_t at = delta > 0 ? (start + step) % count : (start + count - step) % count;
        if (items_[at]->isEnabled()) {
            setHighlightedIndex(at);
            return;
        }
    }
}

void UIMenuView::updateLabels()
{
    for (std::size_t i = 0; i < labels_.size(); ++i) {
        auto colour = !items_[i]->isEnabled()   ? UIColor::grayColor()
                      : highlighted_ == i ? UIColor::whiteColor()
                                          : UIColor::blackColor();
        labels_[i]->setTextColor(colour);
    }
}

// ---- input --------------------------------------------------------------------------------------

void UIMenuView::keyDown(const UIKey& key)
{
    switch (key.code) {
    case UIKey::Up:
        if (plain(key)) stepHighlight(-1);
        return;
    case UIKey::Down:
        if (plain(key)) stepHighlight(1);
        return;
    case UIKey::Home:
        setHighlightedIndex(std::nullopt);
        stepHighlight(1);
        return;
    case UIKey::End:
        setHighlightedIndex(std::nullopt);
        stepHighlight(-1);
        return;
    case UIKey::Return:
    case UIKey::Space:
        if (highlighted_) chooseItemAtIndex(*highlighted_);
        return;
    case UIKey::Escape:
    case UIKey::Tab:
    case UIKey::Menu:
        dismiss();
        return;
    case UIKey::F10:
        if (key.shift) dismiss();
        return;
    default:
        // A menu is modal while it shows: nothing behind it hears the other keys, shortcuts but
        // the application's own (Ctrl+Q) included.
        if (key.control && !key.alt && key.code == UIKey::Character && key.characters == "q") UIView::keyDown(key);
        return;
    }
}

std::optional<std::size_t> UIMenuView::itemUnderTouch(const UITouchSet& touches) const
{
    if (touches.empty()) return std::nullopt;
    return itemAtPoint((*touches.begin())->locationInView(this));
}

void UIMenuView::touchesBegan(const UITouchSet& touches, const UIEvent&)
{
    setHighlightedIndex(itemUnderTouch(touches));
}

void UIMenuView::touchesMoved(const UITouchSet& touches, const UIEvent&)
{
    setHighlightedIndex(itemUnderTouch(touches));
}

void UIMenuView::touchesEnded(const UITouchSet& touches, const UIEvent&)
{
    if (auto index = itemUnderTouch(touches)) chooseItemAtIndex(*index);
}

void UIMenuView::touchesCancelled(const UITouchSet&, const UIEvent&) { setHighlightedIndex(std::nullopt); }

// ---- drawing and accessibility ------------------------------------------------------------------

void UIMenuView::drawRect(Painter& painter, CGRect)
{
    CGRect panel = bounds();
    painter.fillRoundedRect(CGRectOffset(panel, 0, 1), kCornerRadius, kShadow);
    painter.fillRoundedRect(CGRectInset(panel, 0, 0.5), kCornerRadius, kPanel);
    painter.strokeRoundedRect(CGRectInset(panel, 0.5, 0.5), kCornerRadius, kBorder);
    if (highlighted_) painter.fillRect(rectForItemAtIndex(*highlighted_), kHighlight);
}

UIAccessibilityDescription UIMenuView::accessibilityDescription() const
{
    UIAccessibilityDescription description = UIView::accessibilityDescription();
    description.role = UIAccessibilityRole::Menu;
    // The focus is on the highlighted item.
    description.states &= ~unsigned(UIAccessibilityStateFocused);
    return description;
}

std::vector<std::shared_ptr<UIView>> UIMenuView::accessibilityChildren() const
{
    auto self = std::static_pointer_cast<UIMenuView>(std::const_pointer_cast<NSObject>(weak_from_this().lock()));
    while (accessibilityItems_.size() < items_.size()) {
        auto element = std::make_shared<UIMenuItemElement>();
        element->menu = self;
        element->index = accessibilityItems_.size();
        accessibilityItems_.push_back(element);
    }
    accessibilityItems_.resize(items_.size());
    for (std::size_t i = 0; i < accessibilityItems_.size(); ++i) accessibilityItems_[i]->setFrame(rectForItemAtIndex(i));
    return accessibilityItems_;
}
