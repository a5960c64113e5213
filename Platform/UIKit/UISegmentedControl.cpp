#include "UISegmentedControl.h"

#include "NSClassRegistry.h"
#include "NSLog.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UINibProperties.h"
#include "UITouch.h"

#include <algorithm>
#include <cmath>

MIRELDA_REGISTER_SUBCLASS(UISegmentedControl, UIControl);
MIRELDA_REGISTER_PROPERTIES(UISegmentedControl, rows)
{
    using namespace UINibDecode;
    rows.property("segments", localizedStrings,
                  [](UISegmentedControl& control, const std::vector<std::string>& titles) {
                      control.removeAllSegments();
                      for (const auto& title : titles) control.insertSegmentWithTitle(title, control.numberOfSegments());
                  })
        .property("selectedSegmentIndex", integer,
                  [](UISegmentedControl& control, int index) {
                      if (index != UISegmentedControlNoSegment && (index < 0 || index >= control.numberOfSegments()))
                          throw UINibValueError{"must be -1 (no segment) or the index of one of the segments given before it"};
                      control.setSelectedSegmentIndex(index);
                  })
        .property("segmentedControlStyle",
                  named<UISegmentedControlStyle>("UISegmentedControlStyle",
                                                 {{"plain", UISegmentedControlStylePlain},
                                                  {"bordered", UISegmentedControlStyleBordered},
                                                  {"bar", UISegmentedControlStyleBar},
                                                  {"bezeled", UISegmentedControlStyleBezeled}}),
                  &UISegmentedControl::setSegmentedControlStyle)
        .property("tintColor", color, &UISegmentedControl::setTintColor);
}

namespace {
// The phone's measures: the bordered look is 44 points high, the bar look 30.
constexpr CGFloat kBorderedHeight = 44;
constexpr CGFloat kBarHeight = 30;
constexpr CGFloat kBorderedRadius = 7;
constexpr CGFloat kBarRadius = 5;
constexpr CGFloat kTitlePadding = 8;   // each side of a title
constexpr CGFloat kTitleInset = 4;     // each side of a title at the least
// A title too long for its segment is set smaller, down to this much of the control's font.
constexpr CGFloat kSmallestTitleScale = 0.75;

const Color kBorder{0.553, 0.584, 0.639, 1};
const Color kFaceTop{1, 1, 1, 1};
const Color kFaceBottom{0.878, 0.886, 0.898, 1};
const Color kSelectedTop{0.302, 0.573, 0.969, 1};
const Color kSelectedBottom{0.016, 0.365, 0.886, 1};
const Color kTitle{0.278, 0.310, 0.357, 1};

bool isBar(UISegmentedControlStyle style) { return style == UISegmentedControlStyleBar; }
}  // namespace

// The rounded corners leave parts of the bounds unpainted, so what lies behind has to show
// through.
UISegmentedControl::UISegmentedControl() { setOpaque(false); }

std::shared_ptr<UISegmentedControl> UISegmentedControl::initWithItems(const std::vector<std::string>& titles)
{
    // The titles go in before the frame is set, because sizeThatFits measures them. They are
    // stored directly, without the redraw and the notification that inserting would cause.
    auto control = std::make_shared<UISegmentedControl>();
    control->segments_ = titles;
    control->setupWithFrame(CGRect{CGPointZero, control->sizeThatFits(CGSizeZero)});
    return control;
}

void UISegmentedControl::insertSegmentWithTitle(const std::string& title, int index, bool)
{
    // An index out of range is pulled in rather than refused: with three segments, 99 appends and
    // -5 inserts at the front. The unnamed flag has no effect.
    index = std::clamp(index, 0, numberOfSegments());
    segments_.insert(segments_.begin() + index, title);
    // The selection stays with its title, not its position: with segment 1 selected, an insertion
    // at 1 makes it 2, and an insertion at 2 leaves it at 1.
    if (selected_ != UISegmentedControlNoSegment && selected_ >= index) ++selected_;
    // A pressed index would now name another segment, so the press is dropped. setPressed does
    // nothing when no segment is pressed, hence the redraw and the notification that follow.
    setPressed(UISegmentedControlNoSegment);
    setNeedsDisplay();
    UIAccessibility::post(UIAccessibilityNotification::ChildrenChanged, *this);
}

void UISegmentedControl::removeSegmentAtIndex(int index, bool)
{
    if (!validSegment(index)) {
        NSLog("UISegmentedControl: no segment " + std::to_string(index) + " to remove (it has " +
              std::to_string(numberOfSegments()) + ")");
        return;
    }
    segments_.erase(segments_.begin() + index);
    // Removing the selected segment leaves none selected, and no neighbour takes over. A selection
    // further right moves down with its title: 2 becomes 1 when segment 0 goes. No value-changed
    // event is sent in either case.
    if (selected_ == index)
        selected_ = UISegmentedControlNoSegment;
    else if (selected_ > index)
        --selected_;
    setPressed(UISegmentedControlNoSegment);
    setNeedsDisplay();
    UIAccessibility::post(UIAccessibilityNotification::ChildrenChanged, *this);
}

void UISegmentedControl::removeAllSegments()
{
    segments_.clear();
    selected_ = UISegmentedControlNoSegment;
    setPressed(UISegmentedControlNoSegment);
    setNeedsDisplay();
    UIAccessibility::post(UIAccessibilityNotification::ChildrenChanged, *this);
}

void UISegmentedControl::setTitle(const std::string& title, int segment)
{
    if (!validSegment(segment)) {
        NSLog("UISegmentedControl: no segment " + std::to_string(segment) + " to title");
        return;
    }
    segments_[static_cast<std::size_t>(segment)] = title;
    setNeedsDisplay();
    UIAccessibility::post(UIAccessibilityNotification::ChildrenChanged, *this);
}

// No value means there is no such segment, which keeps that apart from a segment whose title is
// empty.
std::optional<std::string> UISegmentedControl::titleForSegmentAtIndex(int segment) const
{
    if (!validSegment(segment)) return std::nullopt;
    return segments_[static_cast<std::size_t>(segment)];
}

// Selection by the program: it redraws and notifies assistive tools but sends no value-changed
// event, so an action handler may call it without being called again. A bad index is logged and
// the old selection stays.
void UISegmentedControl::setSelectedSegmentIndex(int index)
{
    if (index != UISegmentedControlNoSegment && !validSegment(index)) {
        NSLog("UISegmentedControl: no segment " + std::to_string(index) + " to select (it has " +
              std::to_string(numberOfSegments()) + ")");
        return;
    }
    if (index == selected_) return;
    selected_ = index;
    setNeedsDisplay();
    UIAccessibility::post(UIAccessibilityNotification::ChildrenChanged, *this);
}

// Only the look changes here; the frame keeps its height. sizeThatFits answers for the new style
// (30 points for the bar look, 44 for the others), so a caller that wants the matching height has
// to resize the control.
void UISegmentedControl::setSegmentedControlStyle(UISegmentedControlStyle style)
{
    if (style == style_) return;
    style_ = style;
    setNeedsDisplay();
    UIAccessibility::post(UIAccessibilityNotification::ChildrenChanged, *this);
}

// Null is allowed: drawRect then uses the navigation bar's tint. Only the bar look takes its
// colours from the tint, so the other styles look the same with any value.
void UISegmentedControl::setTintColor(std::shared_ptr<UIColor> color)
{
    tintColor_ = std::move(color);
    setNeedsDisplay();
    UIAccessibility::post(UIAccessibilityNotification::ChildrenChanged, *this);
}

int UISegmentedControl::segmentAtPoint(CGPoint point) const
{
    CGRect b = bounds();
    if (segments_.empty() || !CGRectContainsPoint(b, point)) return UISegmentedControlNoSegment;
    // Right to left the first segment is the rightmost: the edges measured from the right.
    if (isLaidOutRightToLeft()) point.x = 2 * b.origin.x + b.size.width - point.x;
    std::vector<CGFloat> edges = segmentEdges();
    for (int i = 0; i + 1 < numberOfSegments(); ++i)
        if (point.x < edges[static_cast<std::size_t>(i) + 1]) return i;
    return numberOfSegments() - 1;
}

CGRect UISegmentedControl::rectForSegmentAtIndex(int segment) const
{
    if (!validSegment(segment)) return CGRectZero;
    CGRect b = bounds();
    std::vector<CGFloat> edges = segmentEdges();
    auto i = static_cast<std::size_t>(segment);
    return rectForLayoutDirection(CGRectMake(edges[i], b.origin.y, edges[i + 1] - edges[i], b.size.height));
}

namespace {
// Measuring and drawing both take their font from here, so the width sizeThatFits reserves matches
// the text that is drawn.
std::shared_ptr<UIFont> titleFont(UISegmentedControlStyle style)
{
    return UIFont::boldSystemFontOfSize(isBar(style) ? 12 : 13);
}
}  // namespace

std::vector<CGFloat> UISegmentedControl::segmentEdges() const
{
    // Equal shares while each title fits one; else each segment is its title
    // and an equal part of the room left, so a long title (a translation's) takes what a short one
    // does not need. Edges at whole points, so neighbouring segments share their divider exactly.
    CGRect b = bounds();
    std::size_t count = segments_.size();
    auto font = titleFont(style_);
    std::vector<CGFloat> widths;
    CGFloat total = 0, widest = 0;
    for (const auto& title : segments_) {
        CGFloat width = std::ceil(font->sizeOfString(title).width);
        widths.push_back(width);
        total += width;
        widest = std::max(widest, width);
    }
    CGFloat share = count ? b.size.width / static_cast<CGFloat>(count) : 0;
    bool equal = widest + 2 * kTitleInset <= share;
    CGFloat part = count ? (b.size.width - total) / static_cast<CGFloat>(count) : 0;
    std::vector<CGFloat> edges(count + 1, b.origin.x);
    CGFloat at = b.origin.x;
    for (std::size_t i = 1; i <= count; ++i) {
        at += equal ? share : widths[i - 1] + part;
        edges[i] = i == count ? CGRectGetMaxX(b) : std::round(at);
    }
    return edges;
}

std::shared_ptr<UIFont> UISegmentedControl::fittedTitleFont() const
{
    auto font = titleFont(style_);
    CGFloat scale = 1;
    for (int i = 0; i < numberOfSegments(); ++i) {
        CGFloat width = font->sizeOfString(segments_[static_cast<std::size_t>(i)]).width;
        CGFloat room = rectForSegmentAtIndex(i).size.width - 2 * kTitleInset;
        if (width > room && width > 0) scale = std::min(scale, room / width);
    }
    if (scale >= 1) return font;
    // In half points, so a little less room does not make a new font each time.
    CGFloat size = std::floor(font->pointSize() * std::max(scale, kSmallestTitleScale) * 2) / 2;
    return UIFont::boldSystemFontOfSize(size);
}

CGSize UISegmentedControl::sizeThatFits(CGSize) const
{
    // Each title with its padding.
    auto font = titleFont(style_);
    CGFloat width = 0;
    for (const auto& title : segments_) width += std::ceil(font->sizeOfString(title).width) + 2 * kTitlePadding;
    if (segments_.empty()) width = 2 * kTitlePadding;
    return CGSizeMake(width, isBar(style_) ? kBarHeight : kBorderedHeight);
}

void UISegmentedControl::drawRect(Painter& painter, CGRect)
{
    // The outline's stroke lies inside the bounds (the painter insets it by half its width).
    CGRect b = bounds();
    if (CGRectIsEmpty(b)) return;
    bool bar = isBar(style_);
    CGFloat radius = std::min<CGFloat>(bar ? kBarRadius : kBorderedRadius, b.size.height / 2);
    double dim = isEnabled() ? 1 : 0.5;

    Color tint = (tintColor_ ? tintColor_ : UIColor::navigationBarTintColor())->color();
    // In the bar the white titles read at 4.5:1 on the face too.
    Color faceTop = bar ? mix(tint, Color::white(1), 0.10) : kFaceTop;
    Color faceBottom = bar ? mix(tint, Color::white(0), 0.08) : kFaceBottom;
    Color selectedTop = bar ? mix(tint, Color::white(0), 0.25) : kSelectedTop;
    Color selectedBottom = bar ? mix(tint, Color::white(0), 0.45) : kSelectedBottom;
    Color border = bar ? mix(tint, Color::white(0), 0.5) : kBorder;

    // The face, then each selected or pressed segment inside the rounded shape, then the dividers
    // and the outline over them.
    painter.fillRoundedRectWithVerticalGradient(b, radius, faceTop.withAlpha(dim), faceBottom.withAlpha(dim));
    for (int i = 0; i < numberOfSegments(); ++i) {
        bool selected = i == selected_, pressed = i == pressed_;
        if (!selected && !pressed) continue;
        Color top = selected ? selectedTop : mix(faceTop, faceBottom, 0.8);
        Color bottom = selected ? selectedBottom : mix(faceBottom, Color::white(0), 0.1);
        if (selected && pressed) {
            top = mix(top, Color::white(0), 0.15);
            bottom = mix(bottom, Color::white(0), 0.15);
        }
        PainterStateSaver saver(painter);
        painter.clipToRect(rectForSegmentAtIndex(i));
        painter.fillRoundedRectWithVerticalGradient(b, radius, top.withAlpha(dim), bottom.withAlpha(dim));
    }
    bool rightToLeft = isLaidOutRightToLeft();
    for (int i = 1; i < numberOfSegments(); ++i) {
        // Between segment i - 1 and i: the leading edge of i.
        CGRect segment = rectForSegmentAtIndex(i);
        CGFloat x = rightToLeft ? CGRectGetMaxX(segment) : CGRectGetMinX(segment);
        painter.fillRect(CGRectMake(x - 0.5f, b.origin.y + 1, 1, b.size.height - 2), border.withAlpha(dim));
    }
    painter.strokeRoundedRect(b, radius, border.withAlpha(dim), 1);

    auto font = fittedTitleFont();
    for (int i = 0; i < numberOfSegments(); ++i) {
        bool light = bar || i == selected_;
        CGRect r = CGRectInset(rectForSegmentAtIndex(i), kTitleInset, 0);
        TextStyle shadow;
        shadow.font = font->font();
        shadow.alignment = TextAlignment::Center;
        shadow.color = (light ? Color::white(0, 0.45) : Color::white(1, 0.9)).withAlpha(dim);
        painter.drawText(segments_[static_cast<std::size_t>(i)], CGRectOffset(r, 0, light ? -1 : 1), shadow);
        TextStyle style = shadow;
        style.color = (light ? Color::white(1) : kTitle).withAlpha(dim);
        painter.drawText(segments_[static_cast<std::size_t>(i)], r, style);
    }

    if (!isFirstResponder()) return;
    if (bar) {
        drawFocusRingOnTintedFace(painter, b, radius);
        return;
    }
    // Blue on the light face; on the selected segment's blue, the ring for tinted faces.
    drawFocusRing(painter, radius);
    if (validSegment(selected_)) {
        PainterStateSaver saver(painter);
        painter.clipToRect(rectForSegmentAtIndex(selected_));
        drawFocusRingOnTintedFace(painter, b, radius);
    }
}

// Keys can do nothing without segments or while disabled, so the control does not take the focus
// then. keyDown tests the same two conditions.
bool UISegmentedControl::canBecomeFirstResponder() const { return isEnabled() && !segments_.empty(); }

void UISegmentedControl::keyDown(const UIKey& key)
{
    bool plain = !key.shift && !key.control && !key.alt && !key.meta;
    if (plain && isEnabled() && !segments_.empty()) {
        int last = numberOfSegments() - 1;
        // The arrows go the way they point: right to left, Left is the next segment.
        bool backward = (key.code == UIKey::Left) != isLaidOutRightToLeft();
        switch (key.code) {
        case UIKey::Left:
        case UIKey::Right:
            if (backward) userSelect(selected_ == UISegmentedControlNoSegment ? last : std::max(0, selected_ - 1));
            else userSelect(selected_ == UISegmentedControlNoSegment ? 0 : std::min(last, selected_ + 1));
            return;
        case UIKey::Home: userSelect(0); return;
        case UIKey::End: userSelect(last); return;
        default: break;
        }
    }
    UIControl::keyDown(key);
}

// The path for the user's choices. The new index is stored before the event goes out, so a handler
// that asks for the selection gets the new one. Choosing the selected segment again sends nothing.
void UISegmentedControl::userSelect(int index)
{
    if (!validSegment(index) || index == selected_) return;
    selected_ = index;
    setNeedsDisplay();
    UIAccessibility::post(UIAccessibilityNotification::ChildrenChanged, *this);
    sendActionsForControlEvents(UIControlEventValueChanged);
}

void UISegmentedControl::setPressed(int index)
{
    if (index == pressed_) return;
    pressed_ = index;
    setNeedsDisplay();
    UIAccessibility::post(UIAccessibilityNotification::ChildrenChanged, *this);
}

// A press shows the segment under it pressed; the release picks it if still over it, so a drag
// that a scroll view claims, or a release outside, picks nothing. A click leaves the keyboard
// focus where it was (as a desktop's buttons do): a list's switcher clicked in the bar keeps
// the arrows with the list. Tab still focuses the control.
bool UISegmentedControl::beginTrackingWithTouch(const UITouch& touch, const UIEvent&)
{
    setPressed(segmentAtPoint(touch.locationInView(this)));
    return true;
}

bool UISegmentedControl::continueTrackingWithTouch(const UITouch& touch, const UIEvent&)
{
    setPressed(segmentAtPoint(touch.locationInView(this)));
    return true;
}

void UISegmentedControl::endTrackingWithTouch(const UITouch& touch, const UIEvent&)
{
    int picked = segmentAtPoint(touch.locationInView(this));
    // The comparison has to come before the press is cleared. Released outside, both are "no
    // segment" and userSelect turns that index down. If an insertion or removal cleared the press
    // during the touch and the finger has not moved since, the two differ and nothing is picked.
    bool same = picked == pressed_;
    setPressed(UISegmentedControlNoSegment);
    if (same) userSelect(picked);
}

void UISegmentedControl::cancelTrackingWithEvent(const UIEvent*) { setPressed(UISegmentedControlNoSegment); }

// One segment to assistive tools: a radio button that is not a subview (the control draws it).
class UISegmentedControlSegmentElement : public UIView {
public:
    // Weak, because the control keeps these elements in its own list; a strong pointer back would
    // keep both alive for good.
    std::weak_ptr<UISegmentedControl> control;
    int index = 0;

    std::shared_ptr<UIView> accessibilityContainer() const override { return control.lock(); }
    UIAccessibilityDescription accessibilityDescription() const override
    {
        UIAccessibilityDescription description;
        auto owner = control.lock();
        if (!owner || !owner->validSegment(index)) return description;
        description.role = UIAccessibilityRole::RadioButton;
        description.name = owner->segments_[static_cast<std::size_t>(index)];
        description.states = UIAccessibilityStateCheckable | UIAccessibilityStateSelectable | UIAccessibilityStateFocusable;
        if (owner->isEnabled()) description.states |= UIAccessibilityStateEnabled;
        if (owner->selected_ == index) description.states |= UIAccessibilityStateChecked | UIAccessibilityStateSelected;
        // The control's focus is on its chosen segment (the first while none is).
        int focused = owner->validSegment(owner->selected_) ? owner->selected_ : 0;
        if (owner->isFirstResponder() && index == focused) description.states |= UIAccessibilityStateFocused;
        description.actions = {"press"};
        return description;
    }
    bool accessibilityPerformAction(const std::string& action) override
    {
        auto owner = control.lock();
        if (action != "press" || !owner || !owner->isEnabled() || !owner->validSegment(index)) return false;
        owner->userSelect(index);
        return true;
    }
};

UIAccessibilityDescription UISegmentedControl::accessibilityDescription() const
{
    UIAccessibilityDescription description = UIControl::accessibilityDescription();
    description.role = UIAccessibilityRole::RadioGroup;
    description.actions.clear();
    // A segment has the focus, not the group.
    if (!segments_.empty()) description.states &= ~unsigned(UIAccessibilityStateFocused);
    return description;
}

std::vector<std::shared_ptr<UIView>> UISegmentedControl::accessibilityChildren() const
{
    auto self = std::static_pointer_cast<UISegmentedControl>(std::const_pointer_cast<NSObject>(weak_from_this().lock()));
    // Elements are made once and reused, so a tool sees the same object for a position from call
    // to call. An element stands for a position, not a title: after segment 0 is removed, the
    // first element describes what was segment 1, and the surplus one at the end is dropped.
    while (accessibilitySegments_.size() < segments_.size()) {
        auto element = std::make_shared<UISegmentedControlSegmentElement>();
        element->control = self;
        element->index = static_cast<int>(accessibilitySegments_.size());
        accessibilitySegments_.push_back(element);
    }
    accessibilitySegments_.resize(segments_.size());
    // The frames are set again on each call, since the bounds or the number of segments may have
    // changed since the last one.
    for (std::size_t i = 0; i < accessibilitySegments_.size(); ++i)
        accessibilitySegments_[i]->setFrame(rectForSegmentAtIndex(static_cast<int>(i)));
    return accessibilitySegments_;
}
