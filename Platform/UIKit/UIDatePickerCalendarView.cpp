#include "UIDatePickerCalendarView.h"

#include "NSLocalizedString.h"
#include "UIEvent.h"
#include "UITouch.h"

#include <cmath>

namespace {
constexpr CGFloat kInset = 8;
constexpr CGFloat kHeaderHeight = 32;
constexpr CGFloat kWeekdayHeight = 22;
constexpr CGFloat kCellWidth = 32;
constexpr CGFloat kCellHeight = 28;
constexpr CGFloat kButtonWidth = 32;
constexpr CGFloat kCornerRadius = 6;
constexpr CGFloat kWheelStep = 40;

constexpr Color kBorder{0.62, 0.64, 0.68, 1};
constexpr Color kText{0.1, 0.1, 0.12, 1};
constexpr Color kDimText{0.62, 0.63, 0.66, 1};
constexpr Color kAccent{0.16, 0.42, 0.86, 1};

bool contains(CGRect rect, CGPoint point) { return CGRectContainsPoint(rect, point); }
}  // namespace

// The panel's parts to assistive tools: the heading, a month button or a day, drawn by the panel.
class UIDatePickerCalendarElement : public UIView {
public:
    enum class Kind { Heading, Previous, Next, Day };
    Kind kind = Kind::Day;
    std::size_t index = 0;
    std::weak_ptr<UIDatePickerCalendarView> panel;
    std::weak_ptr<UIView> container;

    std::shared_ptr<UIView> accessibilityContainer() const override { return container.lock(); }
    UIAccessibilityDescription accessibilityDescription() const override
    {
        UIAccessibilityDescription description;
        auto owner = panel.lock();
        if (!owner) return description;
        switch (kind) {
        case Kind::Heading:
            description.role = UIAccessibilityRole::Header;
            description.name = owner->title();
            break;
        case Kind::Previous:
        case Kind::Next: {
            bool previous = kind == Kind::Previous;
            description.role = UIAccessibilityRole::Button;
            description.name = NSLocalizedString(previous ? "Previous Month" : "Next Month");
            description.states = (previous ? owner->canShowPrevious() : owner->canShowNext()) ? unsigned(UIAccessibilityStateEnabled) : 0u;
            description.actions = {"press"};
            break;
        }
        case Kind::Day: {
            if (index >= owner->days().size()) break;
            const auto& day = owner->days()[index];
            description.role = UIAccessibilityRole::TableCell;
            description.name = day.spokenName.empty() ? day.text : day.spokenName;
            if (day.today) description.description = NSLocalizedString("today");
            description.states |= UIAccessibilityStateSelectable | UIAccessibilityStateFocusable;
            // The selected day has the focus: the arrows move both.
            if (day.selected) description.states |= UIAccessibilityStateSelected | UIAccessibilityStateFocused;
            description.actions = {"activate"};
            break;
        }
        }
        return description;
    }
    bool accessibilityPerformAction(const std::string& action) override
    {
        auto owner = panel.lock();
        if (!owner) return false;
        if (kind == Kind::Day && action == "activate" && index < owner->days().size() && owner->dayHandler_) {
            owner->dayHandler_(index);
            return true;
        }
        bool previous = kind == Kind::Previous;
        if ((kind == Kind::Previous || kind == Kind::Next) && action == "press" &&
            (previous ? owner->canShowPrevious() : owner->canShowNext()) && owner->monthHandler_) {
            owner->monthHandler_(previous ? -1 : 1);
            return true;
        }
        return false;
    }
};

namespace {
// The table of days: a subview over the days' area that draws nothing and takes no touches.
class UIDatePickerCalendarGrid : public UIView {
public:
    std::weak_ptr<UIDatePickerCalendarView> panel;
    std::vector<std::shared_ptr<UIView>> cells;

    UIAccessibilityDescription accessibilityDescription() const override
    {
        UIAccessibilityDescription description;
        description.role = UIAccessibilityRole::Calendar;
        auto owner = panel.lock();
        if (!owner) return description;
        description.name = owner->title();
        description.table = UIAccessibilityTable{cells.size() / 7, 7, owner->weekdaySymbols()};
        return description;
    }
    std::vector<std::shared_ptr<UIView>> accessibilityChildren() const override { return cells; }
};
}  // namespace

std::shared_ptr<UIDatePickerCalendarView> UIDatePickerCalendarView::init()
{
    auto view = std::make_shared<UIDatePickerCalendarView>();
    CGSize size = preferredSize();
    view->setupWithFrame(CGRectMake(0, 0, size.width, size.height));
    auto grid = std::make_shared<UIDatePickerCalendarGrid>();
    CGRect first = view->frameForDayAtIndex(0), last = view->frameForDayAtIndex(kDayCount - 1);
    grid->setupWithFrame(CGRectUnion(first, last));
    grid->setUserInteractionEnabled(false);
    grid->panel = view;
    view->grid_ = grid;
    view->addSubview(grid);
    auto element = [&](UIDatePickerCalendarElement::Kind kind, CGRect frame) {
        auto e = std::make_shared<UIDatePickerCalendarElement>();
        e->kind = kind;
        e->panel = view;
        e->container = view;
        e->setFrame(frame);
        return e;
    };
    using Kind = UIDatePickerCalendarElement::Kind;
    view->headerElements_ = {
        element(Kind::Heading, CGRectMake(kInset + kButtonWidth, kInset, size.width - 2 * (kInset + kButtonWidth), kHeaderHeight)),
        element(Kind::Previous, view->previousButtonFrame()), element(Kind::Next, view->nextButtonFrame())};
    return view;
}

void UIDatePickerCalendarView::layoutSubviews()
{
    UIView::layoutSubviews();
    placeAccessibilityElements();
}

void UIDatePickerCalendarView::placeAccessibilityElements()
{
    if (headerElements_.size() == 3) {
        headerElements_[1]->setFrame(previousButtonFrame());
        headerElements_[2]->setFrame(nextButtonFrame());
    }
    CGPoint grid = grid_ ? grid_->convertPointToView(CGPointZero, this) : CGPointZero;  // where it stands
    for (std::size_t i = 0; i < dayElements_.size(); ++i)
        dayElements_[i]->setFrame(CGRectOffset(frameForDayAtIndex(i), -grid.x, -grid.y));
}

UIAccessibilityDescription UIDatePickerCalendarView::accessibilityDescription() const
{
    UIAccessibilityDescription description;
    description.role = UIAccessibilityRole::Panel;
    description.name = NSLocalizedString("Calendar");
    return description;
}

std::vector<std::shared_ptr<UIView>> UIDatePickerCalendarView::accessibilityChildren() const
{
    auto children = headerElements_;
    children.push_back(grid_);
    return children;
}

std::shared_ptr<UIView> UIDatePickerCalendarView::accessibilityFocusedDay() const
{
    for (std::size_t i = 0; i < days_.size() && i < dayElements_.size(); ++i)
        if (days_[i].selected) return dayElements_[i];
    return nullptr;
}

void UIDatePickerCalendarView::updateAccessibilityElements()
{
    auto grid = std::static_pointer_cast<UIDatePickerCalendarGrid>(grid_);
    // Another month is other cells, so that the day focused in it is news even at the same place.
    if (title_ != elementsTitle_ || dayElements_.size() != std::min(days_.size(), kDayCount)) {
        elementsTitle_ = title_;
        dayElements_.clear();
        auto self = std::static_pointer_cast<UIDatePickerCalendarView>(shared_from_this());
        for (std::size_t i = 0; i < days_.size() && i < kDayCount; ++i) {
            auto cell = std::make_shared<UIDatePickerCalendarElement>();
            cell->panel = self;
            cell->container = grid;
            cell->index = i;
            dayElements_.push_back(cell);
        }
        grid->cells = dayElements_;
        placeAccessibilityElements();
        UIAccessibility::post(UIAccessibilityNotification::ChildrenChanged, *grid);
    }
    UIAccessibility::post(UIAccessibilityNotification::DescriptionChanged, *grid);
    UIAccessibility::post(UIAccessibilityNotification::DescriptionChanged, *this);
}

// Room for seven columns and six week rows: 16 + 7 * 32 = 240 wide and 16 + 32 + 22 + 6 * 28 = 238
// high.
CGSize UIDatePickerCalendarView::preferredSize()
{
    return CGSizeMake(2 * kInset + 7 * kCellWidth, 2 * kInset + kHeaderHeight + kWeekdayHeight + 6 * kCellHeight);
}

void UIDatePickerCalendarView::setContent(std::string title, std::vector<std::string> weekdaySymbols,
                                          std::vector<Day> days, bool canShowPrevious, bool canShowNext)
{
    title_ = std::move(title);
    weekdays_ = std::move(weekdaySymbols);
    days_ = std::move(days);
    canShowPrevious_ = canShowPrevious;
    canShowNext_ = canShowNext;
    updateAccessibilityElements();
    setNeedsDisplay();
}

CGRect UIDatePickerCalendarView::frameForDayAtIndex(std::size_t index) const
{
    auto column = static_cast<CGFloat>(index % 7);
    auto row = static_cast<CGFloat>(index / 7);
    // A week runs from the left, or right to left from the right.
    return rectForLayoutDirection(CGRectMake(kInset + column * kCellWidth,
                                             kInset + kHeaderHeight + kWeekdayHeight + row * kCellHeight, kCellWidth,
                                             kCellHeight));
}

CGRect UIDatePickerCalendarView::previousButtonFrame() const
{
    return rectForLayoutDirection(CGRectMake(kInset, kInset, kButtonWidth, kHeaderHeight));
}

CGRect UIDatePickerCalendarView::nextButtonFrame() const
{
    return rectForLayoutDirection(CGRectMake(CGRectGetWidth(bounds()) - kInset - kButtonWidth, kInset, kButtonWidth, kHeaderHeight));
}

void UIDatePickerCalendarView::touchesBegan(const UITouchSet& touches, const UIEvent&)
{
    if (!touches.empty()) pressLocation_ = (*touches.begin())->locationInView(this);
}

void UIDatePickerCalendarView::touchesEnded(const UITouchSet& touches, const UIEvent&)
{
    if (touches.empty()) return;
    CGPoint at = (*touches.begin())->locationInView(this);
    // A click: pressed and released on the same target.
    auto same = [&](CGRect target) { return contains(target, pressLocation_) && contains(target, at); };
    // A press on an arrow ends here even when that month can't be shown.
    if (same(previousButtonFrame())) {
        if (canShowPrevious_ && monthHandler_) monthHandler_(-1);
        return;
    }
    if (same(nextButtonFrame())) {
        if (canShowNext_ && monthHandler_) monthHandler_(1);
        return;
    }
    // Bounded by both counts, so a short list leaves its remaining cells dead. The loop returns
    // straight after the handler, so a handler that replaces days_ does not disturb it.
    for (std::size_t i = 0; i < days_.size() && i < kDayCount; ++i) {
        if (same(frameForDayAtIndex(i))) {
            if (dayHandler_) dayHandler_(i);
            return;
        }
    }
}

void UIDatePickerCalendarView::scrollWheel(const UIEvent& event)
{
    CGPoint delta = event.scrollingDeltaFromDevice();
    // Up (negative y) shows the month before, as the previous-month button sits before the title.
    wheelAccumulated_ += delta.y;
    while (std::abs(wheelAccumulated_) >= kWheelStep) {
        int step = wheelAccumulated_ > 0 ? 1 : -1;
        wheelAccumulated_ -= static_cast<CGFloat>(step) * kWheelStep;
        if ((step < 0 ? canShowPrevious_ : canShowNext_) && monthHandler_) monthHandler_(step);
    }
}

namespace {
// A chevron pointing left (direction -1) or right (+1), centred in rect.
void drawChevron(Painter& painter, CGRect rect, int direction, Color color)
{
    CGFloat cx = CGRectGetMidX(rect), cy = CGRectGetMidY(rect);
    // The sign mirrors the shape: for -1 the arms start at cx + 3.5 and the tip lies at cx - 3.5.
    CGFloat dx = 3.5f * static_cast<CGFloat>(direction);
    painter.strokePath({{PathCommand::MoveTo, CGPointMake(cx - dx, cy - 6)},
                        {PathCommand::LineTo, CGPointMake(cx + dx, cy)},
                        {PathCommand::LineTo, CGPointMake(cx - dx, cy + 6)}},
                       color, 2);
}
}  // namespace

void UIDatePickerCalendarView::drawRect(Painter& painter, CGRect)
{
    CGRect b = bounds();
    // A soft edge of shadow under the panel, then the panel.
    painter.fillRoundedRect(CGRectInset(CGRectOffset(b, 0, 1), -1, -1), kCornerRadius + 1, Color{0, 0, 0, 0.08});
    painter.fillRoundedRect(b, kCornerRadius, Color{1, 1, 1, 1});
    painter.strokeRoundedRect(b, kCornerRadius, kBorder, 1);

    TextStyle titleStyle{Font::boldSystem(14), kText, TextAlignment::Center};
    painter.drawText(title_, CGRectMake(kInset + kButtonWidth, kInset, CGRectGetWidth(b) - 2 * (kInset + kButtonWidth),
                                        kHeaderHeight),
                     titleStyle);
    // Each points away from the middle: the month before to the side the week starts on.
    int back = isLaidOutRightToLeft() ? 1 : -1;
    drawChevron(painter, previousButtonFrame(), back, canShowPrevious_ ? kText : kDimText);
    drawChevron(painter, nextButtonFrame(), -back, canShowNext_ ? kText : kDimText);

    TextStyle weekdayStyle{Font::system(11), Color{0.45, 0.46, 0.5, 1}, TextAlignment::Center};
    for (std::size_t i = 0; i < weekdays_.size() && i < 7; ++i) {
        CGRect cell = frameForDayAtIndex(i);
        painter.drawText(weekdays_[i], CGRectMake(cell.origin.x, kInset + kHeaderHeight, kCellWidth, kWeekdayHeight),
                         weekdayStyle);
    }
    painter.line(CGPointMake(kInset, kInset + kHeaderHeight + kWeekdayHeight - 0.5f),
                 CGPointMake(CGRectGetWidth(b) - kInset, kInset + kHeaderHeight + kWeekdayHeight - 0.5f),
                 Color{0.88, 0.89, 0.91, 1});

    for (std::size_t i = 0; i < days_.size() && i < kDayCount; ++i) {
        const Day& day = days_[i];
        CGRect cell = frameForDayAtIndex(i);
        CGRect mark = CGRectInset(cell, 2, 1);
        Color color = day.inShownMonth ? kText : kDimText;
        bool bold = false;
        if (day.selected) {
            painter.fillRoundedRect(mark, 5, kAccent);
            color = Color{1, 1, 1, 1};
            bold = true;
        } else if (day.today) {
            painter.strokeRoundedRect(mark, 5, kAccent, 1);
            color = kAccent;
            bold = true;
        }
        TextStyle style{bold ? Font::boldSystem(13) : Font::system(13), color, TextAlignment::Center};
        painter.drawText(day.text, cell, style);
    }
}
