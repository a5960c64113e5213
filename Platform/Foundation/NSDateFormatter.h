#pragma once
// Turns dates into text, on ICU. A formatter takes the user's locale and time zone as they are
// when it is made, and keeps them: later changes of TZ or LANG do not reach it. It is set up with
// a Unicode date pattern (setDateFormat) or with a date style and a time style, the platform's
// numbered styles, each mapped to ICU's style of the same name.
//
// A formatter may be used from several threads at once: each call holds its own lock.
// ICU failures are raised as NSException; a setter that raises leaves the formatter as it was.

#include "NSDate.h"
#include "NSLocale.h"
#include "NSObject.h"
#include "NSTimeZone.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

enum NSDateFormatterStyle : unsigned {
    NSDateFormatterNoStyle = 0,      // that part of the date is left out
    NSDateFormatterShortStyle = 1,   // 3/2/21, 3:04 PM
    NSDateFormatterMediumStyle = 2,  // Mar 2, 2021, 3:04:05 PM
    NSDateFormatterLongStyle = 3,    // March 2, 2021, 3:04:05 PM GMT+1
    NSDateFormatterFullStyle = 4,    // Tuesday, March 2, 2021, 3:04:05 PM Central European Standard Time
};

#include <unicode/uversion.h>  // ICU's namespace, for the forward declaration
U_NAMESPACE_BEGIN
class DateFormat;
U_NAMESPACE_END

class NSDateFormatter : public NSObject {
public:
    // With the user's current locale (LC_ALL, LC_TIME, LANG) and time zone (TZ or the system's).
    static std::shared_ptr<NSDateFormatter> init();
    static std::shared_ptr<NSDateFormatter> initWithLocale(const NSLocale& locale, const NSTimeZone& zone);
    ~NSDateFormatter() override;

    // The pattern in use: the one set, or the one the styles stand for; empty while neither is set.
    std::string dateFormat() const;
    // Raises NSInvalidArgumentException for a pattern ICU cannot render: a letter that is no
    // pattern field, or an unterminated quote. (ICU itself would stop rendering there, silently.)
    void setDateFormat(const std::string& pattern);

    NSDateFormatterStyle dateStyle() const;
    NSDateFormatterStyle timeStyle() const;
    // Raise NSInvalidArgumentException for a value that is no style (above 4).
    void setDateStyle(unsigned style);
    void setTimeStyle(unsigned style);

    // The locale's pattern for a template of fields (a skeleton): "yMMMdjmm" gives "MMM d, y, h:mm a"
    // in en_US and "d. MMM y, HH:mm" in de_DE, the fields in the locale's order with its
    // separators; "j" is the locale's own hour (12 or 24). options is unused, as on the platform.
    // None when ICU refuses the template.
    static std::optional<std::string> dateFormatFromTemplate(const std::string& dateTemplate, unsigned options,
                                                             const NSLocale& locale);

    // Empty while the formatter has neither a pattern nor a style other than none.
    std::string stringFromDate(const NSDate& date) const;

    const NSLocale& locale() const { return locale_; }
    const NSTimeZone& timeZone() const { return zone_; }

    // Test hook: called with "init", "setDateFormat", "setDateStyle" or "setTimeStyle" before
    // the formatter does that work, so a test can raise whatever ICU (or anything else) might.
    // Empty function: no fault. Set it only while no other thread makes formatters.
    using Fault = std::function<void(const std::string& operation)>;
    static void setFaultForTesting(Fault fault);

    NSDateFormatter(NSLocale locale, NSTimeZone zone);

private:
    void rebuildForStyles(unsigned dateStyle, unsigned timeStyle);

    const NSLocale locale_;
    const NSTimeZone zone_;
    mutable std::mutex mutex_;
    std::unique_ptr<icu::DateFormat> format_;  // none: renders the empty string
    NSDateFormatterStyle dateStyle_ = NSDateFormatterNoStyle;
    NSDateFormatterStyle timeStyle_ = NSDateFormatterNoStyle;
};
