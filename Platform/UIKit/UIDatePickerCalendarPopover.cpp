#include "UIDatePickerCalendarPopover.h"

#include "NSDateFormatter.h"
#include "Painter.h"
#include "UIDatePickerCalendarView.h"
#include "UITouch.h"
#include "UIWindow.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr CGFloat kPopoverGap = 2;
constexpr CGFloat kWindowMargin = 4;

NSInteger wrap(NSInteger value, NSInteger count) { return ((value % count) + count) % count; }

std::shared_ptr<NSDateFormatter> formatterFor(const NSCalendar& calendar, const std::string& pattern)
{
    return UIDatePickerWallTime::formatterFor(calendar, pattern);
}
}  // namespace

std::shared_ptr<UIDatePickerCalendarPopover> UIDatePickerCalendarPopover::initInWindow(UIWindow& window, CGRect field,
                                                                                       Handlers handlers,
                                                                                       UIUserInterfaceLayoutDirection direction)
{
    auto popover = std::make_shared<UIDatePickerCalendarPopover>();
    popover->setSemanticContentAttribute(direction == UIUserInterfaceLayoutDirection::RightToLeft
                                             ? UISemanticContentAttribute::ForceRightToLeft
                                             : UISemanticContentAttribute::ForceLeftToRight);
    popover->handlers_ = std::move(handlers);
    popover->setupWithFrame(window.bounds());
    popover->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    auto panel = UIDatePickerCalendarView::init();
    std::weak_ptr<UIDatePickerCalendarPopover> weak = popover;
    panel->setDayHandler([weak](std::size_t index) {
        auto self = weak.lock();
        if (!self || index >= self->days_.size() || !self->handlers_.dayPicked) return;
        self->handlers_.dayPicked(self->days_[index]);
    });
    panel->setMonthHandler([weak](int delta) {
        if (auto self = weak.lock(); self && self->handlers_.monthStepped) self->handlers_.monthStepped(delta);
    });
    window.addSubview(popover);
    CGSize size = UIDatePickerCalendarView::preferredSize();
    panel->setFrame(popover->frameForSubviewAtRect(
        panelFrameForField(field, size, window.bounds(), popover->isLaidOutRightToLeft())));
    popover->calendarView_ = panel;
    popover->addSubview(panel);
    return popover;
}

CGRect UIDatePickerCalendarPopover::panelFrameForField(CGRect field, CGSize size, CGRect window, bool rightToLeft)
{
    CGRect area = CGRectInset(window, kWindowMargin, kWindowMargin);
    // Aligned with the field: its left edge, or its right edge where the window ends first (right
    // to left the other way round).
    CGFloat x = CGRectGetMinX(field);
    if (x + size.width > CGRectGetMaxX(area)) x = CGRectGetMaxX(field) - size.width;
    if (rightToLeft) {
        x = CGRectGetMaxX(field) - size.width;
        if (x < CGRectGetMinX(area)) x = CGRectGetMinX(field);
    }
    x = std::max(std::min(x, CGRectGetMaxX(area) - size.width), CGRectGetMinX(area));
    CGFloat below = CGRectGetMaxY(field) + kPopoverGap;
    CGFloat above = CGRectGetMinY(field) - kPopoverGap - size.height;
    CGFloat y = below;
    if (below + size.height > CGRectGetMaxY(area)) {
        if (above >= CGRectGetMinY(area))
            y = above;
        else  // room on neither side: as low as the window lets it, over the field, never above the window's top
            y = std::max(CGRectGetMaxY(area) - size.height, CGRectGetMinY(area));
    }
    return CGRectMake(std::round(x), std::round(y), size.width, size.height);
}

void UIDatePickerCalendarPopover::drawRect(Painter& painter, CGRect)
{
    // A shadow that fades out over some 8 points around the panel, darkest just below it, as a
    // desktop popover's does: layers of a faint shade, each a point wider than the one before.
    if (!calendarView_) return;
    CGRect panel = convertRectFromView(calendarView_->bounds(), calendarView_.get());  // where it stands
    for (int layer = 8; layer >= 1; --layer) {
        CGFloat spread = static_cast<CGFloat>(layer);
        painter.fillRoundedRect(CGRectOffset(CGRectInset(panel, -spread, -spread), 0, 2), 6 + spread,
                                Color{0, 0, 0, 0.028});
    }
}

void UIDatePickerCalendarPopover::touchesBegan(const UITouchSet& touches, const UIEvent&)
{
    if (touches.empty() || !handlers_.pressedOutside) return;
    // The handler may close the popover: it is held until the handler is done.
    auto self = shared_from_this();
    auto touch = *touches.begin();
    handlers_.pressedOutside(*touch);
}

void UIDatePickerCalendarPopover::showMonthOf(const UIDatePickerWallTime& time, const NSDate& selected)
{
    UIDatePickerWallTime::Wall wall = time.wallOf(selected);
    shownMonth_ = {wall.era, wall.year, wall.month};
    update(time, selected);
}

void UIDatePickerCalendarPopover::stepMonth(const UIDatePickerWallTime& time, const NSDate& selected, int delta)
{
    if (delta < 0 ? !calendarView_->canShowPrevious() : !calendarView_->canShowNext()) return;
    if (auto month = time.neighbourMonth(shownMonth_, delta < 0 ? -1 : 1)) {
        shownMonth_ = *month;
        update(time, selected);
    }
}

void UIDatePickerCalendarPopover::update(const UIDatePickerWallTime& time, const NSDate& selectedDate)
{
    using Wall = UIDatePickerWallTime::Wall;
    const NSCalendar& cal = time.calendar();
    const UIDatePickerWallTime::Month shown = shownMonth_;
    auto first = time.dateOf(Wall{shown.era, shown.year, shown.month, 1, 12, 0});
    if (!first) return;
    auto before = time.neighbourMonth(shown, -1);
    auto after = time.neighbourMonth(shown, 1);
    NSInteger days = time.daysInMonth(shown.era, shown.year, shown.month);
    NSInteger daysBefore = before ? time.daysInMonth(before->era, before->year, before->month) : 31;
    NSInteger firstWeekday = cal.firstWeekday();
    NSInteger weekdayOfFirst = cal.components(NSCalendarUnitWeekday, *first).weekday();
    if (weekdayOfFirst == NSDateComponentUndefined) weekdayOfFirst = firstWeekday;
    NSInteger lead = wrap(weekdayOfFirst - firstWeekday, 7);

    auto dayFormatter = formatterFor(cal, "d");
    auto weekdayFormatter = formatterFor(cal, "EEEEEE");
    // A year before 1000 with its four digits ("January 0001"), lest "January 1" read as a day,
    // unless the locale's pattern names the era anyway.
    std::string titlePattern = NSDateFormatter::dateFormatFromTemplate("yMMMM", 0, cal.locale()).value_or("MMMM y");
    if (shown.year < 1000 && titlePattern.find('G') == std::string::npos)
        titlePattern = NSDateFormatter::dateFormatFromTemplate("yyyyMMMM", 0, cal.locale()).value_or("MMMM yyyy");
    auto titleFormatter = formatterFor(cal, titlePattern);
    // Each day's whole date, as a screen reader says it (its year in four digits likewise).
    auto spokenFormatter = formatterFor(
        cal, NSDateFormatter::dateFormatFromTemplate(shown.year < 1000 ? "yyyyMMMMEEEEd" : "yMMMMEEEEd", 0, cal.locale())
                 .value_or("EEEE, MMMM d, y"));
    auto format = [](const std::shared_ptr<NSDateFormatter>& f, const NSDate& d) {
        return f ? f->stringFromDate(d) : std::string();
    };

    Wall selected = time.wallOf(selectedDate);
    Wall today = time.wallOf(NSDate::date());
    std::vector<UIDatePickerCalendarView::Day> cells;
    days_.clear();
    for (std::size_t i = 0; i < UIDatePickerCalendarView::kDayCount; ++i) {
        NSInteger offset = static_cast<NSInteger>(i) - lead;
        Wall cell{shown.era, shown.year, shown.month, offset + 1, 12, 0};
        bool inMonth = true;
        if (offset < 0 && before) {
            cell = Wall{before->era, before->year, before->month, daysBefore + offset + 1, 12, 0};
            inMonth = false;
        } else if (offset >= days && after) {
            cell = Wall{after->era, after->year, after->month, offset - days + 1, 12, 0};
            inMonth = false;
        }
        auto date = time.dateOf(cell);
        cells.push_back({date ? format(dayFormatter, *date) : std::to_string(cell.day), inMonth,
                         cell.isSameDay(selected), cell.isSameDay(today), date ? format(spokenFormatter, *date) : std::string()});
        days_.push_back(cell);
    }
    std::vector<std::string> weekdays;
    for (NSInteger column = 0; column < 7; ++column) {
        NSInteger weekday = wrap(firstWeekday - 1 + column, 7) + 1;
        auto date = time.dateOf(Wall{shown.era, shown.year, shown.month, 1 + wrap(weekday - weekdayOfFirst, 7), 12, 0});
        weekdays.push_back(date ? format(weekdayFormatter, *date) : std::string());
    }
    auto [lower, upper] = time.range();
    auto monthStart = time.dateOf(Wall{shown.era, shown.year, shown.month, 1, 0, 0});
    auto nextStart = after ? time.dateOf(Wall{after->era, after->year, after->month, 1, 0, 0}) : std::nullopt;
    bool canShowPrevious = before && monthStart && *monthStart > lower;
    bool canShowNext = after && nextStart && *nextStart <= upper;
    calendarView_->setContent(format(titleFormatter, *first), std::move(weekdays), std::move(cells), canShowPrevious,
                              canShowNext);
}
