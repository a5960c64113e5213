/*
 * Picks the user's locale from environment variables and reduces POSIX names to ICU identifiers,
 * with US English as the fallback.
 */
#include "NSLocale.h"

#include <cstdlib>

namespace {

constexpr const char* kDefaultLocale = "en_US";

NSLocale localeFromEnvironment(const char* categoryVariable)
{
    for (const char* variable : {"LC_ALL", categoryVariable, "LANG"}) {
        const char* value = std::getenv(variable);
        // The first variable that is not empty decides, even if its name is unusable: LC_ALL=C
        // with LANG=de_DE gives en_US.
        if (value && *value) return NSLocale(NSLocale::localeIdentifierFromPOSIXName(value));
    }
    return NSLocale(kDefaultLocale);
}

}  // namespace

NSLocale NSLocale::currentLocale()
{
    return localeFromEnvironment("LC_TIME");
}

NSLocale NSLocale::currentCollationLocale()
{
    return localeFromEnvironment("LC_COLLATE");
}

std::string NSLocale::localeIdentifierFromPOSIXName(const std::string& posixName)
{
    // language[_territory][.codeset][@modifier]
    std::string name = posixName.substr(0, posixName.find_first_of(".@"));
    // Checked after the cut, so C.UTF-8 is seen as C, and a bare @euro as empty.
    if (name.empty() || name == "C" || name == "POSIX") return kDefaultLocale;
    for (char c : name) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                       c == '-';
        if (!allowed) return kDefaultLocale;
    }
    return name;
}
