#pragma once
// The month panel a date picker drops down: a title with buttons to the previous and the next
// month, a row of weekday names and six weeks of days. It only shows what it is given and reports
// clicks; the date picker works out the month (from the user's calendar), the day names and which
// day is selected, and decides what a click means.

#include "UIView.h"

#include <functional>
#include <string>
#include <vector>

class UIDatePickerCalendarView : public UIView {
public:
    struct Day {
        std::string text;
        bool inShownMonth = true;  // false for the days of the weeks' ends in the months around it
        bool selected = false;
        bool today = false;
        std::string spokenName;  // the whole date, for a screen reader ("Friday, March 14, 2031")
    };
    static constexpr std::size_t kDayCount = 42;  // six weeks

    static std::shared_ptr<UIDatePickerCalendarView> init();
    static CGSize preferredSize();

    // days has kDayCount entries (fewer are shown as empty cells), in reading order.
    void setContent(std::string title, std::vector<std::string> weekdaySymbols, std::vector<Day> days,
                    bool canShowPrevious, bool canShowNext);
    const std::string& title() const { return title_; }
    const std::vector<std::string>& weekdaySymbols() const { return weekdays_; }
    const std::vector<Day>& days() const { return days_; }
    bool canShowPrevious() const { return canShowPrevious_; }
    bool canShowNext() const { return canShowNext_; }

    // A click on a day (its index), and on the month buttons or the wheel (-1 or +1).
    void setDayHandler(std::function<void(std::size_t index)> handler) { dayHandler_ = std::move(handler); }
    void setMonthHandler(std::function<void(int delta)> handler) { monthHandler_ = std::move(handler); }

    // In the panel's coordinates.
    CGRect frameForDayAtIndex(std::size_t index) const;
    CGRect previousButtonFrame() const;
    CGRect nextButtonFrame() const;

    void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
    void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;
    void scrollWheel(const UIEvent& event) override;
    void drawRect(Painter& painter, CGRect rect) override;

    // To assistive tools: a panel "Calendar" holding the month's heading, its two month buttons
    // and the days as a calendar of six weeks (a table of cells by weekday, each named by its whole
    // date, "today" where it is,
    // the selected one selected and focused: the arrows move the focus with the day). A cell's
    // "activate" is a click on it; the buttons' "press", a click on them. A new month shown is a
    // new set of cells.
    UIAccessibilityDescription accessibilityDescription() const override;
    std::vector<std::shared_ptr<UIView>> accessibilityChildren() const override;
    // The selected day's cell, where it shows.
    std::shared_ptr<UIView> accessibilityFocusedDay() const;
    void layoutSubviews() override;

private:
    friend class UIDatePickerCalendarElement;
    void updateAccessibilityElements();
    // The elements where their parts are drawn (the month buttons and days swap sides right to left).
    void placeAccessibilityElements();

    std::string title_;
    std::vector<std::string> weekdays_;
    std::vector<Day> days_;
    bool canShowPrevious_ = true;
    bool canShowNext_ = true;
    std::function<void(std::size_t)> dayHandler_;
    std::function<void(int)> monthHandler_;
    CGPoint pressLocation_{};
    CGFloat wheelAccumulated_ = 0;
    // The table of days (a subview that draws nothing and takes no touches, so that its cells
    // have a place in the window), the heading, the month buttons and the cells.
    std::shared_ptr<UIView> grid_;
    std::vector<std::shared_ptr<UIView>> headerElements_;
    std::vector<std::shared_ptr<UIView>> dayElements_;
    std::string elementsTitle_;
};
