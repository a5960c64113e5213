#include "UIDatePicker.h"
#include "NSLocalizedString.h"

#include "NSClassRegistry.h"
#include "NSException.h"
#include "NSLog.h"
#include "TextLayout.h"
#include "UIDatePickerCalendarPopover.h"
#include "UIDatePickerCalendarView.h"
#include "UINibProperties.h"
#include "UITouch.h"
#include "UIWindow.h"

#include <algorithm>
#include <cmath>

MIRELDA_REGISTER_SUBCLASS(UIDatePicker, UIControl);
MIRELDA_REGISTER_PROPERTIES(UIDatePicker, rows)
{
    using namespace UINibDecode;
    static const auto modes = named<UIDatePickerMode>("UIDatePickerMode", {{"time", UIDatePickerModeTime},
                                                                           {"date", UIDatePickerModeDate},
                                                                           {"dateAndTime", UIDatePickerModeDateAndTime},
                                                                           {"countDownTimer", UIDatePickerModeCountDownTimer}});
    // Refuses a value that is not a date, and also a NaN date: setDate would ignore NaN without a
    // word, so the error is raised here, where the property is read.
    auto date = [](const NSPropertyListValue& value) {
        if (const NSDate* d = value.get<NSDate>(); d && !std::isnan(d->timeIntervalSinceReferenceDate())) return *d;
        throw UINibValueError{"must be a date (<date>2026-12-22T09:30:00Z</date>)"};
    };
    rows.property("datePickerMode", modes, &UIDatePicker::setDatePickerMode)
        .property("date", date, [](UIDatePicker& picker, NSDate d) { picker.setDate(d, false); })
        .property("minimumDate", date, [](UIDatePicker& picker, NSDate d) { picker.setMinimumDate(d); })
        .property("maximumDate", date, [](UIDatePicker& picker, NSDate d) { picker.setMaximumDate(d); });
}

namespace {
constexpr CGFloat kFieldInset = 8;       // between the border and the first part
constexpr CGFloat kHighlightOutset = 2;  // the focused part's highlight reaches this far past its text
constexpr CGFloat kButtonWidth = 30;     // the calendar button at the right
constexpr CGFloat kDefaultHeight = 32;
constexpr CGFloat kCornerRadius = 5;
constexpr CGFloat kWheelStep = 40;       // the hosts' points per wheel notch

constexpr Color kBorder{0.62, 0.64, 0.68, 1};
constexpr Color kText{0.1, 0.1, 0.12, 1};
constexpr Color kDisabledText{0.6, 0.6, 0.62, 1};
constexpr Color kAccent{0.16, 0.42, 0.86, 1};


Font partFont() { return Font::system(15); }

// Rounding up keeps a part from being a fraction narrower than its text. Since the first part
// starts at a whole point, the following ones do too.
CGFloat textWidth(const std::string& text)
{
    return text.empty() ? 0 : std::ceil(partFont().sizeOfText(text).width);
}

// These are templates, not patterns: the locale decides order and separators. The letter j asks
// for the hour in the locale's own 12- or 24-hour style, which may bring a day period along. The
// countdown mode shares the plain time template.
const char* skeletonForMode(UIDatePickerMode mode)
{
    switch (mode) {
    case UIDatePickerModeDate: return "yMMMd";
    case UIDatePickerModeDateAndTime: return "yMMMdjmm";
    case UIDatePickerModeTime:
    case UIDatePickerModeCountDownTimer: break;
    }
    return "jmm";
}

bool modeHasDate(UIDatePickerMode mode) { return mode == UIDatePickerModeDate || mode == UIDatePickerModeDateAndTime; }

// Letters that are not listed, such as the weekday's E, become Other: the part is drawn, but
// stepping and typing pass it by.
UIDatePicker::PartKind kindOfLetter(char letter)
{
    using Kind = UIDatePicker::PartKind;
    switch (letter) {
    case 'y': case 'u': case 'r': return Kind::Year;
    case 'M': case 'L': return Kind::Month;
    case 'd': return Kind::Day;
    case 'h': case 'H': case 'K': case 'k': return Kind::Hour;
    case 'm': return Kind::Minute;
    case 'a': case 'b': case 'B': return Kind::DayPeriod;
    default: return Kind::Other;
    }
}

bool isPatternLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A pattern's runs: fields (runs of one letter) and literal text (quotes removed, '' is a quote).
std::vector<std::pair<bool, std::string>> splitPattern(const std::string& pattern)
{
    std::vector<std::pair<bool, std::string>> runs;  // (is a field, text)
    // Joins neighbouring literal pieces, so that quoted and unquoted text make one run. For "d
    // 'de' MMM" the space, the quoted word and the next space end up as the single literal " de "
    // between two fields.
    auto appendLiteral = [&](const std::string& text) {
        if (text.empty()) return;
        if (!runs.empty() && !runs.back().first) runs.back().second += text;
        else runs.emplace_back(false, text);
    };
    for (std::size_t i = 0; i < pattern.size();) {
        char c = pattern[i];
        if (c == '\'') {
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                appendLiteral("'");
                i += 2;
                continue;
            }
            // Inside quotes letters are plain text, and a doubled quote stands for one quote. If
            // the closing quote is absent, the rest of the pattern is taken as literal text.
            std::string text;
            for (++i; i < pattern.size(); ++i) {
                if (pattern[i] == '\'') {
                    if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                        text += '\'';
                        ++i;
                    } else {
                        ++i;
                        break;
                    }
                } else {
                    text += pattern[i];
                }
            }
            appendLiteral(text);
        } else if (isPatternLetter(c)) {
            // A run ends where the letter changes, so "MMMyy" gives two fields even with nothing
            // between them. The run's length is kept because it selects the style, such as a short
            // name or two digits.
            std::size_t end = i;
            while (end < pattern.size() && pattern[end] == c) ++end;
            runs.emplace_back(true, pattern.substr(i, end - i));
            i = end;
        } else {
            appendLiteral(std::string(1, c));
            ++i;
        }
    }
    return runs;
}

// The first character of a UTF-8 text, lower-cased when it is ASCII.
std::string firstCharacter(const std::string& text)
{
    if (text.empty()) return {};
    // Continuation bytes in UTF-8 have 10 as their top two bits, which is what the mask tests.
    // Taking them along keeps a character of several bytes whole, so that it can be compared with
    // the start of a day period's text.
    std::size_t length = 1;
    while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) ++length;
    std::string first = text.substr(0, length);
    if (length == 1 && first[0] >= 'A' && first[0] <= 'Z') first[0] = static_cast<char>(first[0] - 'A' + 'a');
    return first;
}

std::shared_ptr<NSDateFormatter> formatterFor(const NSCalendar& calendar, const std::string& pattern)
{
    return UIDatePickerWallTime::formatterFor(calendar, pattern);
}
}  // namespace

UIDatePicker::UIDatePicker() : date_(NSDate::date())
{
    // The start value is now, rounded down to a whole minute: 125 seconds become floor(2.08) * 60
    // = 120. Clamping also builds the calendar and the parts for the first time.
    date_ = clampToRange(NSDate(std::floor(date_.timeIntervalSinceReferenceDate() / 60) * 60));
    editStart_ = date_;
}

UIDatePicker::~UIDatePicker()
{
    // The window holds the popover as a subview too, so letting go of popover_ alone would leave
    // it covering the window.
    if (popover_) popover_->removeFromSuperview();
}

std::shared_ptr<UIDatePicker> UIDatePicker::initWithFrame(CGRect frame)
{
    auto picker = std::make_shared<UIDatePicker>();
    picker->setupWithFrame(frame);
    return picker;
}

// ---- the environment and the fields ---------------------------------------------------------------

const NSCalendar& UIDatePicker::calendar() const
{
    auto current = NSCalendar::currentCalendar();
    if (current != calendar_ || fieldsMode_ != mode_ || fields_.empty()) {
        bool zoneChanged = !calendar_ || !(calendar_->timeZone() == current->timeZone());
        calendar_ = current;
        if (zoneChanged || !gregorian_)
            gregorian_ = UIDatePickerWallTime::gregorianCalendarFor(*current);
        rebuildFields();
    }
    return *calendar_;
}

void UIDatePicker::rebuildFields() const
{
    // Reads calendar_ directly: calendar() sees an empty fields_ as a reason to rebuild, so
    // calling it from here would recurse without end.
    const NSCalendar& cal = *calendar_;
    fieldsMode_ = mode_;
    fields_.clear();
    std::string pattern = NSDateFormatter::dateFormatFromTemplate(skeletonForMode(mode_), 0, cal.locale())
                              .value_or(modeHasDate(mode_) ? "y-MM-dd HH:mm" : "HH:mm");
    auto sample = [&](NSInteger month, NSInteger day, NSInteger hour, NSInteger minute, NSInteger year) {
        NSDateComponents c;
        c.setYear(year);
        c.setMonth(month);
        c.setDay(day);
        c.setHour(hour);
        c.setMinute(minute);
        return cal.dateFromComponents(c).value_or(NSDate());
    };
    for (const auto& [isField, text] : splitPattern(pattern)) {
        Field field;
        field.pattern = text;
        if (!isField) {
            // A literal never changes, so its widest width is simply the width of its text, and it
            // needs no formatter.
            field.widestWidth = textWidth(text);
            fields_.push_back(std::move(field));
            continue;
        }
        field.kind = kindOfLetter(text[0]);
        field.formatter = formatterFor(cal, text);
        // Without a formatter there is no text to show, so the part is demoted to Other and cannot
        // be stepped or typed into.
        if (!field.formatter) field.kind = PartKind::Other;
        // The widest value the part can show: the width the picker asks for.
        std::vector<NSDate> samples;
        // Month names vary freely in width, so the twelve are measured one by one, as are the 24
        // hours. Years, days and minutes make do with two samples that have their full number of
        // digits. The samples are made in the user's calendar, so 2000 is a year in that
        // calendar's count.
        switch (field.kind) {
        case PartKind::Year: samples = {sample(1, 1, 12, 0, 2000), sample(1, 1, 12, 0, 8888)}; break;
        case PartKind::Month:
            for (NSInteger m = 1; m <= 12; ++m) samples.push_back(sample(m, 1, 12, 0, 2001));
            break;
        case PartKind::Day: samples = {sample(1, 28, 12, 0, 2001), sample(1, 30, 12, 0, 2001)}; break;
        case PartKind::Hour:
            for (NSInteger h = 0; h < 24; ++h) samples.push_back(sample(1, 1, h, 0, 2001));
            break;
        case PartKind::Minute: samples = {sample(1, 1, 12, 0, 2001), sample(1, 1, 12, 48, 2001)}; break;
        case PartKind::DayPeriod: samples = {sample(1, 1, 1, 0, 2001), sample(1, 1, 13, 0, 2001)}; break;
        case PartKind::Literal:
        case PartKind::Other: samples = {sample(1, 1, 12, 0, 2001)}; break;
        }
        for (const NSDate& d : samples)
            if (field.formatter) field.widestWidth = std::max(field.widestWidth, textWidth(field.formatter->stringFromDate(d)));
        fields_.push_back(std::move(field));
    }
}

// Each part as wide as its text (digits being typed included), one after the other.
void UIDatePicker::layoutFields() const
{
    calendar();
    CGFloat x = kFieldInset;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        Field& field = fields_[i];
        field.x = x;
        field.width = textWidth(fieldText(i));
        if (field.editable()) field.width = std::max(field.width, textWidth("0"));
        x += field.width;
    }
    if (fields_.empty()) {
        line_.reset();
        return;
    }
    // A date that reads right to left (a Hebrew or an Arabic one), and every date in a view laid
    // out right to left, is one line drawn as the whole reads (the day of a Hebrew date at the
    // right, the time's hour still left of its minutes; an English date as it reads); each part
    // is where that line puts its text, at the start of the field: the right, right to left.
    bool rightToLeft = isLaidOutRightToLeft();
    // A right-to-left mark gives the text its direction where nothing else in it does.
    std::string joined = rightToLeft ? "\u200F" : "";
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        starts.push_back(joined.size());
        joined += fieldText(i);
    }
    if (!line_ || line_->text != joined) line_ = Line{joined, TextLayout(joined, partFont()), 0};
    const TextLayout& line = line_->layout;
    if (!rightToLeft && !line.isRightToLeft()) {
        line_.reset();  // the parts one after another, as placed above
        return;
    }
    CGRect button = calendarButtonFrame();
    line_->x = rightToLeft ? std::max(CGRectGetWidth(bounds()) - kFieldInset - std::ceil(line.size().width),
                                      CGRectGetMaxX(button) + kFieldInset)
                           : kFieldInset;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        std::size_t end = i + 1 < fields_.size() ? starts[i + 1] : joined.size();
        CGRect extent = CGRectZero;
        for (CGRect r : line.rectsForRange(starts[i], end)) extent = CGRectUnion(extent, r);
        fields_[i].x = line_->x + extent.origin.x;
        fields_[i].width = extent.size.width;
    }
}

std::string UIDatePicker::fieldText(std::size_t index) const
{
    calendar();
    if (index >= fields_.size()) return {};
    const Field& field = fields_[index];
    if (field.kind == PartKind::Literal) return field.pattern;
    // Typed digits replace the formatted value only on screen; date_ stays as it was until
    // settleTyping. Once typed_ is empty again, the date's own text comes back.
    if (focused_ && focusedField_ == index && !typed_.empty()) return typed_;
    return field.formatter ? field.formatter->stringFromDate(date_) : std::string();
}

std::vector<UIDatePicker::Part> UIDatePicker::parts() const
{
    layoutFields();
    std::vector<Part> result;
    CGFloat height = CGRectGetHeight(bounds());
    for (std::size_t i = 0; i < fields_.size(); ++i)
        result.push_back(Part{fields_[i].kind, fieldText(i), CGRectMake(fields_[i].x, 0, fields_[i].width, height)});
    return result;
}

std::string UIDatePicker::text() const
{
    std::string joined;
    for (const auto& part : parts()) joined += part.text;
    return joined;
}

std::optional<std::size_t> UIDatePicker::focusedPartIndex() const { return focused_ ? focusedField_ : std::nullopt; }

CGRect UIDatePicker::calendarButtonFrame() const
{
    if (!modeHasDate(mode_)) return CGRectZero;
    CGRect b = bounds();
    // At the end: the left laid out right to left.
    return CGRectMake(isLaidOutRightToLeft() ? 0 : CGRectGetWidth(b) - kButtonWidth, 0, kButtonWidth, CGRectGetHeight(b));
}

// ---- values ---------------------------------------------------------------------------------------

UIDatePickerWallTime UIDatePicker::wallTime() const
{
    const NSCalendar& cal = calendar();
    return UIDatePickerWallTime(cal, *gregorian_, minimumDate_, maximumDate_);
}

NSDate UIDatePicker::resolve(Wall wall) const { return wallTime().resolve(wall).value_or(date_); }

// Setting the date from code drops half-typed digits, clamps, and sends no ValueChanged event. It
// also moves editStart_, so Escape returns to this date and not to an older one. NaN is ignored,
// since it has no order and could not be clamped.
void UIDatePicker::setDate(const NSDate& date, bool)
{
    if (std::isnan(date.timeIntervalSinceReferenceDate())) return;
    typed_.clear();
    date_ = clampToRange(date);
    editStart_ = date_;
    valueDidChange();
}

void UIDatePicker::setDatePickerMode(UIDatePickerMode mode)
{
    if (mode == mode_) return;
    // The digits belong to a part of the old mode, so they are dropped rather than settled into
    // whatever part comes to have the same index.
    typed_.clear();
    mode_ = mode;
    if (!modeHasDate(mode)) setCalendarShown(false);
    calendar();
    // The old index may now be a separator or another part, or lie past the end, so a focused
    // picker starts over at its first editable part.
    if (focusedField_) focusedField_ = editableField(0, 0);
    setNeedsDisplay();
}

void UIDatePicker::setMinimumDate(std::optional<NSDate> date)
{
    minimumDate_ = date;
    // A new limit can move the date. As with setDate no ValueChanged event is sent, because the
    // change does not come from the user.
    date_ = clampToRange(date_);
    valueDidChange();
}

void UIDatePicker::setMaximumDate(std::optional<NSDate> date)
{
    maximumDate_ = date;
    date_ = clampToRange(date_);
    valueDidChange();
}

// The way by which user edits reach date_; the caller passes a date already in range. An unchanged
// date still needs a redraw, because typed digits may have to give way to the formatted text, but
// it sends no event.
void UIDatePicker::commitUserDate(const NSDate& date)
{
    if (date == date_) {
        setNeedsDisplay();
        return;
    }
    date_ = date;
    valueDidChange();
    // Sent last, when the date, the notification and an open calendar already agree, because a
    // handler may read the picker or set it again.
    sendActionsForControlEvents(UIControlEventValueChanged);
}

// One part of the picker to assistive tools: a spin button that is not a subview (the picker
// draws it), standing for the editable field at `index`.
class UIDatePickerPartElement : public UIView {
public:
    // Weak, since the picker keeps these elements in accessibilityParts_. Once the picker is gone,
    // the description is empty and actions report failure.
    std::weak_ptr<UIDatePicker> picker;
    std::size_t index = 0;
    UIDatePicker::PartKind kind = UIDatePicker::PartKind::Other;

    static const char* nameOf(UIDatePicker::PartKind kind)
    {
        switch (kind) {
        case UIDatePicker::PartKind::Year: return "Year";
        case UIDatePicker::PartKind::Month: return "Month";
        case UIDatePicker::PartKind::Day: return "Day";
        case UIDatePicker::PartKind::Hour: return "Hour";
        case UIDatePicker::PartKind::Minute: return "Minute";
        case UIDatePicker::PartKind::DayPeriod: return "AM/PM";
        case UIDatePicker::PartKind::Literal:
        case UIDatePicker::PartKind::Other: break;
        }
        return "";
    }

    std::shared_ptr<UIView> accessibilityContainer() const override { return picker.lock(); }
    UIAccessibilityDescription accessibilityDescription() const override
    {
        UIAccessibilityDescription description;
        auto owner = picker.lock();
        if (!owner) return description;
        description.role = UIAccessibilityRole::SpinButton;
        description.name = NSLocalizedString(nameOf(kind));
        description.states = UIAccessibilityStateFocusable;
        if (owner->isEnabled()) description.states |= UIAccessibilityStateEnabled | UIAccessibilityStateEditable;
        if (owner->focusedPartIndex() == index && !owner->isCalendarShown()) description.states |= UIAccessibilityStateFocused;
        description.actions = {"increment", "decrement"};
        description.value = owner->partValue(index);
        // What the screen shows ("Mar", "PM", "05"), read as the part's text besides its number.
        if (description.value) description.text = UIAccessibilityText{description.value->text, 0, 0, 0, false};
        return description;
    }
    bool accessibilityPerformAction(const std::string& action) override
    {
        auto owner = picker.lock();
        if (!owner || !owner->isEnabled() || (action != "increment" && action != "decrement")) return false;
        owner->stepField(index, action == "increment" ? 1 : -1);
        return true;
    }
    bool accessibilitySetValue(double value) override
    {
        auto owner = picker.lock();
        return owner && owner->setPartValue(index, value);
    }
    // Focusing the part focuses the picker on it (as a click on it does).
    bool becomeFirstResponder() override
    {
        auto owner = picker.lock();
        if (!owner || !owner->becomeFirstResponder()) return false;
        owner->focusField(index);
        return true;
    }
};

std::vector<std::shared_ptr<UIView>> UIDatePicker::accessibilityChildren() const
{
    calendar();
    layoutFields();
    // The elements act on the picker, so they need a pointer that is not const even though this
    // query is.
    auto self = std::static_pointer_cast<UIDatePicker>(std::const_pointer_cast<NSObject>(weak_from_this().lock()));
    std::vector<std::shared_ptr<UIView>> children;
    std::size_t count = 0;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (!fields_[i].editable()) continue;
        // An element keeps standing for the same part while the fields stay as they are; another
        // part there (a new mode or locale) is another element.
        if (count == accessibilityParts_.size()) accessibilityParts_.push_back(nullptr);
        auto& element = accessibilityParts_[count++];
        if (!element || element->index != i || element->kind != fields_[i].kind) {
            element = std::make_shared<UIDatePickerPartElement>();
            element->picker = self;
            element->index = i;
            element->kind = fields_[i].kind;
        }
        // Set on each query, because the parts move whenever the text before them changes width.
        element->setFrame(CGRectMake(fields_[i].x, 0, fields_[i].width, CGRectGetHeight(bounds())));
        children.push_back(element);
    }
    // Drops elements left over from a mode or locale with more editable parts.
    accessibilityParts_.resize(count);
    return children;
}

std::optional<UIAccessibilityValue> UIDatePicker::partValue(std::size_t index) const
{
    calendar();
    if (index >= fields_.size()) return std::nullopt;
    Wall wall = wallOf(date_);
    UIAccessibilityValue value;
    value.text = fieldText(index);
    auto set = [&](NSInteger current, NSInteger minimum, NSInteger maximum) {
        value.current = static_cast<double>(current);
        value.minimum = static_cast<double>(minimum);
        value.maximum = static_cast<double>(maximum);
    };
    switch (fields_[index].kind) {
    case PartKind::Year: set(wall.year, 1, 9999); break;
    case PartKind::Month: set(wall.month, 1, wallTime().monthsInYear(wall.era, wall.year)); break;
    case PartKind::Day: set(wall.day, 1, wallTime().daysInMonth(wall.era, wall.year, wall.month)); break;
    case PartKind::Hour: set(wall.hour, 0, 23); break;
    case PartKind::Minute: set(wall.minute, 0, 59); break;
    case PartKind::DayPeriod: set(wall.hour >= 12 ? 1 : 0, 0, 1); break;
    case PartKind::Literal:
    case PartKind::Other: return std::nullopt;
    }
    return value;
}

bool UIDatePicker::setPartValue(std::size_t index, double value)
{
    auto shown = partValue(index);
    // A value the part cannot take changes nothing.
    if (!isEnabled() || !shown || !std::isfinite(value)) return false;
    auto number = static_cast<NSInteger>(std::llround(value));
    // A day the month does not have (31 in April) is its last day, as a month stepped to a
    // shorter one keeps the day valid; anything else out of range changes nothing.
    if (fields_[index].kind == PartKind::Day && number > shown->maximum && number <= 31) {
        number = static_cast<NSInteger>(shown->maximum);
        if (number == static_cast<NSInteger>(shown->current)) return false;
    }
    if (number < shown->minimum || number > shown->maximum) return false;
    if (focused_ && focusedField_ == index) typed_.clear();
    else settleTyping();
    Wall wall = wallOf(date_);
    switch (fields_[index].kind) {
    case PartKind::Year: wall.year = number; break;
    case PartKind::Month: wall.month = number; break;
    case PartKind::Day: wall.day = number; break;
    case PartKind::Hour: wall.hour = number; break;
    case PartKind::Minute: wall.minute = number; break;
    case PartKind::DayPeriod: wall.hour = wall.hour % 12 + 12 * number; break;
    case PartKind::Literal:
    case PartKind::Other: return false;
    }
    commitUserDate(resolve(wall));
    return true;
}

UIAccessibilityDescription UIDatePicker::accessibilityDescription() const
{
    UIAccessibilityDescription description = UIControl::accessibilityDescription();
    description.role = UIAccessibilityRole::DateEditor;
    description.actions = {"activate"};
    // The focus is on a part.
    if (focusedPartIndex()) description.states &= ~unsigned(UIAccessibilityStateFocused);
    auto [lower, upper] = wallTime().range();
    std::string shown = text();
    if (auto part = focusedPartIndex()) description.description = parts()[*part].text;
    description.value = UIAccessibilityValue{date_.timeIntervalSinceReferenceDate(),
                                             lower.timeIntervalSinceReferenceDate(),
                                             upper.timeIntervalSinceReferenceDate(), 60, shown};
    if (!accessibilityLabel()) description.name = shown;
    return description;
}

std::shared_ptr<UIView> UIDatePicker::accessibilityFocusedElement() const
{
    auto panel = calendarView();
    return panel && focused_ ? panel->accessibilityFocusedDay() : nullptr;
}

// The focus moved inside the picker in a way the window did not see (the calendar opening or
// closing, its day moving): assistive tools are told as for a new first responder.
void UIDatePicker::focusedElementDidChange()
{
    if (auto w = window(); w && focused_) UIAccessibility::post(UIAccessibilityNotification::FocusChanged, *w);
}

bool UIDatePicker::accessibilityPerformAction(const std::string& action)
{
    return action == "activate" && isEnabled() && becomeFirstResponder();
}

bool UIDatePicker::accessibilitySetValue(double value)
{
    // NaN has to be refused before clamping, as its comparisons are all false and it would pass
    // through. An infinite value simply ends up at a limit of the range.
    if (!isEnabled() || std::isnan(value)) return false;
    typed_.clear();
    commitUserDate(clampToRange(NSDate::dateWithTimeIntervalSinceReferenceDate(value)));
    return true;
}

void UIDatePicker::valueDidChange()
{
    UIAccessibility::post(UIAccessibilityNotification::DescriptionChanged, *this);
    setNeedsDisplay();
    if (popover_) {
        popover_->showMonthOf(wallTime(), date_);
        focusedElementDidChange();
    }
}

// ---- editing --------------------------------------------------------------------------------------

// The next editable field from `from` in the direction (+1, -1); direction 0 looks at `from`
// itself first and then forward.
std::optional<std::size_t> UIDatePicker::editableField(std::size_t from, int direction) const
{
    calendar();
    auto n = static_cast<std::ptrdiff_t>(fields_.size());
    // A direction starts the search beside `from`, so passing fields_.size() with -1 begins at the
    // last part, and (0, 0) finds the first. The index is signed so that a backward search can run
    // down to -1 and stop.
    std::ptrdiff_t i = static_cast<std::ptrdiff_t>(from) + (direction < 0 ? -1 : direction > 0 ? 1 : 0);
    int step = direction < 0 ? -1 : 1;
    for (; i >= 0 && i < n; i += step)
        if (fields_[static_cast<std::size_t>(i)].editable()) return static_cast<std::size_t>(i);
    return std::nullopt;
}

std::optional<std::size_t> UIDatePicker::fieldAt(CGPoint point) const
{
    calendar();
    layoutFields();
    CGRect button = calendarButtonFrame();
    if (!CGRectIsEmpty(button) &&
        (isLaidOutRightToLeft() ? point.x <= CGRectGetMaxX(button) : point.x >= CGRectGetMinX(button)))
        return std::nullopt;
    std::optional<std::size_t> nearest;
    CGFloat best = 0;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (!fields_[i].editable()) continue;
        CGFloat left = fields_[i].x, right = left + fields_[i].width;
        CGFloat distance = point.x < left ? left - point.x : point.x > right ? point.x - right : 0;
        if (!nearest || distance < best) {
            nearest = i;
            best = distance;
        }
    }
    return nearest;
}

void UIDatePicker::focusField(std::optional<std::size_t> index)
{
    // Asking for the part that already has the focus leaves its typed digits alone. Otherwise they
    // are settled first, because settleTyping applies them to focusedField_, which still has to
    // name the old part.
    if (index == focusedField_) return;
    settleTyping();
    focusedField_ = index;
    setNeedsDisplay();
    UIAccessibility::post(UIAccessibilityNotification::DescriptionChanged, *this);
}

// False means there is no further part that way. Tab uses this to let the focus leave the picker,
// so the digits are settled here as well.
bool UIDatePicker::moveFocus(int direction)
{
    if (!focusedField_) return false;
    auto next = editableField(*focusedField_, direction);
    if (!next) {
        settleTyping();
        return false;
    }
    focusField(next);
    return true;
}

bool UIDatePicker::moveFocusVisually(int direction)
{
    layoutFields();
    if (!line_) return moveFocus(direction);
    if (!focusedField_) return false;
    // The nearest editable part on that side, as the parts stand.
    CGFloat from = fields_[*focusedField_].x;
    std::optional<std::size_t> next;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (!fields_[i].editable() || i == *focusedField_) continue;
        CGFloat x = fields_[i].x;
        if (direction < 0 ? x >= from : x <= from) continue;
        if (!next || (direction < 0 ? x > fields_[*next].x : x < fields_[*next].x)) next = i;
    }
    if (!next) {
        settleTyping();
        return false;
    }
    focusField(next);
    return true;
}

void UIDatePicker::stepField(std::size_t index, int delta)
{
    settleTyping();
    calendar();
    if (index >= fields_.size()) return;
    std::optional<UIDatePickerWallTime::Unit> unit;
    switch (fields_[index].kind) {
    case PartKind::Year: unit = UIDatePickerWallTime::Unit::Year; break;
    case PartKind::Month: unit = UIDatePickerWallTime::Unit::Month; break;
    case PartKind::Day: unit = UIDatePickerWallTime::Unit::Day; break;
    case PartKind::Hour: unit = UIDatePickerWallTime::Unit::Hour; break;
    case PartKind::Minute: unit = UIDatePickerWallTime::Unit::Minute; break;
    case PartKind::DayPeriod: unit = UIDatePickerWallTime::Unit::DayPeriod; break;
    case PartKind::Literal:
    case PartKind::Other: return;
    }
    if (auto next = wallTime().stepped(date_, *unit, delta)) commitUserDate(*next);
}

// The largest number that can be typed into a part; 0 means that the part takes no digits. Hours
// depend on the pattern letter: h runs 1-12, K 0-11, k 1-24 and H 0-23. The day's limit ignores
// the current month, which typeDigit and resolve look at later.
NSInteger UIDatePicker::typingMaximum(const Field& field) const
{
    switch (field.kind) {
    case PartKind::Year: return 9999;
    case PartKind::Month: return 12;
    case PartKind::Day: return 31;
    case PartKind::Hour:
        switch (field.pattern[0]) {
        case 'h': return 12;
        case 'K': return 11;
        case 'k': return 24;
        default: return 23;
        }
    case PartKind::Minute: return 59;
    default: return 0;
    }
}

void UIDatePicker::typeDigit(int digit)
{
    calendar();
    if (!focusedField_ || *focusedField_ >= fields_.size()) return;
    const Field field = fields_[*focusedField_];
    NSInteger maximum = typingMaximum(field);
    if (maximum == 0) return;
    std::string candidate = typed_ + static_cast<char>('0' + digit);
    if (std::stoll(candidate) > maximum) candidate = std::string(1, static_cast<char>('0' + digit));
    typed_ = candidate;
    NSInteger value = std::stoll(typed_);
    std::size_t maximumDigits = std::to_string(maximum).size();
    bool complete = typed_.size() >= maximumDigits || value * 10 > maximum;
    // A complete number is settled at once when it is a valid value here; one that is not (day
    // 31 while February shows, month 0) waits for the part to be left, and is clamped then.
    bool valid = true;
    Wall wall = wallOf(date_);
    switch (field.kind) {
    case PartKind::Year: valid = value >= 1; break;
    case PartKind::Month: valid = value >= 1 && value <= wallTime().monthsInYear(wall.era, wall.year); break;
    case PartKind::Day: valid = value >= 1 && value <= wallTime().daysInMonth(wall.era, wall.year, wall.month); break;
    case PartKind::Hour: valid = field.pattern[0] == 'h' || field.pattern[0] == 'k' ? value >= 1 : true; break;
    default: break;
    }
    if (complete && valid) settleTyping();
    else setNeedsDisplay();
}

void UIDatePicker::typeLetter(const std::string& characters)
{
    calendar();
    if (!focusedField_ || fields_[*focusedField_].kind != PartKind::DayPeriod || !fields_[*focusedField_].formatter)
        return;
    auto formatter = fields_[*focusedField_].formatter;
    Wall wall = wallOf(date_);
    Wall morning = wall, afternoon = wall;
    // The same clock time in both halves of the day: 15:20 gives 3:20 and 15:20. Both go through
    // resolve, so the texts compared below are those of dates the picker could really take.
    morning.hour = wall.hour % 12;
    afternoon.hour = wall.hour % 12 + 12;
    NSDate am = resolve(morning), pm = resolve(afternoon);
    std::string typed = firstCharacter(characters);
    std::string amFirst = firstCharacter(formatter->stringFromDate(am));
    std::string pmFirst = firstCharacter(formatter->stringFromDate(pm));
    // Where both texts start with the same character, a letter cannot tell them apart and nothing
    // happens; the arrow keys still switch the half.
    if (typed.empty() || amFirst == pmFirst) return;
    settleTyping();
    if (typed == amFirst) commitUserDate(am);
    else if (typed == pmFirst) commitUserDate(pm);
}

void UIDatePicker::settleTyping()
{
    if (typed_.empty()) return;
    calendar();
    NSInteger value = std::stoll(typed_);
    typed_.clear();
    if (!focusedField_ || *focusedField_ >= fields_.size()) return;
    const Field& field = fields_[*focusedField_];
    Wall wall = wallOf(date_);
    switch (field.kind) {
    case PartKind::Year: wall.year = std::clamp<NSInteger>(value, 1, 9999); break;
    case PartKind::Month: wall.month = std::clamp<NSInteger>(value, 1, wallTime().monthsInYear(wall.era, wall.year)); break;
    case PartKind::Day: wall.day = std::clamp<NSInteger>(value, 1, 31); break;  // resolve keeps it in the month
    case PartKind::Hour: {
        NSInteger afternoon = wall.hour >= 12 ? 12 : 0;
        switch (field.pattern[0]) {
        case 'h': wall.hour = std::clamp<NSInteger>(value, 0, 12) % 12 + afternoon; break;
        case 'K': wall.hour = std::clamp<NSInteger>(value, 0, 11) + afternoon; break;
        case 'k': wall.hour = std::clamp<NSInteger>(value, 1, 24) % 24; break;
        default: wall.hour = std::clamp<NSInteger>(value, 0, 23); break;
        }
        break;
    }
    case PartKind::Minute: wall.minute = std::clamp<NSInteger>(value, 0, 59); break;
    default: return;
    }
    commitUserDate(resolve(wall));
}

bool UIDatePicker::restoreEditStart()
{
    // Worked out before the digits are cleared, since they count as an edit even when date_ has
    // not moved. The result tells Escape whether there was something to undo or the key should go
    // on.
    bool hadEdits = !typed_.empty() || date_ != editStart_;
    typed_.clear();
    commitUserDate(editStart_);
    return hadEdits;
}

// ---- focus and input ------------------------------------------------------------------------------

bool UIDatePicker::canBecomeFirstResponder() const { return isEnabled() && !isHidden(); }

bool UIDatePicker::becomeFirstResponder()
{
    bool wasFocused = focused_;
    if (!UIControl::becomeFirstResponder()) return false;
    focused_ = true;
    // The undo point is taken only when the focus arrives. Pressing another part of a picker that
    // already has the focus does not move it.
    if (!wasFocused) editStart_ = date_;
    auto w = window();
    // Arriving backwards lands on the last part, otherwise on the first. This happens even if the
    // picker already had the focus, so callers that want a certain part call focusField
    // afterwards.
    focusField(w && w->isMovingFocusBackwards() ? editableField(fields_.size(), -1) : editableField(0, 0));
    setNeedsDisplay();
    return true;
}

bool UIDatePicker::resignFirstResponder()
{
    // Leaving the picker accepts what was typed. It has to come first, since settleTyping needs
    // focusedField_, which is reset just below.
    if (focused_) settleTyping();
    focused_ = false;
    focusedField_.reset();
    typed_.clear();
    setCalendarShown(false);
    setNeedsDisplay();
    return UIControl::resignFirstResponder();
}

void UIDatePicker::setEnabled(bool enabled)
{
    if (!enabled) {
        // Giving up the focus before the control is disabled settles the typed digits while the
        // picker still counts as enabled.
        if (focused_) resignFirstResponder();
        setCalendarShown(false);
    }
    UIControl::setEnabled(enabled);
    setNeedsDisplay();
}

void UIDatePicker::keyDown(const UIKey& key)
{
    if (!focused_ || !focusedField_) {
        UIControl::keyDown(key);
        return;
    }
    const bool plain = !key.control && !key.alt && !key.meta;
    if (isCalendarShown() && plain && !key.shift) {
        // The open calendar takes the arrows (a day, a week) and the page keys (a month).
        switch (key.code) {
        // The arrows go the way they point: right to left, Left is the next day.
        case UIKey::Left: moveDay(isLaidOutRightToLeft() ? 1 : -1); return;
        case UIKey::Right: moveDay(isLaidOutRightToLeft() ? -1 : 1); return;
        case UIKey::Up: moveDay(-7); return;
        case UIKey::Down: moveDay(7); return;
        case UIKey::PageUp: moveMonth(-1); return;
        case UIKey::PageDown: moveMonth(1); return;
        default: break;
        }
    }
    switch (key.code) {
    case UIKey::Tab:
        if (!plain) break;
        if (moveFocus(key.shift ? -1 : 1)) return;
        setCalendarShown(false);
        break;  // from the last part (or the first, backwards) the window moves the focus on
    case UIKey::Left:
    case UIKey::Right:
        if (!plain) break;
        moveFocusVisually(key.code == UIKey::Left ? -1 : 1);
        return;
    case UIKey::Up:
    case UIKey::Down:
        if (key.alt && key.code == UIKey::Down && !key.control && !key.meta) {
            setCalendarShown(true);
            return;
        }
        if (!plain) break;
        stepField(*focusedField_, key.code == UIKey::Up ? 1 : -1);
        return;
    case UIKey::Home:
    case UIKey::End:
        if (!plain) break;
        focusField(key.code == UIKey::Home ? editableField(0, 0) : editableField(fields_.size(), -1));
        return;
    case UIKey::Space:
        if (!plain || !modeHasDate(mode_)) break;
        settleTyping();
        setCalendarShown(!isCalendarShown());
        return;
    case UIKey::Escape:
        if (!plain) break;
        if (isCalendarShown()) {
            setCalendarShown(false);
            return;
        }
        if (restoreEditStart()) return;
        break;  // nothing to undo: a screen's Cancel may want it
    case UIKey::Return:
        settleTyping();
        if (isCalendarShown()) {
            setCalendarShown(false);
            return;
        }
        break;
    case UIKey::Backspace:
    case UIKey::Delete:
        if (typed_.empty()) break;
        typed_.pop_back();
        setNeedsDisplay();
        return;
    case UIKey::Character:
        if (!plain || key.shift || key.characters.empty()) break;
        if (key.characters.size() == 1 && key.characters[0] >= '0' && key.characters[0] <= '9') {
            typeDigit(key.characters[0] - '0');
            return;
        }
        if (fields_[*focusedField_].kind == PartKind::DayPeriod) {
            typeLetter(key.characters);
            return;
        }
        break;
    default: break;
    }
    UIControl::keyDown(key);
}

void UIDatePicker::scrollWheel(const UIEvent& event)
{
    // Without the focus the wheel is the enclosing scroll view's: scrolling a form past the
    // picker must not edit its value.
    // The value goes the way the wheel or the fingers went, whatever natural scrolling does to content.
    CGPoint delta = event.scrollingDeltaFromDevice();
    CGPoint at = convertPointFromView(event.locationInWindow(), nullptr);
    std::optional<std::size_t> index = focused_ && delta.y != 0 ? fieldAt(at) : std::nullopt;
    if (!index || !CGRectContainsPoint(bounds(), at)) {
        UIControl::scrollWheel(event);
        return;
    }
    if (index != wheelField_) {
        wheelField_ = index;
        wheelAccumulated_ = 0;
    }
    focusField(index);
    wheelAccumulated_ -= delta.y;  // away from the user (negative y) is later
    while (std::abs(wheelAccumulated_) >= kWheelStep) {
        int step = wheelAccumulated_ > 0 ? 1 : -1;
        wheelAccumulated_ -= static_cast<CGFloat>(step) * kWheelStep;
        stepField(*index, step);
    }
}

void UIDatePicker::touchesBegan(const UITouchSet& touches, const UIEvent& event)
{
    UIControl::touchesBegan(touches, event);
    // The focus comes first, since keyDown sends the arrows to an open calendar only while the
    // picker has it. A disabled or hidden picker refuses, and the press then does nothing more.
    if (touches.empty() || !becomeFirstResponder()) return;
    CGPoint at = (*touches.begin())->locationInView(this);
    if (CGRectContainsPoint(calendarButtonFrame(), at)) {
        settleTyping();
        setCalendarShown(!isCalendarShown());
        return;
    }
    if (auto index = fieldAt(at)) focusField(index);
}

void UIDatePicker::willMoveToWindow(UIWindow* newWindow)
{
    UIControl::willMoveToWindow(newWindow);
    // The popover lives in the old window and was placed by its bounds, so it cannot stay open
    // across a move.
    setCalendarShown(false);
}

// ---- the calendar ---------------------------------------------------------------------------------

bool UIDatePicker::isCalendarShown() const { return popover_ != nullptr; }

std::shared_ptr<UIDatePickerCalendarView> UIDatePicker::calendarView() const
{
    return popover_ ? popover_->calendarView() : nullptr;
}

void UIDatePicker::setCalendarShown(bool shown)
{
    if (shown == isCalendarShown()) return;
    if (!shown) {
        auto popover = std::move(popover_);
        popover->removeFromSuperview();
        setNeedsDisplay();
        focusedElementDidChange();
        return;
    }
    auto w = window();
    if (!w || !modeHasDate(mode_)) return;
    std::weak_ptr<UIDatePicker> weakSelf = std::static_pointer_cast<UIDatePicker>(shared_from_this());
    UIDatePickerCalendarPopover::Handlers handlers;
    handlers.dayPicked = [weakSelf](const Wall& day) {
        if (auto self = weakSelf.lock()) self->pickCalendarDay(day);
    };
    handlers.monthStepped = [weakSelf](int delta) {
        if (auto self = weakSelf.lock()) self->stepCalendarMonth(delta);
    };
    handlers.pressedOutside = [weakSelf](const UITouch& touch) {
        if (auto self = weakSelf.lock()) self->calendarPressedOutside(touch);
    };
    popover_ = UIDatePickerCalendarPopover::initInWindow(*w, convertRectToView(bounds(), nullptr), std::move(handlers),
                                                         effectiveUserInterfaceLayoutDirection());
    popover_->showMonthOf(wallTime(), date_);
    setNeedsDisplay();
    focusedElementDidChange();
}

void UIDatePicker::calendarPressedOutside(const UITouch& touch)
{
    CGPoint at = touch.locationInView(this);
    setCalendarShown(false);
    if (CGRectContainsPoint(bounds(), at) && !CGRectContainsPoint(calendarButtonFrame(), at)) {
        if (becomeFirstResponder())
            if (auto index = fieldAt(at)) focusField(index);
    }
}

void UIDatePicker::stepCalendarMonth(int delta)
{
    if (popover_) popover_->stepMonth(wallTime(), date_, delta);
}

void UIDatePicker::moveMonth(int delta)
{
    settleTyping();
    auto time = wallTime();
    Wall wall = wallOf(date_);
    auto month = time.neighbourMonth(UIDatePickerWallTime::Month{wall.era, wall.year, wall.month}, delta);
    if (!month || month->year < 1 || month->year > 9999) return;
    wall.era = month->era;
    wall.year = month->year;
    wall.month = month->month;
    if (auto moved = time.resolve(wall)) commitUserDate(*moved);
}

void UIDatePicker::moveDay(NSInteger days)
{
    settleTyping();
    if (auto moved = wallTime().movedByDays(date_, days)) commitUserDate(*moved);
}

void UIDatePicker::pickCalendarDay(const Wall& cell)
{
    Wall wall = wallOf(date_);
    if (cell.isSameDay(wall)) {
        setCalendarShown(false);
        return;
    }
    settleTyping();
    wall.era = cell.era;
    wall.year = cell.year;
    wall.month = cell.month;
    wall.day = cell.day;
    commitUserDate(resolve(wall));
    setCalendarShown(false);  // a day chosen is the calendar's answer
}

// ---- layout and drawing ---------------------------------------------------------------------------

CGSize UIDatePicker::sizeThatFits(CGSize) const
{
    calendar();
    CGFloat width = kFieldInset;
    // Adds up the widest widths rather than the current ones, so that the size asked for stays the
    // same as the date changes.
    for (const auto& field : fields_) width += field.widestWidth;
    width += kFieldInset + (modeHasDate(mode_) ? kButtonWidth : 0);
    return CGSizeMake(std::ceil(width), kDefaultHeight);
}

void UIDatePicker::layoutSubviews()
{
    UIControl::layoutSubviews();
    // There are no subviews for the parts; this just brings the cached parts up to date with the
    // current calendar and locale.
    calendar();
}

namespace {
// A small calendar sheet: the page with its binding rings and a grid of days.
void drawCalendarGlyph(Painter& painter, CGRect area, Color color)
{
    // The offsets below are taken from a centre rounded to whole points, so the thin lines and
    // small squares do not blur over two points.
    CGFloat cx = std::round(CGRectGetMidX(area)), cy = std::round(CGRectGetMidY(area));
    CGRect page = CGRectMake(cx - 7, cy - 6, 14, 13);
    painter.strokeRoundedRect(page, 2, color, 1);
    painter.fillRect(CGRectMake(page.origin.x, page.origin.y, page.size.width, 3), color);
    painter.fillRect(CGRectMake(cx - 4, cy - 8, 1, 3), color);
    painter.fillRect(CGRectMake(cx + 3, cy - 8, 1, 3), color);
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column)
            painter.fillRect(CGRectMake(cx - 5 + 4 * static_cast<CGFloat>(column), cy - 1 + 3.5f * static_cast<CGFloat>(row), 2, 2),
                             color);
}
}  // namespace

void UIDatePicker::drawRect(Painter& painter, CGRect)
{
    layoutFields();
    CGRect b = bounds();
    CGFloat height = CGRectGetHeight(b);
    painter.fillRoundedRect(b, kCornerRadius, Color{1, 1, 1, 1});
    if (focused_) painter.strokeRoundedRect(b, kCornerRadius, kAccent, 2);
    else painter.strokeRoundedRect(b, kCornerRadius, isEnabled() ? kBorder : kBorder.withAlpha(0.5), 1);

    CGRect button = calendarButtonFrame();
    {
        PainterStateSaver saver(painter);
        CGFloat partsLeft = 2, partsRight = CGRectGetWidth(b) - 2;
        if (!CGRectIsEmpty(button)) {
            if (isLaidOutRightToLeft()) partsLeft = CGRectGetMaxX(button);
            else partsRight = CGRectGetMinX(button);
        }
        painter.clipToRect(CGRectMake(partsLeft, 2, partsRight - partsLeft, height - 4));
        Color textColor = isEnabled() ? kText : kDisabledText;
        if (line_) {
            const TextLayout& line = line_->layout;
            painter.drawTextLayout(line, CGPointMake(line_->x, std::round((height - line.size().height) / 2)),
                                   textColor);
        }
        if (focused_ && focusedField_ && *focusedField_ < fields_.size()) {
            const Field& field = fields_[*focusedField_];
            painter.fillRoundedRect(CGRectMake(field.x - kHighlightOutset, 5, field.width + 2 * kHighlightOutset, height - 10),
                                    3, kAccent);
        }
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            const Field& field = fields_[i];
            CGRect slot = CGRectMake(field.x, 0, field.width, height);
            bool highlighted = focused_ && focusedField_ == i;
            // The line has the rest; the focused part is drawn again over its highlight.
            if (line_ && !highlighted) continue;
            TextStyle style{partFont(), highlighted ? Color{1, 1, 1, 1} : textColor,
                            field.editable() ? TextAlignment::Center : TextAlignment::Left};
            style.lineBreak = LineBreak::Clip;
            painter.drawText(fieldText(i), slot, style);
        }
    }
    if (!CGRectIsEmpty(button)) {
        if (isCalendarShown())
            painter.fillRoundedRect(CGRectInset(button, 3, 4), 3, Color{0.88, 0.9, 0.94, 1});
        CGFloat divider = isLaidOutRightToLeft() ? CGRectGetMaxX(button) - 1 : CGRectGetMinX(button);
        painter.fillRect(CGRectMake(divider, 6, 1, height - 12), Color{0.85, 0.86, 0.88, 1});
        drawCalendarGlyph(painter, button, isEnabled() ? Color{0.3, 0.32, 0.36, 1} : kDisabledText);
    }
}
