#include "UIControl.h"

#include "NSClassRegistry.h"
#include "UIEvent.h"
#include "UINibProperties.h"
#include "UITouch.h"

#include <algorithm>

MIRELDA_REGISTER_SUBCLASS(UIControl, UIView);
MIRELDA_REGISTER_PROPERTIES(UIControl, rows)
{
    rows.property("enabled", UINibDecode::boolean, &UIControl::setEnabled)
        .property("selected", UINibDecode::boolean, &UIControl::setSelected);
}

std::shared_ptr<UIControl> UIControl::initWithFrame(CGRect frame)
{
    auto control = std::make_shared<UIControl>();
    control->setupWithFrame(frame);
    return control;
}

void UIControl::addTarget(std::weak_ptr<NSObject> target, Action action, unsigned events)
{
    // Registrations that could not fire are ignored silently. Adding the same target and action
    // twice makes two registrations, and both run.
    if (!action || events == 0 || target.expired()) return;
    registrations_.push_back(Registration{UITargetAction(target, std::move(action)), events});
}

void UIControl::addHandler(std::function<void(UIControl&)> handler, unsigned events)
{
    if (!handler || events == 0) return;
    registrations_.push_back(Registration{UITargetAction::handler(std::move(handler)), events});
}

void UIControl::removeTarget(const NSObject* target, unsigned events)
{
    // Only the given bits are cleared: a registration for 0x41 (touch down and touch up inside)
    // that loses 0x40 still answers to 0x01. Entries without a target stay, even when target is
    // null.
    for (auto& r : registrations_)
        if (r.targetAction.hasTarget() && (!target || r.targetAction.target().get() == target)) r.events &= ~events;
    std::erase_if(registrations_, [](const Registration& r) { return r.events == 0; });
}

std::size_t UIControl::targetCount() const
{
    return static_cast<std::size_t>(std::count_if(registrations_.begin(), registrations_.end(),
                                                  [](const Registration& r) { return r.targetAction.hasLiveTarget(); }));
}

void UIControl::sendActionsForControlEvents(unsigned events)
{
    auto keep = weak_from_this().lock();
    // An action may add or remove registrations, or drop the control's last owner: work on a copy.
    auto registrations = registrations_;
    // A registration that matches several of the events is called once. Because of the copy, one
    // removed during the loop still runs this time, and one added waits for the next call.
    for (const auto& r : registrations)
        if (r.events & events) r.targetAction.send(*this);
}

void UIControl::setEnabled(bool enabled)
{
    // This comes before the equality test, so the focus is given up even if the control was
    // already disabled.
    if (!enabled && isFirstResponder()) resignFirstResponder();
    if (enabled == enabled_) return;
    enabled_ = enabled;
    // A touch in progress is broken off here. enabled_ is already false, so an override of
    // setHighlighted sees the disabled state, and the cancel hook gets a null event, which its
    // overrides must accept.
    if (!enabled && tracking_) {
        tracking_ = false;
        setHighlighted(false);
        cancelTrackingWithEvent(nullptr);
    }
    setNeedsDisplay();
    UIAccessibility::post(UIAccessibilityNotification::DescriptionChanged, *this);
}

void UIControl::setSelected(bool selected)
{
    if (selected == selected_) return;
    selected_ = selected;
    setNeedsDisplay();
    UIAccessibility::post(UIAccessibilityNotification::DescriptionChanged, *this);
}

UIAccessibilityDescription UIControl::accessibilityDescription() const
{
    UIAccessibilityDescription description = UIView::accessibilityDescription();
    if (description.role == UIAccessibilityRole::None) description.role = UIAccessibilityRole::Button;
    description.states = 0;
    if (enabled_) description.states |= UIAccessibilityStateEnabled;
    // Focusable where Tab stops (a bar button is focused by the keys alone).
    if (canBecomeFocusedByKeyboard()) description.states |= UIAccessibilityStateFocusable;
    if (isFirstResponder()) description.states |= UIAccessibilityStateFocused;
    if (selected_) description.states |= UIAccessibilityStateSelected;
    if (isHighlighted()) description.states |= UIAccessibilityStatePressed;
    description.states |= accessibilityStates();
    // A toggle (given that role) is checkable, checked as its states say, and toggled by a tap.
    if (description.role == UIAccessibilityRole::ToggleButton) {
        description.states |= UIAccessibilityStateCheckable;
        description.actions = {"toggle"};
    } else {
        description.actions = {"press"};
    }
    return description;
}

bool UIControl::accessibilityPerformAction(const std::string& action)
{
    // The qualified call takes this class's action list even when a subclass overrides the
    // description.
    auto actions = UIControl::accessibilityDescription().actions;
    if (std::find(actions.begin(), actions.end(), action) == actions.end() || !enabled_) return false;
    sendActionsForControlEvents(UIControlEventTouchUpInside);
    return true;
}

unsigned UIControl::state() const
{
    // The flags combine: highlighted (1) and selected (4) give 5, the key that UIButton::lookup
    // tries first.
    unsigned s = UIControlStateNormal;
    if (isHighlighted()) s |= UIControlStateHighlighted;
    if (!enabled_) s |= UIControlStateDisabled;
    if (selected_) s |= UIControlStateSelected;
    return s;
}

bool UIControl::becomeFirstResponder()
{
    if (!UIView::becomeFirstResponder()) return false;
    setNeedsDisplay();
    return true;
}

bool UIControl::resignFirstResponder()
{
    bool resigned = UIView::resignFirstResponder();
    setNeedsDisplay();
    return resigned;
}

Color UIControl::focusRingColor() { return {0.16, 0.42, 0.86, 1}; }

void UIControl::drawFocusRing(Painter& painter, CGFloat cornerRadius) const
{
    if (!isFirstResponder()) return;
    // The 2 point stroke runs 1 point inside the edge, so it stays within the bounds. The radius
    // shrinks by the same 1 point to follow the outline: 9 becomes 8.
    painter.strokeRoundedRect(CGRectInset(bounds(), 1, 1), std::max<CGFloat>(0, cornerRadius - 1), focusRingColor(), 2);
}

Color UIControl::focusRingDarkColor() { return {0.02, 0.07, 0.2, 1}; }

void UIControl::drawFocusRingOnTintedFace(Painter& painter, CGRect rect, CGFloat cornerRadius)
{
    painter.strokeRoundedRect(CGRectInset(rect, 1, 1), std::max<CGFloat>(0, cornerRadius - 1), focusRingDarkColor(), 1);
    painter.strokeRoundedRect(CGRectInset(rect, 2, 2), std::max<CGFloat>(0, cornerRadius - 2), Color::white(1), 1.5);
}

std::shared_ptr<UIView> UIControl::hitTest(CGPoint point, const UIEvent* event)
{
    if (!enabled_) return nullptr;
    return UIView::hitTest(point, event);
}

void UIControl::touchesBegan(const UITouchSet& touches, const UIEvent& event)
{
    if (!enabled_ || touches.empty()) return;
    // Holds the control until the handler returns, because hooks and actions may release its last
    // owner.
    auto keep = weak_from_this().lock();
    const UITouch& touch = **touches.begin();
    touchInside_ = true;
    // A false from this hook only keeps the continue and end hooks from running; the touch events
    // are still sent.
    tracking_ = beginTrackingWithTouch(touch, event);
    setHighlighted(true);
    sendActionsForControlEvents(touch.tapCount() > 1 ? (UIControlEventTouchDown | UIControlEventTouchDownRepeat)
                                                     : UIControlEventTouchDown);
}

void UIControl::touchesMoved(const UITouchSet& touches, const UIEvent& event)
{
    if (!enabled_ || touches.empty()) return;
    auto keep = weak_from_this().lock();
    const UITouch& touch = **touches.begin();
    bool inside = pointInside(touch.locationInView(this), &event);
    bool wasInside = touchInside_;
    touchInside_ = inside;
    setHighlighted(inside);
    if (tracking_) tracking_ = continueTrackingWithTouch(touch, event);
    unsigned events = inside ? UIControlEventTouchDragInside : UIControlEventTouchDragOutside;
    // A finger that leaves sends DragOutside and DragExit together, 8 | 32 = 40; while it stays
    // outside, only 8.
    if (inside != wasInside) events |= inside ? UIControlEventTouchDragEnter : UIControlEventTouchDragExit;
    sendActionsForControlEvents(events);
}

void UIControl::touchesEnded(const UITouchSet& touches, const UIEvent& event)
{
    if (touches.empty()) return;
    auto keep = weak_from_this().lock();
    const UITouch& touch = **touches.begin();
    bool inside = enabled_ && pointInside(touch.locationInView(this), &event);
    // tracking_ is cleared before the end hook and the actions run, so that if one of them
    // disables the control, setEnabled does not run the cancel hook as well.
    bool wasTracking = tracking_;
    tracking_ = false;
    touchInside_ = inside;
    // Done before the enabled test, so that a control disabled during the touch does not stay
    // highlighted.
    setHighlighted(false);
    if (!enabled_) return;
    if (wasTracking) endTrackingWithTouch(touch, event);
    sendActionsForControlEvents(inside ? UIControlEventTouchUpInside : UIControlEventTouchUpOutside);
}

void UIControl::touchesCancelled(const UITouchSet& touches, const UIEvent& event)
{
    auto keep = weak_from_this().lock();
    bool wasTracking = tracking_;
    tracking_ = false;
    touchInside_ = false;
    setHighlighted(false);
    // If setEnabled already broke off the touch, tracking_ was false on entry and the hook is not
    // called a second time.
    if (wasTracking) cancelTrackingWithEvent(&event);
    if (enabled_) sendActionsForControlEvents(UIControlEventTouchCancel);
}
