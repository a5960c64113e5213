#pragma once
// One command of a popup menu (UIMenuView): its title, what choosing it does, and whether it can
// be chosen now.

#include "NSObject.h"

#include <functional>
#include <memory>
#include <string>

class UIMenuItem : public NSObject {
public:
    UIMenuItem() = default;
    static std::shared_ptr<UIMenuItem> initWithTitle(std::string title, std::function<void()> action);

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    // Runs the action (nothing when disabled).
    void perform() const;

private:
    std::string title_;
    std::function<void()> action_;
    bool enabled_ = true;
};
