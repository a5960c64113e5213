#include "UITableViewCell.h"
#include "NSLocalizedString.h"

#include "NSClassRegistry.h"
#include "UIAnimator.h"
#include "UIControl.h"
#include "UIEvent.h"
#include "UITableView.h"
#include "UINibProperties.h"
#include "UITouch.h"

#include <algorithm>
#include <cmath>
#include <numbers>

MIRELDA_REGISTER_SUBCLASS(UITableViewCell, UIView);
MIRELDA_REGISTER_PROPERTIES(UITableViewCell, rows)
{
    using namespace UINibDecode;
    static const auto styles = named<UITableViewCellStyle>("UITableViewCellStyle", {{"default", UITableViewCellStyleDefault},
                                                                                    {"value1", UITableViewCellStyleValue1},
                                                                                    {"value2", UITableViewCellStyleValue2},
                                                                                    {"subtitle", UITableViewCellStyleSubtitle}});
    // Style and identifier are read before the cell exists because initWithStyle takes them;
    // accessory and selection style are ordinary setters run on the finished cell. A file that
    // gives no style gets the default one.
    rows.factory({"style", "reuseIdentifier"},
                 [](const UINibConstructionValues& values) {
                     return UITableViewCell::initWithStyle(values.value("style", styles).value_or(UITableViewCellStyleDefault),
                                                           values.value("reuseIdentifier", string));
                 })
        .property("accessoryType",
                  named<UITableViewCellAccessoryType>("UITableViewCellAccessory",
                                                      {{"none", UITableViewCellAccessoryNone},
                                                       {"disclosureIndicator", UITableViewCellAccessoryDisclosureIndicator},
                                                       {"detailDisclosureButton", UITableViewCellAccessoryDetailDisclosureButton},
                                                       {"checkmark", UITableViewCellAccessoryCheckmark}}),
                  &UITableViewCell::setAccessoryType)
        .property("selectionStyle",
                  named<UITableViewCellSelectionStyle>("UITableViewCellSelectionStyle",
                                                       {{"none", UITableViewCellSelectionStyleNone},
                                                        {"blue", UITableViewCellSelectionStyleBlue},
                                                        {"gray", UITableViewCellSelectionStyleGray}}),
                  &UITableViewCell::setSelectionStyle);
}

namespace {
constexpr CGFloat kMargin = 10;
// Serves both as the room the content gives up at the left and as the distance the control is
// parked outside the row when hidden, so the two move together.
constexpr CGFloat kEditingControlWidth = 32;
constexpr CGFloat kReorderControlWidth = 32;
// Taken off the bottom of the row in layout and painted there in drawRect; both must use the same
// value, or the content would cover the line.
constexpr CGFloat kSeparatorHeight = 1;
constexpr CGFloat kValue2TitleWidth = 67;
constexpr double kEditingDuration = 0.3;
constexpr double kDeselectDuration = 0.3;

const Color kChevronGray{0.5, 0.5, 0.5, 1};
const Color kCheckmarkBlue{0.196, 0.310, 0.522, 1};
const Color kValueBlue{0.22, 0.33, 0.53, 1};
const Color kDeleteRedTop{0.902, 0.345, 0.345, 1};
const Color kDeleteRedBottom{0.741, 0.0, 0.0, 1};
const Color kDeleteRedPressedTop{0.702, 0.173, 0.173, 1};
const Color kDeleteRedPressedBottom{0.541, 0.0, 0.0, 1};
// Dark enough for white text at 4.5:1 from top to bottom.
const Color kSelectionTop{0.016, 0.420, 0.878, 1};
const Color kSelectionBottom{0.004, 0.310, 0.800, 1};
const Color kSelectionGrayTop{0.733, 0.733, 0.733, 1};
const Color kSelectionGrayBottom{0.557, 0.557, 0.557, 1};
// A subdued highlight: a pale band, edged in a muted blue.
const Color kSubduedFill{0.90, 0.93, 0.98, 1};
const Color kSubduedEdge{0.55, 0.63, 0.78, 1};
const Color kGroupBorder{0.671, 0.671, 0.671, 1};

// The first point starts the path and the rest draw lines to it in turn. The path is left open, so
// a stroke gives a chevron or a tick and not a triangle.
std::vector<PathElement> polyline(std::initializer_list<CGPoint> points)
{
    std::vector<PathElement> path;
    bool first = true;
    for (CGPoint p : points) {
        path.push_back({first ? PathCommand::MoveTo : PathCommand::LineTo, p});
        first = false;
    }
    return path;
}

// A chevron filling the box, pointing right (or left: forward in a row laid out right to left).
void drawChevron(Painter& painter, CGRect box, Color color, CGFloat width, bool pointingLeft)
{
    CGFloat x0 = box.origin.x + width / 2, x1 = CGRectGetMaxX(box) - width / 2;
    if (pointingLeft) std::swap(x0, x1);
    CGFloat y0 = box.origin.y + width / 2, y1 = CGRectGetMaxY(box) - width / 2;
    painter.strokePath(polyline({{x0, y0}, {x1, (y0 + y1) / 2}, {x0, y1}}), color, width);
}

// The accessory at the right of a row: the grey chevron, the blue detail disclosure button or
// the checkmark, white while the row is highlighted.
class CellAccessoryView : public UIView {
public:
    // Static, so that layoutSubviews can reserve the room from the type alone. Types without a
    // drawing here give 0 by 0.
    static CGSize sizeFor(UITableViewCellAccessoryType type)
    {
        switch (type) {
        case UITableViewCellAccessoryDisclosureIndicator: return {10, 14};
        case UITableViewCellAccessoryDetailDisclosureButton: return {29, 31};
        case UITableViewCellAccessoryCheckmark: return {14, 15};
        default: return {0, 0};
        }
    }
    void setType(UITableViewCellAccessoryType type)
    {
        type_ = type;
        // The chevron and the checkmark are mere pictures: with interaction off, a press on them
        // goes to the row beneath and selects it. The detail button takes the press for itself.
        setUserInteractionEnabled(type == UITableViewCellAccessoryDetailDisclosureButton);
        setNeedsDisplay();
    }
    void setLit(bool lit)
    {
        if (lit == lit_) return;
        lit_ = lit;
        setNeedsDisplay();
    }
    // Weak because the cell owns this view; a strong pointer back would keep both alive for good.
    std::weak_ptr<UITableViewCell> cell;

    void drawRect(Painter& painter, CGRect) override
    {
        CGRect b = bounds();
        switch (type_) {
        case UITableViewCellAccessoryDisclosureIndicator:
            drawChevron(painter, CGRectInset(b, 1, 1), lit_ ? Color::white(1) : kChevronGray, 3, isLaidOutRightToLeft());
            break;
        case UITableViewCellAccessoryCheckmark: {
            Color c = lit_ ? Color::white(1) : kCheckmarkBlue;
            CGFloat w = b.size.width, h = b.size.height;
            painter.strokePath(polyline({{1.5f, h * 0.55f}, {w * 0.38f, h - 2}, {w - 1.5f, 1.5f}}), c, 3);
            break;
        }
        case UITableViewCellAccessoryDetailDisclosureButton: {
            CGRect circle = rectForLayoutDirection(CGRectMake(b.origin.x + 3, b.origin.y + 4, 23, 23));
            painter.fillEllipse(CGRectInset(circle, -1, -1), Color{0, 0, 0, 0.25});
            painter.fillEllipse(circle, Color::white(1));
            painter.fillEllipseWithVerticalGradient(CGRectInset(circle, 2, 2),
                                                    pressed_ ? Color{0.1, 0.3, 0.7, 1} : Color{0.416, 0.647, 0.996, 1},
                                                    pressed_ ? Color{0.0, 0.2, 0.6, 1} : Color{0.086, 0.353, 0.859, 1});
            bool rightToLeft = isLaidOutRightToLeft();
            drawChevron(painter, CGRectMake(circle.origin.x + (rightToLeft ? 7 : 9), circle.origin.y + 6.5f, 7, 10),
                        Color::white(1), 2.5f, rightToLeft);
            break;
        }
        default: break;
        }
    }
    void touchesBegan(const UITouchSet&, const UIEvent&) override { setPressed(true); }
    void touchesMoved(const UITouchSet& touches, const UIEvent&) override
    {
        setPressed(!touches.empty() && pointInside((*touches.begin())->locationInView(this), nullptr));
    }
    void touchesEnded(const UITouchSet& touches, const UIEvent&) override
    {
        bool inside = !touches.empty() && pointInside((*touches.begin())->locationInView(this), nullptr);
        setPressed(false);
        if (!inside) return;
        if (auto c = cell.lock()) c->accessoryTapped();
    }
    void touchesCancelled(const UITouchSet&, const UIEvent&) override { setPressed(false); }

private:
    void setPressed(bool pressed)
    {
        // touchesMoved calls this for each movement; without the early return every one would ask
        // for a redraw.
        if (pressed == pressed_) return;
        pressed_ = pressed;
        setNeedsDisplay();
    }
    UITableViewCellAccessoryType type_ = UITableViewCellAccessoryNone;
    bool lit_ = false;
    bool pressed_ = false;
};

// The red circle with a white bar at the left of a row in editing mode; the bar (a view of its
// own) turns upright, by its transform, while the row shows its Delete confirmation.
class CellEditingControl : public UIView {
public:
    std::weak_ptr<UITableViewCell> cell;

    // To assistive tools a button that asks for the row's Delete confirmation (or puts it away).
    UIAccessibilityDescription accessibilityDescription() const override
    {
        UIAccessibilityDescription description;
        description.role = UIAccessibilityRole::ToggleButton;
        description.name = NSLocalizedString("Delete…");
        description.states = UIAccessibilityStateEnabled | UIAccessibilityStateCheckable | (turned_ ? unsigned(UIAccessibilityStateChecked) : 0u);
        description.actions = {"toggle"};
        return description;
    }
    std::vector<std::shared_ptr<UIView>> accessibilityChildren() const override { return {}; }
    bool accessibilityPerformAction(const std::string& action) override
    {
        auto c = cell.lock();
        if (action != "toggle" || !c) return false;
        c->editingControlTapped();
        return true;
    }

    void setTurned(bool turned, bool animated)
    {
        if (turned == turned_) return;
        turned_ = turned;
        auto bar = this->bar();
        // The bar's frame stays put and just its transform changes, so the turn can run inside an
        // animation, apart from the frames layoutSubviews sets. Turned is a quarter circle, which
        // makes the flat bar upright.
        auto turn = [&] {
            bar->setTransform(turned ? CGAffineTransformMakeRotation(static_cast<CGFloat>(std::numbers::pi / 2))
                                     : CGAffineTransformIdentity);
        };
        if (animated)
            UIView::animateWithDuration(0.2, turn);
        else
            turn();
    }
    bool isTurned() const { return turned_; }

    void layoutSubviews() override
    {
        // The bar is 11 by 3 around the circle's centre. In a control of 32 by 43 the circle is at
        // (6.5, 11), its centre at (17, 21.5) and the bar at (11.5, 20).
        CGRect c = circle();
        bar()->setFrame(CGRectMake(CGRectGetMidX(c) - 5.5f, CGRectGetMidY(c) - 1.5f, 11, 3));
    }
    void drawRect(Painter& painter, CGRect) override
    {
        CGRect c = circle();
        painter.fillEllipse(c, Color::white(1));
        painter.fillEllipseWithVerticalGradient(CGRectInset(c, 1.5f, 1.5f), Color{0.937, 0.380, 0.380, 1},
                                                Color{0.784, 0.0, 0.0, 1});
    }
    // These stay empty so that the inherited handling does not run for a press on this control;
    // the release alone decides.
    void touchesBegan(const UITouchSet&, const UIEvent&) override {}
    void touchesMoved(const UITouchSet&, const UIEvent&) override {}
    void touchesCancelled(const UITouchSet&, const UIEvent&) override {}
    void touchesEnded(const UITouchSet& touches, const UIEvent&) override
    {
        if (touches.empty() || !pointInside((*touches.begin())->locationInView(this), nullptr)) return;
        if (auto c = cell.lock()) c->editingControlTapped();
    }

private:
    CGRect circle() const
    {
        CGRect b = bounds();
        CGFloat d = 21;
        return rectForLayoutDirection(CGRectMake(b.origin.x + (b.size.width - d) / 2 + 1, b.origin.y + std::floor((b.size.height - d) / 2), d, d));
    }
    std::shared_ptr<UIView> bar()
    {
        if (subviews().empty()) {
            auto view = UIView::initWithFrame(CGRectZero);
            view->setBackgroundColor(UIColor::whiteColor());
            view->setUserInteractionEnabled(false);
            addSubview(view);
        }
        return subviews().front();
    }
    bool turned_ = false;
};

// The red Delete button at the right of a row.
class CellDeleteButton : public UIControl {
public:
    UIAccessibilityDescription accessibilityDescription() const override
    {
        UIAccessibilityDescription description = UIControl::accessibilityDescription();
        description.name = NSLocalizedString("Delete");
        return description;
    }
    static std::shared_ptr<UIFont> font() { return UIFont::boldSystemFontOfSize(15); }
    static CGSize size()
    {
        CGSize text = font()->sizeOfString(NSLocalizedString("Delete"));
        return {std::ceil(text.width) + 22, 30};
    }
    void drawRect(Painter& painter, CGRect) override
    {
        CGRect b = bounds();
        painter.fillRoundedRect(b, 6, Color{0.3, 0, 0, 0.6});
        bool down = isHighlighted();
        painter.fillRoundedRectWithVerticalGradient(CGRectInset(b, 1, 1), 5, down ? kDeleteRedPressedTop : kDeleteRedTop,
                                                    down ? kDeleteRedPressedBottom : kDeleteRedBottom);
        TextStyle style;
        style.font = font()->font();
        style.color = Color::white(1);
        style.alignment = TextAlignment::Center;
        TextStyle shadow = style;
        shadow.color = Color{0, 0, 0, 0.4};
        painter.drawText(NSLocalizedString("Delete"), CGRectOffset(b, 0, -1), shadow);
        painter.drawText(NSLocalizedString("Delete"), b, style);
    }
    void setHighlighted(bool highlighted) override
    {
        bool changed = highlighted != isHighlighted();
        UIControl::setHighlighted(highlighted);
        if (changed) setNeedsDisplay();
    }
};

// Three grey lines at the right of a row that can move.
class CellReorderControl : public UIView {
public:
    void drawRect(Painter& painter, CGRect) override
    {
        CGRect b = bounds();
        // Three lines of 2 points, 4.5 apart, cover 11 points, so they start 5 above the middle.
        // At 32 by 43 that is x 8 and lines at y 16, 20.5 and 25.
        CGFloat x = b.origin.x + (b.size.width - 16) / 2, y = b.origin.y + std::floor(b.size.height / 2) - 5;
        for (int i = 0; i < 3; ++i) painter.fillRect(CGRectMake(x, y + i * 4.5f, 16, 2), Color::white(0.6));
    }
};

constexpr CGFloat kGroupRadius = 8;

// A grouped row's rounded outline: the group's rounded rectangle, cut to the row (rounded only at
// the group's first and last rows).
CGRect groupShape(CGRect b, UITableViewCell::GroupPosition position)
{
    using Position = UITableViewCell::GroupPosition;
    // Where the row is not an end of the group, the shape reaches 8 points past it, so the rounded
    // corners fall outside. For a row 44 high, Top gives y 0 and height 52, Middle y -8 and height
    // 60, Bottom y -8 and height 52, Single the row itself. Callers have to clip to the row's own
    // bounds.
    bool top = position == Position::Top || position == Position::Single;
    bool bottom = position == Position::Bottom || position == Position::Single;
    return CGRectMake(b.origin.x, b.origin.y - (top ? 0 : kGroupRadius), b.size.width,
                      b.size.height + (top ? 0 : kGroupRadius) + (bottom ? 0 : kGroupRadius));
}

// The gradient behind a selected row (inside the group's outline in a grouped table).
class CellSelectedBackground : public UIView {
public:
    void setGray(bool gray)
    {
        gray_ = gray;
        setNeedsDisplay();
    }
    void setGroupPosition(UITableViewCell::GroupPosition position)
    {
        position_ = position;
        setNeedsDisplay();
    }
    void setSubdued(bool subdued)
    {
        if (subdued == subdued_) return;
        subdued_ = subdued;
        setNeedsDisplay();
    }
    void drawRect(Painter& painter, CGRect) override
    {
        CGRect b = bounds();
        if (position_ != UITableViewCell::GroupPosition::None)
            painter.clipToRoundedRect(CGRectInset(groupShape(b, position_), 1, 1), kGroupRadius - 1);
        if (subdued_) {
            painter.fillRect(b, kSubduedEdge);
            painter.fillRect(CGRectInset(b, 0, 1), kSubduedFill);
            return;
        }
        painter.fillRectWithVerticalGradient(b, gray_ ? kSelectionGrayTop : kSelectionTop,
                                             gray_ ? kSelectionGrayBottom : kSelectionBottom);
    }

private:
    bool gray_ = false;
    bool subdued_ = false;
    UITableViewCell::GroupPosition position_ = UITableViewCell::GroupPosition::None;
};

std::shared_ptr<UILabel> makeLabel(std::shared_ptr<UIFont> font, Color color, UITextAlignment alignment)
{
    auto label = std::make_shared<UILabel>();
    label->setFont(std::move(font));
    label->setTextColor(UIColor::colorWithColor(color));
    // White is the text colour applyHighlight switches to, so that labels stay readable on the
    // dark gradient.
    label->setHighlightedTextColor(UIColor::whiteColor());
    label->setTextAlignment(alignment);
    return label;
}

// A label's size in its font, in whole points: the width of its text, the height of its lines.
CGSize fittedSize(const UILabel& label)
{
    // An empty label still reports a full line's height with no width, so centring works the same
    // with and without text. Otherwise sizes are rounded up, since rounding down could leave the
    // text a fraction too little room.
    if (label.text().empty()) return {0, std::ceil(label.font()->lineHeight())};
    CGSize s = label.sizeThatFits(CGSizeZero);
    return {std::ceil(s.width), std::ceil(s.height)};
}
}  // namespace

UITableViewCell::UITableViewCell() = default;
UITableViewCell::~UITableViewCell() = default;

void UITableViewCell::setupWithFrame(CGRect frame)
{
    // The cell is built before the frame is applied, because a first build sets its own 320 by 44.
    // The other way round, the caller's frame would be lost.
    setupWithStyle(style_, reuseIdentifier_);
    UIView::setupWithFrame(frame);
}

void UITableViewCell::setupWithStyle(UITableViewCellStyle style, std::optional<std::string> reuseIdentifier)
{
    reuseIdentifier_ = std::move(reuseIdentifier);
    // The identifier is updated above in any case, but the labels are rebuilt just for a new
    // style. built_ has to be tested too: setupWithFrame passes style_ itself, so comparing styles
    // alone would return before the first build.
    if (built_ && style == style_) return;
    style_ = style;
    // Needs a cell already owned by a shared_ptr, so this cannot be called from a constructor.
    auto self = std::static_pointer_cast<UITableViewCell>(shared_from_this());
    if (!built_) {
        built_ = true;
        // Named with its class to go past the override above, which would lead back into this
        // method.
        UIView::setupWithFrame(CGRectMake(0, 0, 320, 44));
        // Needed for the editing control, which waits at x -32 while hidden, and for any content
        // that is larger than the row.
        setClipsToBounds(true);
        // The order of the addSubview calls is the stacking order: the gradient lies behind
        // everything, the Delete button, added last, on top. The parts that come and go start at
        // alpha 0, and layoutSubviews or applyHighlight brings them out.
        auto selected = std::make_shared<CellSelectedBackground>();
        selected->setAlpha(0);
        selected->setUserInteractionEnabled(false);
        selectedBackgroundView_ = selected;
        addSubview(selected);
        contentView_ = std::make_shared<UIView>();
        addSubview(contentView_);
        imageView_ = std::make_shared<UIImageView>();
        contentView_->addSubview(imageView_);
        auto accessory = std::make_shared<CellAccessoryView>();
        accessory->cell = self;
        accessory->setType(UITableViewCellAccessoryNone);
        accessoryView_ = accessory;
        addSubview(accessory);
        auto editing = std::make_shared<CellEditingControl>();
        editing->cell = self;
        editing->setAlpha(0);
        editingControl_ = editing;
        addSubview(editing);
        reorderControl_ = std::make_shared<CellReorderControl>();
        reorderControl_->setAlpha(0);
        addSubview(reorderControl_);
        auto button = std::make_shared<CellDeleteButton>();
        // The handler is kept by the button, and the button by the cell, so a strong pointer in it
        // would close a circle and the cell would never be freed.
        std::weak_ptr<UITableViewCell> weak = self;
        button->addHandler(
            [weak](UIControl&) {
                if (auto cell = weak.lock()) cell->deleteConfirmationTapped();
            },
            UIControlEventTouchUpInside);
        button->setAlpha(0);
        deleteButton_ = button;
        addSubview(button);
        separatorColor_ = UIColor::separatorColor();
    }
    // Texts set on the old labels are not carried over, and pointers to them held elsewhere no
    // longer show in the row. The detail label is cleared because the default style makes none;
    // layoutLabels reads it just for the three styles that do.
    if (textLabel_) textLabel_->removeFromSuperview();
    if (detailTextLabel_) detailTextLabel_->removeFromSuperview();
    detailTextLabel_.reset();
    switch (style) {
    case UITableViewCellStyleSubtitle:
        textLabel_ = makeLabel(UIFont::boldSystemFontOfSize(18), Color::white(0), UITextAlignmentLeft);
        detailTextLabel_ = makeLabel(UIFont::systemFontOfSize(14), Color::white(0.5), UITextAlignmentLeft);
        break;
    case UITableViewCellStyleValue1:
        textLabel_ = makeLabel(UIFont::boldSystemFontOfSize(17), Color::white(0), UITextAlignmentLeft);
        detailTextLabel_ = makeLabel(UIFont::systemFontOfSize(17), kValueBlue, UITextAlignmentRight);
        break;
    case UITableViewCellStyleValue2:
        textLabel_ = makeLabel(UIFont::boldSystemFontOfSize(12), kValueBlue, UITextAlignmentRight);
        detailTextLabel_ = makeLabel(UIFont::boldSystemFontOfSize(15), Color::white(0), UITextAlignmentLeft);
        break;
    default: textLabel_ = makeLabel(UIFont::boldSystemFontOfSize(20), Color::white(0), UITextAlignmentLeft); break;
    }
    contentView_->addSubview(textLabel_);
    if (detailTextLabel_) contentView_->addSubview(detailTextLabel_);
    setNeedsLayout();
}

// ---- properties ------------------------------------------------------------------------------------

void UITableViewCell::setAccessoryType(UITableViewCellAccessoryType type)
{
    if (type == accessoryType_) return;
    accessoryType_ = type;
    // The cast rests on setupWithStyle having made this view a CellAccessoryView. It also has to
    // have run already, as the pointer is used without a check.
    static_cast<CellAccessoryView&>(*accessoryView_).setType(type);
    setNeedsLayout();
}

void UITableViewCell::setSelectionStyle(UITableViewCellSelectionStyle style)
{
    selectionStyle_ = style;
    static_cast<CellSelectedBackground&>(*selectedBackgroundView_).setGray(style == UITableViewCellSelectionStyleGray);
    // The style takes part in whether the row is lit at all: changing to None on a selected row
    // has to put the gradient out at once.
    applyHighlight();
}

void UITableViewCell::setSeparatorColor(std::shared_ptr<UIColor> color)
{
    separatorColor_ = std::move(color);
    setNeedsDisplay();
}

void UITableViewCell::setGroupPosition(GroupPosition position)
{
    if (position == groupPosition_) return;
    groupPosition_ = position;
    static_cast<CellSelectedBackground&>(*selectedBackgroundView_).setGroupPosition(position);
    setNeedsDisplay();
}

std::shared_ptr<UIView> UITableViewCell::editingControl() const { return editingControl_; }
std::shared_ptr<UIView> UITableViewCell::deleteConfirmationButton() const { return deleteButton_; }
std::shared_ptr<UIView> UITableViewCell::reorderControl() const { return reorderControl_; }
std::shared_ptr<UIView> UITableViewCell::accessoryView() const { return accessoryView_; }

// ---- selection -------------------------------------------------------------------------------------

void UITableViewCell::setSelected(bool selected, bool animated)
{
    if (selected == selected_) return;
    selected_ = selected;
    UIAccessibility::post(UIAccessibilityNotification::DescriptionChanged, *this);
    // A fade is used just when the row really goes dark. If it is still highlighted, say by a
    // press, applyHighlight keeps it lit and there is nothing to animate.
    if (!selected && animated && !isHighlighted()) {
        // The background fades; the labels take their normal colours at once.
        UIView::animateWithDuration(kDeselectDuration, [this] { applyHighlight(); });
        return;
    }
    applyHighlight();
}

void UITableViewCell::setHighlighted(bool highlighted, bool animated)
{
    if (highlighted == isHighlighted()) return;
    UIAccessibility::post(UIAccessibilityNotification::DescriptionChanged, *this);
    // Has to come before applyHighlight, which reads the flag back through isHighlighted().
    UIView::setHighlighted(highlighted);
    // The mirror of the test in setSelected: a row that stays selected remains lit, so its
    // highlight ends without a fade.
    if (!highlighted && animated && !selected_) {
        UIView::animateWithDuration(kDeselectDuration, [this] { applyHighlight(); });
        return;
    }
    applyHighlight();
}

void UITableViewCell::setHighlightSubdued(bool subdued)
{
    if (subdued == highlightSubdued_) return;
    highlightSubdued_ = subdued;
    if (isHighlighted()) applyHighlight();
}

void UITableViewCell::applyHighlight()
{
    if (!built_) return;
    bool shows = selectionStyle_ != UITableViewCellSelectionStyleNone;
    bool lit = (selected_ || (isHighlighted() && !highlightSubdued_)) && shows;
    bool subdued = !lit && isHighlighted() && shows;
    // Going away, the band fades as it looked.
    if (lit || subdued) static_cast<CellSelectedBackground&>(*selectedBackgroundView_).setSubdued(subdued);
    selectedBackgroundView_->setAlpha(lit || subdued ? 1 : 0);
    // Labels, image views and controls of the content show their highlighted look.
    for (const auto& view : contentView_->subviews()) view->setHighlighted(lit);
    static_cast<CellAccessoryView&>(*accessoryView_).setLit(lit);
}

// ---- editing ---------------------------------------------------------------------------------------

unsigned UITableViewCell::currentState() const
{
    // The bits add up: a row in editing mode with its Delete button out has both masks set, while
    // a swiped row outside editing mode has just the confirmation's.
    unsigned state = UITableViewCellStateDefaultMask;
    if (editing_) state |= UITableViewCellStateShowingEditControlMask;
    if (showingDeleteConfirmation_) state |= UITableViewCellStateShowingDeleteConfirmationMask;
    return state;
}

void UITableViewCell::relayout(bool animated)
{
    // Without animation the new layout waits for the next layout pass. With it, layoutIfNeeded
    // runs inside the animation, so all the frames and alphas that layoutSubviews sets move
    // together. A cell outside a window has nothing to show, so it skips that.
    setNeedsLayout();
    if (animated && UIView::areAnimationsEnabled() && window())
        UIView::animateWithDuration(kEditingDuration, [this] { layoutIfNeeded(); });
}

void UITableViewCell::setEditing(bool editing, bool animated)
{
    if (editing == editing_) return;
    unsigned next = (editing ? UITableViewCellStateShowingEditControlMask : 0u);
    // The two hooks enclose the change: this one is given the coming state while editing_ still
    // holds the old value, the one at the end is given the state reached.
    willTransitionToState(next);
    editing_ = editing;
    // Leaving editing mode also withdraws the confirmation, so no Delete button is left behind.
    // The bar turns back at once, as its control is on its way out with the layout.
    if (!editing) {
        showingDeleteConfirmation_ = false;
        static_cast<CellEditingControl&>(*editingControl_).setTurned(false, false);
    }
    relayout(animated);
    didTransitionToState(currentState());
}

void UITableViewCell::setEditingStyle(UITableViewCellEditingStyle style)
{
    if (style == editingStyle_) return;
    editingStyle_ = style;
    setNeedsLayout();
}

void UITableViewCell::setShowsReorderControl(bool shows)
{
    if (shows == showsReorderControl_) return;
    showsReorderControl_ = shows;
    setNeedsLayout();
}

void UITableViewCell::setShowingDeleteConfirmation(bool showing, bool animated)
{
    if (showing == showingDeleteConfirmation_) return;
    UIAccessibility::post(UIAccessibilityNotification::DescriptionChanged, *this);
    // Starts from the present state so that the editing bit survives: in editing mode, showing
    // gives both masks and hiding goes back to the editing mask alone.
    unsigned next = currentState();
    next = showing ? (next | UITableViewCellStateShowingDeleteConfirmationMask)
                   : (next & ~unsigned(UITableViewCellStateShowingDeleteConfirmationMask));
    willTransitionToState(next);
    showingDeleteConfirmation_ = showing;
    // Runs outside editing mode too, where the control is transparent; that keeps the bar in step
    // with the flag if editing mode begins later.
    static_cast<CellEditingControl&>(*editingControl_).setTurned(showing, animated);
    relayout(animated);
    didTransitionToState(currentState());
}

void UITableViewCell::prepareForReuse()
{
    // Fields are written directly, and the highlight through the inherited setter, so a cell going
    // to its next row neither fades nor announces a change to assistive tools. Texts, image,
    // accessory and editing mode stay as they were: whoever uses the cell again must set them.
    selected_ = false;
    UIView::setHighlighted(false);
    applyHighlight();
    if (showingDeleteConfirmation_) {
        showingDeleteConfirmation_ = false;
        static_cast<CellEditingControl&>(*editingControl_).setTurned(false, false);
    }
    // A cell put away while faded would otherwise come back transparent.
    setAlpha(1);
    setNeedsLayout();
}

void UITableViewCell::editingControlTapped()
{
    auto table = tableView();
    // The table decides, since it allows one confirmation at a time and has to put another row's
    // away. A cell used without a table just flips its own.
    if (table)
        table->cellEditingControlTapped(*this);
    else
        setShowingDeleteConfirmation(!showingDeleteConfirmation_, true);
}

void UITableViewCell::deleteConfirmationTapped()
{
    // Deleting is up to the table; without one the button does nothing.
    if (auto table = tableView()) table->cellDeleteConfirmationTapped(*this);
}

void UITableViewCell::accessoryTapped()
{
    if (auto table = tableView()) table->cellAccessoryTapped(*this);
}

void UITableViewCell::scrollWheel(const UIEvent& event)
{
    auto table = tableView();
    CGPoint delta = event.scrollingDelta();
    // A mainly sideways scroll counts as a swipe on the row. A movement of (6, 2) goes to
    // cellSwipeScroll; (3, 3) or (2, 6) goes on to the inherited handling, as does any scroll of a
    // cell outside a table.
    if (table && std::fabs(delta.x) > std::fabs(delta.y)) {
        table->cellSwipeScroll(*this, delta.x);
        return;
    }
    UIView::scrollWheel(event);
}

// ---- layout and drawing ----------------------------------------------------------------------------

void UITableViewCell::layoutSubviews()
{
    // A layout may come before setup, when there are no subviews to place.
    if (!built_) return;
    CGSize size = bounds().size;
    CGFloat separator = separatorColor_ ? kSeparatorHeight : 0;
    // The content stops above the separator: a row of 44 points leaves 43, or all 44 when there is
    // no separator colour. The limit at 0 keeps a very flat row from getting a negative height.
    CGFloat height = std::max<CGFloat>(0, size.height - separator);
    // Editing mode alone is not enough: a row whose editing style is not Delete keeps its content
    // at the left edge.
    bool showsEditingControl = editing_ && editingStyle_ == UITableViewCellEditingStyleDelete;
    CGFloat left = showsEditingControl ? kEditingControlWidth : 0;
    CGSize deleteSize = CellDeleteButton::size();
    CGSize accessorySize = CellAccessoryView::sizeFor(accessoryType_);
    bool showsAccessory = !editing_ && !showingDeleteConfirmation_ && accessoryType_ != UITableViewCellAccessoryNone;
    bool showsReorder = editing_ && showsReorderControl_ && !showingDeleteConfirmation_;
    // The right edge holds one thing at a time, the Delete button before the reorder lines before
    // the accessory. In a row 320 wide, a chevron takes 10 + 10 and leaves the content 300; in
    // editing mode with both controls, 32 at each side leave 256.
    CGFloat right = 0;
    if (showingDeleteConfirmation_)
        right = deleteSize.width + kMargin;
    else if (showsReorder)
        right = kReorderControlWidth;
    else if (showsAccessory)
        right = accessorySize.width + kMargin;

    selectedBackgroundView_->setFrame(CGRectMake(0, 0, size.width, size.height));
    contentView_->setFrame(CGRectMake(left, 0, std::max<CGFloat>(0, size.width - left - right), height));
    // At x 0 while shown and at -32 otherwise, so an animated layout slides it in from the left as
    // the content moves over by the same 32 points.
    editingControl_->setFrame(CGRectMake(left - kEditingControlWidth, 0, kEditingControlWidth, height));
    editingControl_->setAlpha(showsEditingControl ? 1 : 0);
    reorderControl_->setFrame(CGRectMake(size.width - kReorderControlWidth, 0, kReorderControlWidth, height));
    reorderControl_->setAlpha(showsReorder ? 1 : 0);
    CGFloat accessoryWidth = std::max<CGFloat>(accessorySize.width, 1);
    // Placed from the accessory's true size, while the frame itself is at least 1 by 1 even for
    // the type None. For a chevron in a row of 320 by 44: x is 320 - 10 - 10 = 300 and y is 14.5
    // cut to 14.
    accessoryView_->setFrame(CGRectMake(size.width - kMargin - accessorySize.width,
                                        std::trunc((height - accessorySize.height) / 2), accessoryWidth,
                                        std::max<CGFloat>(accessorySize.height, 1)));
    accessoryView_->setAlpha(showsAccessory ? 1 : 0);
    deleteButton_->setFrame(CGRectMake(size.width - kMargin - deleteSize.width, std::trunc((height - deleteSize.height) / 2),
                                       deleteSize.width, deleteSize.height));
    // Fades in and out with the layout's animation (a transparent button takes no touches).
    deleteButton_->setAlpha(showingDeleteConfirmation_ ? 1 : 0);
    // Comes last because it needs the content view's new size, already narrowed by the controls.
    layoutLabels(contentView_->frame().size);
}

void UITableViewCell::layoutLabels(CGSize content)
{
    CGFloat x = kMargin;
    if (auto image = imageView_->image()) {
        CGSize is = image->size();
        imageView_->setFrame(CGRectMake(kMargin, std::trunc((content.height - is.height) / 2), is.width, is.height));
        // An image moves the text along by its own width and a second margin: one 29 points wide
        // puts the labels at x 49. In a content view 300 wide that leaves 300 - 49 - 10 = 241 for
        // them.
        x = kMargin + is.width + kMargin;
    } else {
        imageView_->setFrame(CGRectZero);
    }
    CGFloat available = std::max<CGFloat>(0, content.width - x - kMargin);
    CGSize t = fittedSize(*textLabel_);
    // Cut to whole points: a label 22 high in 43 points of room goes to y 10, not 10.5.
    auto centered = [&](CGFloat h) { return std::trunc((content.height - h) / 2); };
    switch (style_) {
    case UITableViewCellStyleSubtitle: {
        CGSize d = fittedSize(*detailTextLabel_);
        // fittedSize gives an empty label a line's height; dropping it here lets a title without a
        // detail sit in the middle of the row. With heights of 22 and 18 in 43 points, the pair
        // starts at y 1 and the detail at 23.
        if (detailTextLabel_->text().empty()) d.height = 0;
        CGFloat top = centered(t.height + d.height);
        textLabel_->setFrame(CGRectMake(x, top, std::min(t.width, available), t.height));
        detailTextLabel_->setFrame(CGRectMake(x, top + t.height, std::min(d.width, available), d.height));
        break;
    }
    case UITableViewCellStyleValue1: {
        CGSize d = fittedSize(*detailTextLabel_);
        // The value is served first and the title gets what is left, less a margin between them.
        // With 280 points available and a value 90 wide, the title may take up to 180. An empty
        // value costs no margin.
        CGFloat dw = std::min(d.width, available);
        detailTextLabel_->setFrame(CGRectMake(content.width - kMargin - dw, centered(d.height), dw, d.height));
        CGFloat tw = std::min(t.width, std::max<CGFloat>(0, available - dw - (dw > 0 ? kMargin : 0)));
        textLabel_->setFrame(CGRectMake(x, centered(t.height), tw, t.height));
        break;
    }
    case UITableViewCellStyleValue2: {
        CGSize d = fittedSize(*detailTextLabel_);
        // The title has a fixed column, so the details of different rows line up. In a content
        // view 300 wide without an image, the detail starts at 10 + 67 + 6 = 83 and may be 207
        // wide.
        CGFloat tw = std::min(kValue2TitleWidth, available);
        textLabel_->setFrame(CGRectMake(x, centered(t.height), tw, t.height));
        CGFloat dx = x + tw + 6;
        detailTextLabel_->setFrame(
            CGRectMake(dx, centered(d.height), std::min(d.width, std::max<CGFloat>(0, content.width - kMargin - dx)), d.height));
        break;
    }
    // The label gets the full width and not just its text's, so another text alignment set on it
    // takes effect.
    default: textLabel_->setFrame(CGRectMake(x, centered(t.height), available, t.height)); break;
    }
}

void UITableViewCell::drawRect(Painter& painter, CGRect)
{
    CGRect b = bounds();
    if (groupPosition_ != GroupPosition::None) {
        // A grouped row: white inside a rounded border, rounded at the group's ends.
        bool last = groupPosition_ == GroupPosition::Bottom || groupPosition_ == GroupPosition::Single;
        // Undoes the clip below when the block is left, by the early return as well.
        PainterStateSaver saver(painter);
        CGRect shape = groupShape(b, groupPosition_);
        // The shape reaches beyond the row wherever the group goes on, so without this clip the
        // corners and border would be painted outside it.
        painter.clipToRect(b);
        // The border is what remains of the grey shape around the white one. In a middle row the
        // white runs past the top and bottom, so grey shows just at the two sides.
        painter.fillRoundedRect(shape, kGroupRadius, kGroupBorder);
        painter.fillRoundedRect(CGRectInset(shape, 1, 1), kGroupRadius - 1, Color::white(1));
        // The group's last row has the outline's own bottom edge and needs no line. In this style
        // the separator colour only says whether there is a line; the line itself is drawn in the
        // border's grey.
        if (!last && separatorColor_)
            painter.fillRect(CGRectMake(b.origin.x + 1, CGRectGetMaxY(b) - kSeparatorHeight, b.size.width - 2, kSeparatorHeight),
                             kGroupBorder);
        return;
    }
    if (separatorColor_)
        painter.fillRect(CGRectMake(b.origin.x, CGRectGetMaxY(b) - kSeparatorHeight, b.size.width, kSeparatorHeight),
                         separatorColor_->color());
}

UIAccessibilityDescription UITableViewCell::accessibilityDescription() const
{
    UIAccessibilityDescription description = UIView::accessibilityDescription();
    description.role = UIAccessibilityRole::ListItem;
    if (!accessibilityLabel()) description.name = UIAccessibility::joinedLabelTexts(*this);
    // Every row takes the focus by the keys; the highlighted one has it while the list does.
    description.states = UIAccessibilityStateEnabled | UIAccessibilityStateSelectable | UIAccessibilityStateFocusable;
    if (selected_) description.states |= UIAccessibilityStateSelected;
    auto table = tableView();
    auto row = table ? table->indexPathForCell(*this) : std::nullopt;
    bool highlighted = row && row == table->indexPathForHighlightedRow();
    // The highlighted row is the list's selection to a screen reader, as a list's cursor row is.
    if (highlighted) description.states |= UIAccessibilityStateSelected;
    if (highlighted && table->isFirstResponder()) description.states |= UIAccessibilityStateFocused;
    if (accessoryType_ == UITableViewCellAccessoryDisclosureIndicator || accessoryType_ == UITableViewCellAccessoryDetailDisclosureButton)
        description.description = "opens a screen";
    if (accessoryType_ == UITableViewCellAccessoryCheckmark) description.states |= UIAccessibilityStateCheckable | UIAccessibilityStateChecked;
    if (showingDeleteConfirmation_) description.description = NSLocalizedString("Delete confirmation shown");
    description.actions = {"activate"};
    if (accessoryType_ == UITableViewCellAccessoryDetailDisclosureButton) description.actions.push_back("show details");
    return description;
}

bool UITableViewCell::accessibilityPerformAction(const std::string& action)
{
    // Handled before the table is looked up and apart from the selection rules, so the detail
    // button works in a table that does not allow selection.
    if (action == "show details" && accessoryType_ == UITableViewCellAccessoryDetailDisclosureButton) {
        accessoryTapped();
        return true;
    }
    auto table = tableView();
    if (action != "activate" || !table) return false;
    auto row = table->indexPathForCell(*this);
    // Editing and normal mode each have their own permission. A row that may not be selected, or a
    // cell the table does not currently show, answers false.
    if (!row || (isEditing() && !table->allowsSelectionDuringEditing()) || (!isEditing() && !table->allowsSelection())) return false;
    // Private in the table and reachable here because it names this class a friend.
    table->selectRowByUser(*row);
    return true;
}
