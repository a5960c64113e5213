#include "UINoticeBar.h"

#include "NSClassRegistry.h"
#include "NSTimer.h"
#include "Painter.h"
#include "UIAccessibility.h"
#include "UIButton.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UILabel.h"
#include "UIWindow.h"

#include <algorithm>
#include <cmath>

MIRELDA_REGISTER_SUBCLASS(UINoticeBar, UIView);

namespace {
constexpr CGFloat kCornerRadius = 6;
constexpr CGFloat kButtonGap = 8;
constexpr CGFloat kMinimumHeight = 44;
constexpr CGFloat kMessageFontSize = 15;
const Color kBackground{0.196, 0.196, 0.204, 0.96};
const Color kButtonTitle{0.541, 0.706, 0.973, 1};

// The notice's button tells the notice when it gains and loses the keyboard focus.
class NoticeButton : public UIButton {
public:
    // Gained (with the responder that had the focus before) or lost.
    std::function<void(bool, const std::shared_ptr<UIResponder>&)> focusChanged;
    bool becomeFirstResponder() override
    {
        auto w = window();
        auto before = w ? w->firstResponder() : nullptr;
        bool became = UIButton::becomeFirstResponder();
        if (became && focusChanged && before.get() != this) focusChanged(true, before);
        return became;
    }
    bool resignFirstResponder() override
    {
        bool resigned = UIButton::resignFirstResponder();
        if (resigned && focusChanged) focusChanged(false, nullptr);
        return resigned;
    }
};
}  // namespace

UINoticeBar::UINoticeBar() : label_(std::make_shared<UILabel>())
{
    label_->setFont(UIFont::systemFontOfSize(kMessageFontSize));
    label_->setTextColor(UIColor::whiteColor());
    label_->setNumberOfLines(0);
    label_->setLineBreakMode(UILineBreakModeWordWrap);
    label_->setBackgroundColor(UIColor::clearColor());
    label_->setOpaque(false);
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
}

UINoticeBar::~UINoticeBar() { stopTimeout(); }

std::shared_ptr<UINoticeBar> UINoticeBar::noticeWithMessage(const std::string& message)
{
    auto notice = std::make_shared<UINoticeBar>();
    notice->setupWithFrame(CGRectMake(0, 0, 320, kMinimumHeight));
    notice->addSubview(notice->label_);
    notice->setMessage(message);
    return notice;
}

void UINoticeBar::setMessage(const std::string& message)
{
    if (message == message_) return;
    message_ = message;
    label_->setText(message);
    placeInWindow();
    setNeedsLayout();
    if (isShown()) announce();
}

void UINoticeBar::setButton(const std::string& title, std::function<void(UINoticeBar&)> action)
{
    action_ = std::move(action);
    if (title.empty()) {
        if (button_) {
            if (button_->isFirstResponder()) dismiss();
            button_->removeFromSuperview();
            button_.reset();
        }
    } else {
        if (!button_) {
            auto button = std::make_shared<NoticeButton>();
            button->setupWithFrame(CGRectMake(0, 0, 60, kMinimumHeight - 8));
            button->setTitleColor(UIColor::colorWithColor(kButtonTitle), UIControlStateNormal);
            button->setTitleColor(UIColor::whiteColor(), UIControlStateHighlighted);
            std::weak_ptr<UINoticeBar> weakSelf = std::static_pointer_cast<UINoticeBar>(shared_from_this());
            button->focusChanged = [weakSelf](bool focused, const std::shared_ptr<UIResponder>& before) {
                auto self = weakSelf.lock();
                if (!self) return;
                if (focused) self->focusBefore_ = before;
                self->buttonFocusDidChange(focused);
            };
            button->addHandler(
                [weakSelf](UIControl&) {
                    auto self = weakSelf.lock();
                    if (!self || !self->action_) return;
                    auto run = self->action_;  // the action may replace the button
                    run(*self);
                },
                UIControlEventTouchUpInside);
            button_ = std::move(button);
            addSubview(button_);
        }
        button_->setTitle(title, UIControlStateNormal);
    }
    placeInWindow();
    setNeedsLayout();
    if (isShown()) UIAccessibility::post(UIAccessibilityNotification::ChildrenChanged, *this);
}

void UINoticeBar::setTimeout(std::optional<double> seconds)
{
    timeout_ = seconds;
    stopTimeout();
    if (isShown()) startTimeout();
}

namespace {
// Each window's notice: the topmost subview that is one.
std::shared_ptr<UINoticeBar> findNotice(const UIWindow& window)
{
    const auto& subviews = window.subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        if (auto notice = std::dynamic_pointer_cast<UINoticeBar>(*it)) return notice;
    return nullptr;
}
}  // namespace

std::shared_ptr<UINoticeBar> UINoticeBar::noticeInWindow(const UIWindow& window) { return findNotice(window); }

bool UINoticeBar::isShown() const { return window() != nullptr && superview() != nullptr; }

void UINoticeBar::showInWindow(const std::shared_ptr<UIWindow>& window)
{
    if (!window) return;
    auto self = std::static_pointer_cast<UINoticeBar>(shared_from_this());
    if (auto other = findNotice(*window); other && other != self) other->dismiss();
    if (isShown()) dismiss();
    window->addSubview(self);
    placeInWindow();
    layoutIfNeeded();
    UIAccessibility::post(UIAccessibilityNotification::ChildrenChanged, *window);
    announce();
    stopTimeout();
    startTimeout();
}

void UINoticeBar::dismiss()
{
    if (!superview()) return;
    auto self = std::static_pointer_cast<UINoticeBar>(shared_from_this());  // the window may hold the last reference
    stopTimeout();
    auto window = this->window();
    bool hadFocus = button_ && button_->isFirstResponder();
    if (hadFocus && window) {
        auto before = focusBefore_.lock();
        auto beforeView = std::dynamic_pointer_cast<UIView>(before);
        bool restored = false;
        if (beforeView && beforeView->window() == window && !beforeView->isHidden())
            restored = window->makeFirstResponder(before) && before->isFirstResponder();
        if (!restored) window->makeFirstResponder(nullptr);
    }
    focusBefore_.reset();
    removeFromSuperview();
    if (window) UIAccessibility::post(UIAccessibilityNotification::ChildrenChanged, *window);
    if (dismissHandler_) {
        auto handler = dismissHandler_;
        handler(*this);
    }
}

void UINoticeBar::placeInWindow()
{
    auto parent = superview();
    if (!parent || placing_) return;
    placing_ = true;
    CGRect area = parent->bounds();
    CGFloat width = std::max<CGFloat>(0, area.size.width - 2 * kMargin);
    CGFloat textWidth = width - 2 * kPadding;
    if (button_) textWidth -= button_->sizeThatFits(CGSizeMake(width, kMinimumHeight)).width + kButtonGap;
    CGSize text = label_->sizeThatFits(CGSizeMake(std::max<CGFloat>(textWidth, 1), 10000));
    CGFloat height = std::max(kMinimumHeight, std::ceil(text.height) + 2 * kPadding);
    setFrame(CGRectMake(area.origin.x + kMargin, CGRectGetMaxY(area) - kMargin - height, width, height));
    placing_ = false;
}

void UINoticeBar::boundsSizeDidChange(CGSize oldSize)
{
    UIView::boundsSizeDidChange(oldSize);
    setNeedsLayout();
}

void UINoticeBar::layoutSubviews()
{
    // The window's width may have changed the lines the message needs.
    placeInWindow();
    CGRect b = bounds();
    CGFloat right = b.size.width - kPadding;
    if (button_) {
        CGSize size = button_->sizeThatFits(CGSizeMake(b.size.width, kMinimumHeight));
        CGFloat w = std::ceil(size.width) + 16;
        CGFloat h = std::min<CGFloat>(b.size.height - 8, kMinimumHeight - 8);
        button_->setFrame(CGRectMake(b.size.width - kPadding / 2 - w, (b.size.height - h) / 2, w, h));
        right = CGRectGetMinX(button_->frame()) - kButtonGap;
    }
    label_->setFrame(CGRectMake(kPadding, kPadding, std::max<CGFloat>(0, right - kPadding),
                                std::max<CGFloat>(0, b.size.height - 2 * kPadding)));
}

void UINoticeBar::drawRect(Painter& painter, CGRect)
{
    painter.fillRoundedRect(bounds(), kCornerRadius, kBackground);
}

void UINoticeBar::keyDown(const UIKey& key)
{
    if (key.code == UIKey::Escape && !key.control && !key.alt && !key.meta && !key.shift) {
        dismiss();
        return;
    }
    UIView::keyDown(key);
}

UIAccessibilityDescription UINoticeBar::accessibilityDescription() const
{
    UIAccessibilityDescription description = UIView::accessibilityDescription();
    description.role = UIAccessibilityRole::Notification;
    description.name = message_;
    return description;
}

std::vector<std::shared_ptr<UIView>> UINoticeBar::accessibilityChildren() const
{
    // The message is the notice's own name; only the button is published inside it.
    if (button_) return {button_};
    return {};
}

void UINoticeBar::startTimeout()
{
    if (!timeout_ || timer_) return;
    if (button_ && button_->isFirstResponder()) return;  // it waits for the focus to leave
    std::weak_ptr<UINoticeBar> weakSelf = std::static_pointer_cast<UINoticeBar>(shared_from_this());
    timer_ = NSTimer::scheduledTimerWithTimeInterval(std::max(0.0, *timeout_), false, [weakSelf](NSTimer&) {
        if (auto self = weakSelf.lock()) {
            self->timer_.reset();
            self->dismiss();
        }
    });
}

void UINoticeBar::stopTimeout()
{
    if (timer_) timer_->invalidate();
    timer_.reset();
}

void UINoticeBar::buttonFocusDidChange(bool focused)
{
    if (focused) {
        stopTimeout();
        return;
    }
    if (isShown()) startTimeout();
}

void UINoticeBar::announce()
{
    // The label's text is the notice's name: a reader speaks the notice as its description changes.
    UIAccessibility::post(UIAccessibilityNotification::DescriptionChanged, *this);
}
