#pragma once
// Controls: views that track a touch and send actions to targets for control events.

#include "UITargetAction.h"
#include "UIView.h"

#include <functional>
#include <memory>
#include <vector>

class NSObject;

enum UIControlEvents : unsigned {
    UIControlEventTouchDown = 1 << 0,
    UIControlEventTouchDownRepeat = 1 << 1,
    UIControlEventTouchDragInside = 1 << 2,
    UIControlEventTouchDragOutside = 1 << 3,
    UIControlEventTouchDragEnter = 1 << 4,
    UIControlEventTouchDragExit = 1 << 5,
    UIControlEventTouchUpInside = 1 << 6,
    UIControlEventTouchUpOutside = 1 << 7,
    UIControlEventTouchCancel = 1 << 8,
    UIControlEventValueChanged = 1 << 12,
    UIControlEventEditingDidBegin = 1 << 16,
    UIControlEventEditingChanged = 1 << 17,
    UIControlEventEditingDidEnd = 1 << 18,
    UIControlEventEditingDidEndOnExit = 1 << 19,
    // The toolkit's own: sent just before EditingDidEnd when the user changed the text while
    // editing (a desktop field's "action on end of editing"), so that merely passing through a
    // field acts on nothing.
    UIControlEventEditingDidEndWithChanges = 1 << 20,
    UIControlEventAllTouchEvents = 0x00000FFF,
    UIControlEventAllEditingEvents = 0x001F0000,
    UIControlEventAllEvents = 0xFFFFFFFF,
};

enum UIControlState : unsigned {
    UIControlStateNormal = 0,
    UIControlStateHighlighted = 1 << 0,
    UIControlStateDisabled = 1 << 1,
    UIControlStateSelected = 1 << 2,
};

class UIControl : public UIView {
public:
    UIControl() = default;
    static std::shared_ptr<UIControl> initWithFrame(CGRect frame);

    // An action is called on its target with the control as sender: the same signature as the
    // actions classes register by name (NSClass::Action), so interface files wire them directly.
    using Action = UIAction;
    // The target is not held: once it is gone its actions are skipped.
    void addTarget(std::weak_ptr<NSObject> target, Action action, unsigned events);
    template <typename T>
    void addTarget(const std::shared_ptr<T>& target, void (T::*method)(const std::shared_ptr<NSObject>&), unsigned events)
    {
        addTarget(std::weak_ptr<NSObject>(target), UIActionFromMethod<T>(method), events);
    }
    // A handler without a target, held by the control (the toolkit's own wiring, tests).
    void addHandler(std::function<void(UIControl& sender)> handler, unsigned events);
    // Removes the target's actions for these events (all targets' when target is null).
    void removeTarget(const NSObject* target, unsigned events);
    std::size_t targetCount() const;
    // Calls every action registered for any of the events, in registration order.
    virtual void sendActionsForControlEvents(unsigned events);

    bool isEnabled() const { return enabled_; }
    // Disabled, a control gives up the keyboard focus.
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    unsigned state() const;
    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touchInside_; }

    // Tracking hooks for subclasses (sliders, segmented controls, pickers): return false from
    // begin or continue to stop tracking.
    virtual bool beginTrackingWithTouch(const UITouch& touch, const UIEvent& event) { return true; }
    virtual bool continueTrackingWithTouch(const UITouch& touch, const UIEvent& event) { return true; }
    virtual void endTrackingWithTouch(const UITouch& touch, const UIEvent& event) {}
    virtual void cancelTrackingWithEvent(const UIEvent* event) {}

    void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
    void touchesMoved(const UITouchSet& touches, const UIEvent& event) override;
    void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;
    void touchesCancelled(const UITouchSet& touches, const UIEvent& event) override;
    // A disabled control takes no touches: they fall to the view behind it.
    std::shared_ptr<UIView> hitTest(CGPoint point, const UIEvent* event) override;

    // A control that takes the keyboard focus (canBecomeFirstResponder) is redrawn as it gains and
    // loses it, and shows it with drawFocusRing.
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    // A button to assistive tools: enabled, focusable when it takes the focus, selected; its
    // "press" sends the actions of a tap (touch up inside) when enabled. Given the ToggleButton
    // role it is checkable (checked by setAccessibilityStates) and the action is "toggle".
    UIAccessibilityDescription accessibilityDescription() const override;
    bool accessibilityPerformAction(const std::string& action) override;

protected:
    // The focus ring, inside the bounds (two points wide, within a one-point border), while the
    // control is the first responder: blue, on a light face.
    void drawFocusRing(Painter& painter, CGFloat cornerRadius) const;
    static Color focusRingColor();
    // On a tinted face whose gradient spans light and dark (the bar's buttons, a selected segment),
    // where no one colour stands out from all of it: a dark line inside the border and a white one
    // inside that, each at 3:1 or more against where the face is light and dark respectively.
    // rect is the area the ring goes round (the bounds, or a segment's part of it, clipped).
    static void drawFocusRingOnTintedFace(Painter& painter, CGRect rect, CGFloat cornerRadius);
    static Color focusRingDarkColor();

private:
    struct Registration {
        UITargetAction targetAction;
        unsigned events;
    };
    std::vector<Registration> registrations_;
    bool enabled_ = true;
    bool selected_ = false;
    bool tracking_ = false;
    bool touchInside_ = false;
};
