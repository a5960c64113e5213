#pragma once
// A locale, named by its ICU locale identifier ("en_US", "de_DE", "ja_JP"). The user's locale
// comes from the POSIX environment, read afresh on every call: LC_ALL, then the category's own
// variable (LC_TIME for dates, LC_COLLATE for comparing text), then LANG. An unset or empty
// variable does not count; "C" and "POSIX" (with or without an encoding) mean US English.

#include <string>

class NSLocale {
public:
    explicit NSLocale(std::string localeIdentifier) : identifier_(std::move(localeIdentifier)) {}
    static NSLocale localeWithLocaleIdentifier(std::string localeIdentifier)
    {
        return NSLocale(std::move(localeIdentifier));
    }

    // The locale dates are formatted in: LC_ALL, LC_TIME, LANG.
    static NSLocale currentLocale();
    // The locale text is compared in: LC_ALL, LC_COLLATE, LANG.
    static NSLocale currentCollationLocale();

    // "de_DE.UTF-8" -> "de_DE", "ca_ES@valencia" -> "ca_ES", "C.UTF-8" -> "en_US". The encoding
    // and the modifier are dropped: ICU works in Unicode, and POSIX modifiers have no general
    // mapping to ICU keywords. A name with characters no locale name has gives "en_US".
    static std::string localeIdentifierFromPOSIXName(const std::string& posixName);

    const std::string& localeIdentifier() const { return identifier_; }
    bool operator==(const NSLocale&) const = default;

private:
    std::string identifier_;
};
