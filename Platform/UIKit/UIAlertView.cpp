#include "UIAlertView.h"

#include "NSClassRegistry.h"
#include "Painter.h"
#include "UIAccessibility.h"
#include "UIButton.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UILabel.h"
#include "UIScrollView.h"
#include "UIWindow.h"

#include <algorithm>
#include <cmath>

MIRELDA_REGISTER_SUBCLASS(UIAlertView, UIView);

namespace {
constexpr CGFloat kPadding = 16;
constexpr CGFloat kGap = 8;
constexpr CGFloat kButtonHeight = 36;
constexpr CGFloat kCornerRadius = 10;
constexpr CGFloat kWindowMargin = 16;
// The least of a content view shown in a short window; the rest scrolls.
constexpr CGFloat kMinimumContentHeight = 60;
const Color kDimming{0, 0, 0, 0.4};
const Color kPanel{0.97, 0.97, 0.98, 1};
const Color kPanelBorder{0.55, 0.58, 0.65, 1};

// Return belongs to the sheet (its default button), whichever button has the focus.
class AlertButton : public UIButton {
public:
    void keyDown(const UIKey& key) override
    {
        if (key.code == UIKey::Return && !key.control && !key.alt && !key.meta) {
            if (auto sheet = superview()) sheet->keyDown(key);
            return;
        }
        UIButton::keyDown(key);
    }
};

bool plain(const UIKey& key) { return !key.control && !key.alt && !key.meta; }
}  // namespace

UIAlertView::UIAlertView() : titleLabel_(std::make_shared<UILabel>()), messageLabel_(std::make_shared<UILabel>())
{
    for (const auto& label : {titleLabel_, messageLabel_}) {
        label->setNumberOfLines(0);
        label->setLineBreakMode(UILineBreakModeWordWrap);
        label->setTextAlignment(UITextAlignmentCenter);
        label->setBackgroundColor(UIColor::clearColor());
        label->setOpaque(false);
    }
    titleLabel_->setFont(UIFont::boldSystemFontOfSize(17));
    messageLabel_->setFont(UIFont::systemFontOfSize(14));
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
}

std::shared_ptr<UIAlertView> UIAlertView::alertWithTitle(const std::string& title, const std::string& message)
{
    auto alert = std::make_shared<UIAlertView>();
    alert->setupWithFrame(CGRectMake(0, 0, 320, 480));
    alert->title_ = title;
    alert->message_ = message;
    alert->titleLabel_->setText(title);
    alert->messageLabel_->setText(message);
    alert->addSubview(alert->titleLabel_);
    alert->addSubview(alert->messageLabel_);
    return alert;
}

std::size_t UIAlertView::addButton(const std::string& title, UIAlertButtonStyle style, std::function<void()> action)
{
    auto button = std::make_shared<AlertButton>();
    button->setupWithFrame(CGRectMake(0, 0, 80, kButtonHeight));
    button->setButtonType(UIButtonTypeRoundedRect);
    button->setTitle(title, UIControlStateNormal);
    button->titleLabel()->setFont(style == UIAlertButtonStyle::Default ? UIFont::boldSystemFontOfSize(15)
                                                                       : UIFont::systemFontOfSize(15));
    std::size_t index = buttons_.size();
    std::weak_ptr<UIAlertView> weakSelf = std::static_pointer_cast<UIAlertView>(shared_from_this());
    button->addHandler(
        [weakSelf, index](UIControl&) {
            if (auto self = weakSelf.lock()) self->pressButtonAtIndex(index);
        },
        UIControlEventTouchUpInside);
    buttons_.push_back(button);
    styles_.push_back(style);
    actions_.push_back(std::move(action));
    addSubview(button);
    setNeedsLayout();
    return index;
}

void UIAlertView::setContentView(std::shared_ptr<UIView> view)
{
    if (contentView_) contentView_->removeFromSuperview();
    contentView_ = std::move(view);
    if (!contentView_) {
        if (contentScroll_) contentScroll_->removeFromSuperview();
        contentScroll_.reset();
        setNeedsLayout();
        return;
    }
    if (!contentScroll_) {
        contentScroll_ = UIScrollView::initWithFrame(CGRectZero);
        contentScroll_->setBackgroundColor(UIColor::clearColor());
        contentScroll_->setOpaque(false);
        addSubview(contentScroll_);
    }
    contentScroll_->addSubview(contentView_);
    setNeedsLayout();
}

CGFloat UIAlertView::contentHeight(CGFloat others) const
{
    if (!contentView_) return 0;
    CGFloat room = CGRectGetHeight(bounds()) - 2 * kWindowMargin - others;
    return std::min(CGRectGetHeight(contentView_->frame()), std::max(kMinimumContentHeight, room));
}

void UIAlertView::pressButtonAtIndex(std::size_t index)
{
    if (index >= buttons_.size() || !isShown()) return;
    auto self = shared_from_this();  // the window held it
    auto action = actions_[index];
    dismiss();
    if (action) action();
}

std::shared_ptr<UIAlertView> UIAlertView::alertInWindow(const UIWindow& window)
{
    const auto& subviews = window.subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        if (auto alert = std::dynamic_pointer_cast<UIAlertView>(*it)) return alert;
    return nullptr;
}

void UIAlertView::showInWindow(const std::shared_ptr<UIWindow>& window)
{
    if (!window) return;
    if (auto other = alertInWindow(*window); other && other.get() != this) other->dismiss();
    if (isShown()) dismiss();
    focusBefore_ = window->firstResponder();
    setFrame(window->bounds());
    window->addSubview(std::static_pointer_cast<UIView>(shared_from_this()));
    layoutIfNeeded();
    UIAccessibility::post(UIAccessibilityNotification::ChildrenChanged, *window);
    std::size_t first = 0;
    for (std::size_t i = 0; i < styles_.size(); ++i)
        if (styles_[i] == UIAlertButtonStyle::Default) first = i;
    focusButton(first);
}

void UIAlertView::dismiss()
{
    if (!isShown()) return;
    auto self = shared_from_this();
    auto w = window();
    removeFromSuperview();
    if (!w) return;
    UIAccessibility::post(UIAccessibilityNotification::ChildrenChanged, *w);
    auto before = focusBefore_.lock();
    auto beforeView = std::dynamic_pointer_cast<UIView>(before);
    focusBefore_.reset();
    if (!beforeView || beforeView->window() != w || !w->makeFirstResponder(before)) w->makeFirstResponder(nullptr);
}

std::size_t UIAlertView::focusedIndex() const
{
    for (std::size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i]->isFirstResponder()) return i;
    return buttons_.size();
}

void UIAlertView::focusButton(std::size_t index)
{
    if (index >= buttons_.size()) return;
    auto w = window();
    if (w) w->makeFirstResponder(buttons_[index]);
}

void UIAlertView::keyDown(const UIKey& key)
{
    if (plain(key)) {
        auto find = [&](UIAlertButtonStyle style) {
            for (std::size_t i = 0; i < styles_.size(); ++i)
                if (styles_[i] == style) return i;
            return buttons_.size();
        };
        switch (key.code) {
        case UIKey::Return: pressButtonAtIndex(find(UIAlertButtonStyle::Default)); return;
        case UIKey::Escape:
            // A sheet with one button and no cancel button (a notice's Close) closes with it.
            pressButtonAtIndex(buttons_.size() == 1 ? 0 : find(UIAlertButtonStyle::Cancel));
            return;
        case UIKey::Tab: {
            if (buttons_.empty()) return;
            std::size_t n = buttons_.size(), at = focusedIndex();
            std::size_t next = at == n ? 0 : (key.shift ? (at + n - 1) % n : (at + 1) % n);
            focusButton(next);
            return;
        }
        case UIKey::Up:
        case UIKey::Down:
        case UIKey::PageUp:
        case UIKey::PageDown:
        case UIKey::Space:
        case UIKey::Home:
        case UIKey::End:
            // The content scrolls; a key it does not use comes back up here and stops.
            if (contentScroll_ && !forwardingToContent_) {
                forwardingToContent_ = true;
                contentScroll_->keyDown(key);
                forwardingToContent_ = false;
            }
            return;
        default: break;
        }
    }
    // Nothing else gets past a question the application waits for.
}

CGFloat UIAlertView::buttonRowWidth() const
{
    CGFloat width = 0;
    for (const auto& button : buttons_) width += button->sizeThatFits(CGSizeZero).width;
    return width + kGap * static_cast<CGFloat>(buttons_.empty() ? 0 : buttons_.size() - 1);
}

CGFloat UIAlertView::buttonsHeight(CGFloat textWidth) const
{
    if (buttons_.empty()) return 0;
    bool stacked = buttonRowWidth() > textWidth;
    return stacked ? static_cast<CGFloat>(buttons_.size()) * (kButtonHeight + kGap) - kGap : kButtonHeight;
}

CGRect UIAlertView::panelFrame() const
{
    // As wide as its buttons need side by side (their titles in the user's language), within the
    // window; where even that is too narrow, they stand one above another.
    CGRect b = bounds();
    CGFloat widest = std::max<CGFloat>(120, b.size.width - 2 * kWindowMargin);
    CGFloat wanted = std::max(kPanelWidth, buttonRowWidth() + 2 * kPadding);
    if (contentView_) wanted = std::max(wanted, CGRectGetWidth(contentView_->frame()) + 2 * kPadding);
    CGFloat width = std::min(widest, wanted);
    CGFloat textWidth = width - 2 * kPadding;
    CGFloat buttonsTall = buttonsHeight(textWidth);
    CGFloat titleHeight = std::ceil(titleLabel_->sizeThatFits(CGSizeMake(textWidth, 10000)).height);
    CGFloat messageHeight =
        message_.empty() ? 0 : std::ceil(messageLabel_->sizeThatFits(CGSizeMake(textWidth, 10000)).height);
    CGFloat height = kPadding + titleHeight + (messageHeight > 0 ? kGap + messageHeight : 0) + kPadding +
                     (buttons_.empty() ? 0 : buttonsTall + kPadding);
    if (contentView_) height += kGap + contentHeight(height + kGap);
    return CGRectMake(std::round((b.size.width - width) / 2), std::round(std::max<CGFloat>(0, (b.size.height - height) / 2)),
                      width, height);
}

void UIAlertView::layoutSubviews()
{
    CGRect panel = panelFrame();
    CGFloat textWidth = panel.size.width - 2 * kPadding;
    CGFloat y = panel.origin.y + kPadding;
    CGFloat titleHeight = std::ceil(titleLabel_->sizeThatFits(CGSizeMake(textWidth, 10000)).height);
    titleLabel_->setFrame(CGRectMake(panel.origin.x + kPadding, y, textWidth, titleHeight));
    y += titleHeight;
    if (!message_.empty()) {
        CGFloat messageHeight = std::ceil(messageLabel_->sizeThatFits(CGSizeMake(textWidth, 10000)).height);
        y += kGap;
        messageLabel_->setFrame(CGRectMake(panel.origin.x + kPadding, y, textWidth, messageHeight));
        y += messageHeight;
    }
    if (contentScroll_) {
        y += kGap;
        CGFloat others = panel.size.height - (y - panel.origin.y) - kPadding -
                         (buttons_.empty() ? 0 : buttonsHeight(textWidth) + kPadding);
        CGFloat height = std::max<CGFloat>(0, others);
        CGSize size = contentView_->frame().size;
        contentScroll_->setFrame(CGRectMake(panel.origin.x + kPadding, y, textWidth, height));
        contentView_->setFrame(CGRectMake(0, 0, std::min(size.width, textWidth), size.height));
        contentScroll_->setContentSize(CGSizeMake(std::min(size.width, textWidth), size.height));
        y += height;
    }
    y += kPadding;
    if (buttons_.empty()) return;
    CGFloat n = static_cast<CGFloat>(buttons_.size());
    CGFloat row = buttonRowWidth();
    if (row > textWidth) {
        for (const auto& button : buttons_) {
            button->setFrame(CGRectMake(panel.origin.x + kPadding, y, textWidth, kButtonHeight));
            y += kButtonHeight + kGap;
        }
        return;
    }
    // Equal widths where every title fits one; else each its own and an equal part of the rest.
    CGFloat equal = std::floor((textWidth - kGap * (n - 1)) / n);
    CGFloat widest = 0;
    for (const auto& button : buttons_) widest = std::max(widest, button->sizeThatFits(CGSizeZero).width);
    CGFloat part = std::floor((textWidth - row) / n);
    CGFloat x = panel.origin.x + kPadding;
    for (const auto& button : buttons_) {
        CGFloat width = widest <= equal ? equal : button->sizeThatFits(CGSizeZero).width + part;
        button->setFrame(CGRectMake(x, y, width, kButtonHeight));
        x += width + kGap;
    }
}

void UIAlertView::drawRect(Painter& painter, CGRect)
{
    painter.fillRect(bounds(), kDimming);
    CGRect panel = panelFrame();
    painter.fillRoundedRect(panel, kCornerRadius, kPanel);
    painter.strokeRoundedRect(CGRectInset(panel, 0.5, 0.5), kCornerRadius, kPanelBorder);
}

UIAccessibilityDescription UIAlertView::accessibilityDescription() const
{
    UIAccessibilityDescription description = UIView::accessibilityDescription();
    description.role = UIAccessibilityRole::Alert;
    description.name = title_;
    description.description = message_;
    return description;
}

std::vector<std::shared_ptr<UIView>> UIAlertView::accessibilityChildren() const
{
    // The title and message are the sheet's own name and description.
    std::vector<std::shared_ptr<UIView>> children;
    if (contentScroll_) children.push_back(contentScroll_);
    children.insert(children.end(), buttons_.begin(), buttons_.end());
    return children;
}
