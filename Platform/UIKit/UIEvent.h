#pragma once
// An input event as the responders see it: its type, time and the touches it concerns.

#include <memory>
#include <set>

class UITouch;
class UIView;

enum UIEventType { UIEventTypeTouches, UIEventTypeMotion, UIEventTypeScroll, UIEventTypeKey };

class UIEvent {
public:
    UIEvent(UIEventType type, double timestamp, std::set<std::shared_ptr<UITouch>> touches = {})
        : type_(type), timestamp_(timestamp), touches_(std::move(touches)) {}

    UIEventType type() const { return type_; }
    double timestamp() const { return timestamp_; }
    const std::set<std::shared_ptr<UITouch>>& allTouches() const { return touches_; }
    std::set<std::shared_ptr<UITouch>> touchesForView(const UIView* view) const;

private:
    UIEventType type_;
    double timestamp_;
    std::set<std::shared_ptr<UITouch>> touches_;
};
