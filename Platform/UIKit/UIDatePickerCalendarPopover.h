#pragma once
// A date picker's month calendar as a popover: a transparent view over the whole window (added
// as the window's top subview, so it draws above everything) holding the month panel, with a soft
// shadow around it as desktop popovers have, aligned with the picker's field: below it where
// there is room, else above it, else as near as the window allows (over the field). It works out what the panel
// shows (the month's days in the user's calendar, the weeks' ends from the months around it, the
// weekday names, the selected day and today) and what its cells stand for; the picker decides
// what a pick means. A press outside the panel and the wheel go no further than the popover.

#include "UIDatePickerWallTime.h"
#include "UIView.h"

#include <functional>
#include <memory>
#include <vector>

class UIDatePickerCalendarView;
class UITouch;
class UIWindow;

class UIDatePickerCalendarPopover : public UIView {
public:
    struct Handlers {
        std::function<void(const UIDatePickerWallTime::Wall& day)> dayPicked;  // a click on a day
        std::function<void(int delta)> monthStepped;  // the panel's month buttons or its wheel
        std::function<void(const UITouch& touch)> pressedOutside;  // a press beside the panel
    };

    // Over the window, the panel placed by the field's rectangle (in window coordinates).
    // Laid out in the field's direction (right to left: under its right end, weeks from the right).
    static std::shared_ptr<UIDatePickerCalendarPopover> initInWindow(UIWindow& window, CGRect field, Handlers handlers,
                                                                     UIUserInterfaceLayoutDirection direction);

    // Where a panel of that size goes for a field (both in window coordinates) in a window's
    // bounds: its left edge on the field's (its right edge on the field's where the window has no
    // room to the right), a small gap below the field, or above it, and always inside the window
    // when it fits there at all. Right to left, its right edge on the field's first.
    static CGRect panelFrameForField(CGRect field, CGSize size, CGRect window, bool rightToLeft = false);

    std::shared_ptr<UIDatePickerCalendarView> calendarView() const { return calendarView_; }
    // Shows the month of the selected instant.
    void showMonthOf(const UIDatePickerWallTime& time, const NSDate& selected);
    // Shows the month before (-1) or after (+1) when the range reaches it.
    void stepMonth(const UIDatePickerWallTime& time, const NSDate& selected, int delta);

    void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
    void scrollWheel(const UIEvent& event) override {}  // the page under an open calendar stays put
    void drawRect(Painter& painter, CGRect rect) override;

private:
    void update(const UIDatePickerWallTime& time, const NSDate& selected);

    Handlers handlers_;
    std::shared_ptr<UIDatePickerCalendarView> calendarView_;
    UIDatePickerWallTime::Month shownMonth_;
    std::vector<UIDatePickerWallTime::Wall> days_;  // what each cell of the panel stands for
};
