#pragma once
// A date and time picker built for a desktop: one bordered field whose parts (day, month, year,
// hour, minute, and the day period where the locale has a 12-hour clock) are edited in place,
// and a button that drops a month calendar down from it.
//
// The parts come from the user's locale: the pattern ICU gives for the template "yMMMdjmm"
// ("MMM d, y, h:mm a" in en_US, "d. MMM y, HH:mm" in de_DE, "y年M月d日 H:mm" in ja_JP), in its
// order and with its separators; month names and the day period are ICU's. The calendar and zone
// are the user's (NSCalendar::currentCalendar), read again whenever the picker lays out, draws or
// edits, so a changed TZ or LANG shows at the next redraw.
//
// Keyboard: the picker is one Tab stop whose parts are the steps inside it. Tab and Right move to
// the next part, Shift+Tab and Left to the previous one; Tab from the last part (Shift+Tab from
// the first) leaves the picker, and coming in by Shift+Tab starts at the last part. Up/Down step
// the focused part, wrapping the month, day, hour and minute and keeping the day valid for its
// month (31 January, one month on, is 28 or 29 February); the year does not wrap. Digits
// overwrite the focused part: a number is settled once no further digit could extend it, or when
// the part is left (a day the month cannot have, such as 31 typed while February shows, is kept
// while typing and clamped to the month's last day when the part is left). Home/End go to the
// first/last part, Space or Alt+Down opens the calendar, Escape closes the calendar, else drops
// what was typed and restores the value the picker had when it got the focus; an Escape with
// nothing to undo goes on up the responder chain.
//
// Mouse: a click on a part focuses it; while the picker has the focus, the wheel over a part
// focuses and steps it (40 points, a notch, per step, a touchpad's fractions adding up; up is
// later). Without the focus, or over the calendar button, the wheel goes on up the chain (the
// form scrolls past a picker and its value stays).
//
// The calendar is a popover: a transparent view over the whole window, added as the window's
// top subview so that it draws above everything, holding the month panel below the field (above
// it when there is no room below). A click outside the panel closes it; a click on a day picks
// that day (keeping the time of day) and closes it, as do Escape, Return (which keeps the day the
// arrows moved to) and the picker losing the focus. While it is open the
// arrows move the value by a day (Left/Right) or a week (Up/Down), and Page Up/Down turn the page.
//
// Values: a change the user makes gives a whole minute (seconds dropped). A wall time the zone
// skips moves forward by the gap's length (02:30 on a 02:00 -> 03:00 night is 03:30), a wall time
// it repeats is the earlier instant (the first 02:30); stepping a part into a skipped hour steps
// past it, so Down from 03:00 on that night reaches 01:00. Every instant from 1 January of year 1
// 00:00 to the end of 31 December 9999, in the user's zone, can be shown and chosen; dates
// outside, and outside minimumDate/maximumDate, are clamped. Value-changed actions go out once
// per change the user settles, never for setDate.

#include "NSCalendar.h"
#include "NSDate.h"
#include "NSDateFormatter.h"
#include "TextLayout.h"
#include "UIControl.h"
#include "UIDatePickerWallTime.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class UIDatePickerCalendarPopover;
class UIDatePickerCalendarView;
class UIDatePickerPartElement;

enum UIDatePickerMode {
    UIDatePickerModeTime,            // hour and minute ("jmm")
    UIDatePickerModeDate,            // day, month, year ("yMMMd")
    UIDatePickerModeDateAndTime,     // both ("yMMMdjmm"), the default
    UIDatePickerModeCountDownTimer,  // shown as UIDatePickerModeTime: the picker has no duration value
};

class UIDatePicker : public UIControl {
public:
    UIDatePicker();
    ~UIDatePicker() override;
    static std::shared_ptr<UIDatePicker> initWithFrame(CGRect frame);

    NSDate date() const { return date_; }
    // Clamped to the picker's range; a NaN date is ignored. Sends no action. Drops digits being
    // typed. The picker has nothing to animate, so animated is accepted and changes nothing.
    void setDate(const NSDate& date, bool animated = false);
    UIDatePickerMode datePickerMode() const { return mode_; }
    void setDatePickerMode(UIDatePickerMode mode);
    std::optional<NSDate> minimumDate() const { return minimumDate_; }
    void setMinimumDate(std::optional<NSDate> date);
    std::optional<NSDate> maximumDate() const { return maximumDate_; }
    void setMaximumDate(std::optional<NSDate> date);

    // What the field shows, part by part, in the locale's order.
    enum class PartKind { Literal, Year, Month, Day, Hour, Minute, DayPeriod, Other };
    struct Part {
        PartKind kind;
        std::string text;  // as drawn: digits being typed show as typed
        CGRect frame;      // in the picker's coordinates
    };
    std::vector<Part> parts() const;
    // The parts' texts joined: the value as the user reads it.
    std::string text() const;
    // The index into parts() of the part with the keyboard focus; none while the picker has none.
    std::optional<std::size_t> focusedPartIndex() const;
    CGRect calendarButtonFrame() const;

    bool isCalendarShown() const;
    void setCalendarShown(bool shown);
    // The month panel while shown.
    std::shared_ptr<UIDatePickerCalendarView> calendarView() const;

    void setEnabled(bool enabled) override;

    // To assistive tools: a date editor whose value is the date (seconds since the reference
    // date, within the range) shown as text(); setting it is the user's change. Its children are
    // its parts, as spin buttons named by what they hold ("Month", "Day", "Year", "Hour",
    // "Minute", "AM/PM"), valued by the number (the month 1-12, the hour of the day 0-23, the day
    // period 0 before noon and 1 after) and shown as drawn; a value set in range, "increment" and
    // "decrement" are the user's changes of that part, as Up and Down are. While the picker has
    // the focus, the focused part is the focused child (and the picker itself is not).
    UIAccessibilityDescription accessibilityDescription() const override;
    std::vector<std::shared_ptr<UIView>> accessibilityChildren() const override;
    bool accessibilityPerformAction(const std::string& action) override;
    bool accessibilitySetValue(double value) override;
    // While the calendar shows, the focus is on its selected day (and on no part).
    std::shared_ptr<UIView> accessibilityFocusedElement() const override;
    CGSize sizeThatFits(CGSize size) const override;
    void layoutSubviews() override;
    void drawRect(Painter& painter, CGRect rect) override;

    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override { return focused_; }
    void keyDown(const UIKey& key) override;
    void scrollWheel(const UIEvent& event) override;
    void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
    void willMoveToWindow(UIWindow* newWindow) override;

private:
    friend class UIDatePickerPartElement;
    // A wall-clock reading in the user's calendar, to the minute.
    using Wall = UIDatePickerWallTime::Wall;
    // A field of the pattern: its kind and ICU letters (the text itself for a literal), with a
    // formatter of those letters alone, the width its widest value takes, and where it is now.
    struct Field {
        PartKind kind = PartKind::Literal;
        std::string pattern;
        std::shared_ptr<NSDateFormatter> formatter;
        CGFloat widestWidth = 0;
        CGFloat x = 0;
        CGFloat width = 0;
        bool editable() const { return kind != PartKind::Literal && kind != PartKind::Other; }
    };
    // The calendar, re-read from the environment; rebuilds the fields when it changed.
    const NSCalendar& calendar() const;
    void rebuildFields() const;
    void layoutFields() const;
    // Left (-1) or Right (+1): the part beside the focused one on that side of the screen.
    bool moveFocusVisually(int direction);
    std::string fieldText(std::size_t index) const;
    // The wall-time arithmetic in the calendar as it is now, within the picker's range.
    UIDatePickerWallTime wallTime() const;
    Wall wallOf(const NSDate& date) const { return wallTime().wallOf(date); }
    // The instant of a wall time: the month and day made valid, the range applied (the value as
    // it is where the calendar has none).
    NSDate resolve(Wall wall) const;
    NSDate clampToRange(NSDate date) const { return wallTime().clamp(date); }

    // Editing.
    std::optional<std::size_t> editableField(std::size_t from, int direction) const;
    std::optional<std::size_t> fieldAt(CGPoint point) const;
    void focusField(std::optional<std::size_t> index);
    bool moveFocus(int direction);
    void stepField(std::size_t index, int delta);
    void typeDigit(int digit);
    void typeLetter(const std::string& characters);
    NSInteger typingMaximum(const Field& field) const;
    // Applies the digits typed into the focused part, clamped, as a user change.
    void settleTyping();
    bool restoreEditStart();
    // A change the user made: the value becomes date, and the action goes out if it differs.
    void commitUserDate(const NSDate& date);
    void valueDidChange();
    void focusedElementDidChange();

    // The calendar popover.
    void stepCalendarMonth(int delta);
    void pickCalendarDay(const Wall& day);
    // A press on the popover beside its panel: closes it, and on a part focuses that part.
    void calendarPressedOutside(const UITouch& touch);
    // Moves the value by whole days, keeping the time of day.
    // The keyboard's month: the same day (or the month's last) a month on, shown.
    void moveMonth(int delta);
    void moveDay(NSInteger days);

    NSDate date_;
    UIDatePickerMode mode_ = UIDatePickerModeDateAndTime;
    std::optional<NSDate> minimumDate_;
    std::optional<NSDate> maximumDate_;

    mutable std::shared_ptr<NSCalendar> calendar_;  // what the fields were made for
    mutable std::vector<Field> fields_;
    // The parts' text as one line, where it reads right to left or the view is laid out so:
    // the text, its layout and where it starts.
    struct Line {
        std::string text;
        TextLayout layout;
        CGFloat x = 0;
    };
    mutable std::optional<Line> line_;
    mutable UIDatePickerMode fieldsMode_ = UIDatePickerModeDateAndTime;
    mutable std::shared_ptr<NSCalendar> gregorian_;  // for the year 1 ... 9999 range, in the same zone

    bool focused_ = false;
    std::optional<std::size_t> focusedField_;
    std::string typed_;  // ASCII digits typed into the focused part, not yet settled
    NSDate editStart_;
    std::optional<std::size_t> wheelField_;
    CGFloat wheelAccumulated_ = 0;

    std::shared_ptr<UIDatePickerCalendarPopover> popover_;

    // The parts' accessibility elements, one per editable field, made when first asked for.
    mutable std::vector<std::shared_ptr<UIDatePickerPartElement>> accessibilityParts_;
    // What a part's element shows and sets (the numbers above).
    std::optional<UIAccessibilityValue> partValue(std::size_t index) const;
    bool setPartValue(std::size_t index, double value);
};
