/*
 * Builds ICU formatters from a pattern or from a pair of styles and renders dates through them.
 * Each setter runs the test hook first, then makes a complete new ICU object and only afterwards
 * replaces format_, so an exception leaves the previous setup working. Pattern and styles exclude
 * each other: setting a pattern resets both styles, and setting a style rebuilds from the two
 * styles and drops the pattern. format_, dateStyle_ and timeStyle_ change together under mutex_,
 * while the test hook has a global mutex of its own.
 */
#include "NSDateFormatter.h"

#include "NSException.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/dtfmtsym.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace {

std::mutex faultMutex;
NSDateFormatter::Fault fault;

// The hook is copied under the lock but called after it is released, so a hook that calls
// setFaultForTesting does not deadlock.
void injectFault(const std::string& operation)
{
    NSDateFormatter::Fault current;
    {
        std::lock_guard guard(faultMutex);
        current = fault;
    }
    if (current) current(operation);
}

// The styles are mapped one by one because ICU numbers them in the opposite direction, with kFull
// as 0 and kShort as 3; a plain cast would pick the wrong style.
icu::DateFormat::EStyle icuStyle(unsigned style)
{
    switch (style) {
    case NSDateFormatterNoStyle: return icu::DateFormat::kNone;
    case NSDateFormatterShortStyle: return icu::DateFormat::kShort;
    case NSDateFormatterMediumStyle: return icu::DateFormat::kMedium;
    case NSDateFormatterLongStyle: return icu::DateFormat::kLong;
    case NSDateFormatterFullStyle: return icu::DateFormat::kFull;
    default:
        throw NSException(NSInvalidArgumentException, "no date formatter style has the value " + std::to_string(style));
    }
}

// ICU renders a pattern up to its first letter that is no field and stops there without an
// error; a pattern like that is refused instead, so the caller learns of it.
void checkPattern(const std::string& pattern)
{
    icu::UnicodeString fields = icu::DateFormatSymbols::getPatternUChars();
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(pattern);
    bool quoted = false;
    for (int32_t i = 0; i < text.length(); ++i) {
        char16_t c = text.charAt(i);
        if (c == u'\'') {
            // A doubled quote flips the state twice and so changes nothing overall. In h
            // 'o''clock' the state goes on, off, on, off, and the letters of the literal are never
            // checked as fields.
            quoted = !quoted;
        } else if (!quoted && ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) && c != u'l' &&
                   fields.indexOf(c) < 0) {
            // The cast to char loses nothing, since only ASCII letters reach this point.
            throw NSException(NSInvalidArgumentException, "date format pattern \"" + pattern + "\" has the letter '" +
                                                              static_cast<char>(c) + "', which is no field");
        }
    }
    if (quoted)
        throw NSException(NSInvalidArgumentException, "date format pattern \"" + pattern + "\" has an unterminated quote");
}

}  // namespace

NSDateFormatter::NSDateFormatter(NSLocale locale, NSTimeZone zone) : locale_(std::move(locale)), zone_(std::move(zone))
{
}

NSDateFormatter::~NSDateFormatter() = default;

std::shared_ptr<NSDateFormatter> NSDateFormatter::init()
{
    return initWithLocale(NSLocale::currentLocale(), NSTimeZone::defaultTimeZone());
}

std::shared_ptr<NSDateFormatter> NSDateFormatter::initWithLocale(const NSLocale& locale, const NSTimeZone& zone)
{
    injectFault("init");
    return std::make_shared<NSDateFormatter>(locale, zone);
}

void NSDateFormatter::setFaultForTesting(Fault newFault)
{
    std::lock_guard guard(faultMutex);
    fault = std::move(newFault);
}

std::string NSDateFormatter::dateFormat() const
{
    std::lock_guard guard(mutex_);
    std::string result;
    // The cast gives null both when format_ is empty and when ICU's object is not pattern based;
    // the result is then the empty string.
    if (auto* simple = dynamic_cast<const icu::SimpleDateFormat*>(format_.get())) {
        icu::UnicodeString pattern;
        simple->toPattern(pattern).toUTF8String(result);
    }
    return result;
}

void NSDateFormatter::setDateFormat(const std::string& pattern)
{
    injectFault("setDateFormat");
    checkPattern(pattern);
    UErrorCode status = U_ZERO_ERROR;
    auto made = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(pattern),
                                                        icu::Locale(locale_.localeIdentifier().c_str()), status);
    if (U_FAILURE(status))
        throw NSException(NSGenericException, "ICU could not make a date formatter with pattern \"" + pattern +
                                                  "\": " + u_errorName(status));
    // adoptTimeZone takes ownership of its argument, so it gets a clone and zone_ keeps its own
    // object.
    made->adoptTimeZone(zone_.icuTimeZone().clone());
    // The lock is taken only once nothing further can throw; parsing the pattern does not hold up
    // threads that are formatting.
    std::lock_guard guard(mutex_);
    format_ = std::move(made);
    dateStyle_ = NSDateFormatterNoStyle;
    timeStyle_ = NSDateFormatterNoStyle;
}

NSDateFormatterStyle NSDateFormatter::dateStyle() const
{
    std::lock_guard guard(mutex_);
    return dateStyle_;
}

NSDateFormatterStyle NSDateFormatter::timeStyle() const
{
    std::lock_guard guard(mutex_);
    return timeStyle_;
}

void NSDateFormatter::setDateStyle(unsigned style)
{
    injectFault("setDateStyle");
    std::lock_guard guard(mutex_);
    // timeStyle_ is read under the same lock that covers the rebuild, so a concurrent setTimeStyle
    // cannot have its change overwritten by an old value.
    rebuildForStyles(style, timeStyle_);
}

void NSDateFormatter::setTimeStyle(unsigned style)
{
    injectFault("setTimeStyle");
    std::lock_guard guard(mutex_);
    rebuildForStyles(dateStyle_, style);
}

// Called with mutex_ held.
void NSDateFormatter::rebuildForStyles(unsigned dateStyle, unsigned timeStyle)
{
    // Both numbers are converted before any member changes, so an invalid style throws with the
    // formatter untouched.
    icu::DateFormat::EStyle date = icuStyle(dateStyle);
    icu::DateFormat::EStyle time = icuStyle(timeStyle);
    std::unique_ptr<icu::DateFormat> made;
    // With both parts left out there is nothing to render; ICU would fall back to a pattern.
    if (date != icu::DateFormat::kNone || time != icu::DateFormat::kNone) {
        made.reset(icu::DateFormat::createDateTimeInstance(date, time, icu::Locale(locale_.localeIdentifier().c_str())));
        if (!made)
            throw NSException(NSGenericException, "ICU could not make a date formatter for date style " +
                                                      std::to_string(dateStyle) + " and time style " +
                                                      std::to_string(timeStyle));
        made->adoptTimeZone(zone_.icuTimeZone().clone());
    }
    // With both styles none this stores null, which stringFromDate renders as empty text.
    format_ = std::move(made);
    dateStyle_ = static_cast<NSDateFormatterStyle>(dateStyle);
    timeStyle_ = static_cast<NSDateFormatterStyle>(timeStyle);
}

std::string NSDateFormatter::stringFromDate(const NSDate& date) const
{
    std::lock_guard guard(mutex_);
    std::string result;
    if (!format_) return result;
    icu::UnicodeString text;
    // ICU counts milliseconds since 1970, so the reference date is passed as 978307200000.
    format_->format(date.timeIntervalSince1970() * 1000.0, text);
    return text.toUTF8String(result);
}

std::optional<std::string> NSDateFormatter::dateFormatFromTemplate(const std::string& dateTemplate, unsigned options,
                                                                  const NSLocale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icu::Locale(locale.localeIdentifier().c_str()), status));
    // ICU's failures become nullopt here, unlike in the setters, which throw.
    if (U_FAILURE(status) || !generator) return std::nullopt;
    icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString::fromUTF8(dateTemplate), status);
    if (U_FAILURE(status) || pattern.isEmpty()) return std::nullopt;
    std::string out;
    return pattern.toUTF8String(out);
}
