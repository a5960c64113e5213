#pragma once
// A row of titled segments of which at most one is selected: the phone's segmented control, in
// its bordered look (white segments, the selected one blue) or its bar look (tinted like the
// navigation bar it sits in, as a title view). Picking another segment, with a click or with
// Left/Right while it has the keyboard focus, sends UIControlEventValueChanged; setting the
// selection from code sends nothing.

#include "UIControl.h"

#include <optional>
#include <string>
#include <vector>

class UIColor;
class UIFont;

// The platform's value of selectedSegmentIndex when no segment is selected.
constexpr int UISegmentedControlNoSegment = -1;

// The platform's values.
enum UISegmentedControlStyle : int {
    UISegmentedControlStylePlain = 0,
    UISegmentedControlStyleBordered = 1,
    UISegmentedControlStyleBar = 2,
    UISegmentedControlStyleBezeled = 3,
};

class UISegmentedControl : public UIControl {
public:
    UISegmentedControl();
    // Sized to fit its titles (sizeThatFits); nothing selected.
    static std::shared_ptr<UISegmentedControl> initWithItems(const std::vector<std::string>& titles);

    int numberOfSegments() const { return static_cast<int>(segments_.size()); }
    // index is clamped to 0...numberOfSegments(); the selection stays on the segment it was on.
    void insertSegmentWithTitle(const std::string& title, int index, bool animated = false);
    // An index out of range is ignored (logged). Removing the selected segment selects none.
    void removeSegmentAtIndex(int index, bool animated = false);
    void removeAllSegments();
    // Out of range: ignored (logged).
    void setTitle(const std::string& title, int segment);
    // None out of range.
    std::optional<std::string> titleForSegmentAtIndex(int segment) const;

    // UISegmentedControlNoSegment or 0...numberOfSegments() - 1.
    int selectedSegmentIndex() const { return selected_; }
    // From code: no event. A value out of range leaves the selection as it was (logged).
    void setSelectedSegmentIndex(int index);

    UISegmentedControlStyle segmentedControlStyle() const { return style_; }
    void setSegmentedControlStyle(UISegmentedControlStyle style);
    // The bar look's tint; none: the navigation bar's default tint.
    std::shared_ptr<UIColor> tintColor() const { return tintColor_; }
    void setTintColor(std::shared_ptr<UIColor> color);

    // The segment under a point in the control's coordinates; UISegmentedControlNoSegment outside.
    int segmentAtPoint(CGPoint point) const;
    // A segment's rectangle in the control's coordinates: the segments share the width equally
    // where every title fits an equal share, else in proportion to their titles' widths.
    CGRect rectForSegmentAtIndex(int segment) const;
    // While pressed, the segment under the press (drawn pressed); else UISegmentedControlNoSegment.
    int pressedSegmentIndex() const { return pressed_; }

    CGSize sizeThatFits(CGSize size) const override;
    void drawRect(Painter& painter, CGRect rect) override;

    // One Tab stop while enabled; Left and Right move the selection (and send the event), Home and
    // End go to the ends.
    bool canBecomeFirstResponder() const override;
    void keyDown(const UIKey& key) override;

    // To assistive tools a group of radio buttons, one per segment, each pressed as a click would.
    UIAccessibilityDescription accessibilityDescription() const override;
    std::vector<std::shared_ptr<UIView>> accessibilityChildren() const override;

    bool beginTrackingWithTouch(const UITouch& touch, const UIEvent& event) override;
    bool continueTrackingWithTouch(const UITouch& touch, const UIEvent& event) override;
    void endTrackingWithTouch(const UITouch& touch, const UIEvent& event) override;
    void cancelTrackingWithEvent(const UIEvent* event) override;

private:
    // Selects the segment the user picked; the event only when the selection changed.
    void userSelect(int index);
    void setPressed(int index);
    bool validSegment(int index) const { return index >= 0 && index < numberOfSegments(); }
    // Where the segments begin, and the last one ends (numberOfSegments() + 1 edges).
    std::vector<CGFloat> segmentEdges() const;
    // The titles' font: the control's own, or smaller where a segment is too narrow for its title.
    std::shared_ptr<UIFont> fittedTitleFont() const;

    std::vector<std::string> segments_;
    int selected_ = UISegmentedControlNoSegment;
    int pressed_ = UISegmentedControlNoSegment;
    UISegmentedControlStyle style_ = UISegmentedControlStylePlain;
    std::shared_ptr<UIColor> tintColor_;
    // The segments' accessibility elements, made when first asked for.
    mutable std::vector<std::shared_ptr<UIView>> accessibilitySegments_;
    friend class UISegmentedControlSegmentElement;
};
