#pragma once
// A notice along the bottom of a window: a message, an optional button (an Undo, a Retry) and an
// optional timeout after which it goes by itself. It floats above everything the window shows, in
// a dark rounded bar inset from the window's edges, as wide as the window less the insets and as
// tall as its message needs (the message wraps).
//
// It is reached by the keyboard: its button is a Tab stop like any other (the window's last, as
// the bar is its top subview), Space or Return presses it, and Escape on it closes the notice.
// While its button has the keyboard focus the timeout waits, so a notice never goes from under
// the user's keys. A screen reader hears it: it is published with the notification role and its
// message as its name, and its arrival and every new message are announced.
//
// One notice per window: showing one where another is shown takes the other away first.

#include "UIView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class NSTimer;
class UIButton;
class UILabel;
class UIWindow;

class UINoticeBar : public UIView {
public:
    UINoticeBar();
    ~UINoticeBar() override;
    static std::shared_ptr<UINoticeBar> noticeWithMessage(const std::string& message);

    const std::string& message() const { return message_; }
    void setMessage(const std::string& message);

    // The button at the bar's right end, with what a press does; an empty title takes it away.
    // The action runs with the notice, which stays up unless the action dismisses it.
    void setButton(const std::string& title, std::function<void(UINoticeBar&)> action);
    std::shared_ptr<UIButton> button() const { return button_; }

    // Seconds from showing (or from the button losing the keyboard focus) until the notice goes
    // by itself; none (the default) keeps it until dismissed. Set while shown, it starts anew.
    std::optional<double> timeout() const { return timeout_; }
    void setTimeout(std::optional<double> seconds);

    // Told once each time the notice goes, whatever takes it away: its timeout, dismiss(), Escape,
    // or another notice shown in its window.
    void setDismissHandler(std::function<void(UINoticeBar&)> handler) { dismissHandler_ = std::move(handler); }

    // Puts it at the bottom of the window, above every other view, and starts the timeout. A
    // notice shown already elsewhere moves; one shown in this window is replaced.
    void showInWindow(const std::shared_ptr<UIWindow>& window);
    // Takes it away (nothing when it is not shown). The keyboard focus, when its button had it,
    // goes back to the view that had it before, or to none.
    void dismiss();
    bool isShown() const;
    // The notice the window shows, if any.
    static std::shared_ptr<UINoticeBar> noticeInWindow(const UIWindow& window);

    // The bar's inset from the window's edges and its padding inside.
    static constexpr CGFloat kMargin = 8;
    static constexpr CGFloat kPadding = 12;

    void layoutSubviews() override;
    void drawRect(Painter& painter, CGRect rect) override;
    void keyDown(const UIKey& key) override;
    // A press on the bar, outside its button, stays on the bar (nothing under it gets it).
    void touchesBegan(const UITouchSet& touches, const UIEvent& event) override {}
    UIAccessibilityDescription accessibilityDescription() const override;
    std::vector<std::shared_ptr<UIView>> accessibilityChildren() const override;

protected:
    void boundsSizeDidChange(CGSize oldSize) override;

private:
    // The frame for the window's current size: along its bottom, as tall as the message needs.
    void placeInWindow();
    void startTimeout();
    void stopTimeout();
    void buttonFocusDidChange(bool focused);
    void announce();

    std::string message_;
    std::shared_ptr<UILabel> label_;
    std::shared_ptr<UIButton> button_;
    std::function<void(UINoticeBar&)> action_;
    std::function<void(UINoticeBar&)> dismissHandler_;
    std::optional<double> timeout_;
    std::shared_ptr<NSTimer> timer_;
    std::weak_ptr<UIResponder> focusBefore_;
    bool placing_ = false;
};
