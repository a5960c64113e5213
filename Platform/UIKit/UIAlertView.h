#pragma once
// A question the application asks in its own window and waits for: a modal sheet with a title, a
// message and a row of buttons, over the whole window dimmed, nothing under it reachable.
//
// Keys: Return presses the default button, Escape the cancel button (a sheet's only button where
// it has no cancel button), Space the focused one; Tab
// and Shift+Tab go round the buttons only (the default one has the focus when the sheet shows);
// every other key stops at the sheet. The mouse: a click on a button presses it; a click beside
// the panel does nothing. A screen reader hears it: it is published with the alert role, its title
// as its name and its message as its description, and the focus moves into it.
//
// A sheet may hold a view of its own below the message (a table of shortcuts, say): the panel
// widens to it, and where the window is too short for all of it, it scrolls (the wheel, and
// Up, Down, Page Up, Page Down, Space, Home and End), the title and buttons staying in place.
// A screen reader finds it between the message and the buttons.
//
// A press calls the button's action after the sheet has gone (the focus given back to the view
// that had it), so an action may show another sheet or end the application.

#include "UIView.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class UIButton;
class UILabel;
class UIScrollView;
class UIWindow;

enum class UIAlertButtonStyle {
    Default,  // Return presses it; drawn bold (at most one)
    Cancel,   // Escape presses it (at most one)
    Plain,
};

class UIAlertView : public UIView {
public:
    UIAlertView();
    static std::shared_ptr<UIAlertView> alertWithTitle(const std::string& title, const std::string& message);

    const std::string& title() const { return title_; }
    const std::string& message() const { return message_; }

    // Buttons stand left to right in the order added; the index is the order.
    std::size_t addButton(const std::string& title, UIAlertButtonStyle style, std::function<void()> action);
    const std::vector<std::shared_ptr<UIButton>>& buttons() const { return buttons_; }
    // The view shown below the message at its frame's size (its width no more than the window
    // leaves), scrolled where it is taller than the room left; none takes it away.
    void setContentView(std::shared_ptr<UIView> view);
    std::shared_ptr<UIView> contentView() const { return contentView_; }
    std::shared_ptr<UIScrollView> contentScrollView() const { return contentScroll_; }
    // Presses the button at index as a click would (nothing for an index out of range).
    void pressButtonAtIndex(std::size_t index);

    // Covers the window and takes the keyboard focus; a sheet shown there already goes first.
    void showInWindow(const std::shared_ptr<UIWindow>& window);
    // Takes it away without pressing anything.
    void dismiss();
    bool isShown() const { return superview() != nullptr; }
    static std::shared_ptr<UIAlertView> alertInWindow(const UIWindow& window);

    static constexpr CGFloat kPanelWidth = 288;

    void layoutSubviews() override;
    void drawRect(Painter& painter, CGRect rect) override;
    void keyDown(const UIKey& key) override;
    void touchesBegan(const UITouchSet& touches, const UIEvent& event) override {}
    void scrollWheel(const UIEvent& event) override {}
    UIAccessibilityDescription accessibilityDescription() const override;
    std::vector<std::shared_ptr<UIView>> accessibilityChildren() const override;

private:
    CGRect panelFrame() const;
    // The buttons side by side at their own widths, with the gaps between them.
    CGFloat buttonRowWidth() const;
    // The content's height as shown: all of it, or what the window leaves.
    CGFloat contentHeight(CGFloat others) const;
    // The buttons' height: a row, or one above another where they do not fit side by side.
    CGFloat buttonsHeight(CGFloat textWidth) const;
    std::size_t focusedIndex() const;
    void focusButton(std::size_t index);

    std::string title_;
    std::string message_;
    std::shared_ptr<UILabel> titleLabel_;
    std::shared_ptr<UILabel> messageLabel_;
    std::vector<std::shared_ptr<UIButton>> buttons_;
    std::shared_ptr<UIView> contentView_;
    std::shared_ptr<UIScrollView> contentScroll_;
    std::vector<UIAlertButtonStyle> styles_;
    std::vector<std::function<void()>> actions_;
    std::weak_ptr<UIResponder> focusBefore_;
    bool forwardingToContent_ = false;
};
