#pragma once
// The user's language for the texts a person reads: GNU gettext, domain "mirelda". The English
// text is the message's id, and what is shown where no translation has it. The catalogues
// (<folder>/<language>/LC_MESSAGES/mirelda.mo) are looked for in <executable's folder>/locale
// (the build tree), <executable's folder>/../share/locale and the install prefix's share/locale.
// The language comes from LANGUAGE, LC_ALL, LC_MESSAGES and LANG, as every GNU program's does.

#include <string>
#include <vector>

// The text in the user's language.
std::string NSLocalizedString(const char* english);
inline std::string NSLocalizedString(const std::string& english) { return NSLocalizedString(english.c_str()); }
// The text in the user's language with its "%s" replaced by the argument ('Deleted "%s"').
std::string NSLocalizedStringWithArgument(const char* english, const std::string& argument);
// The form for count in the user's language ("1 event came due", "3 events came due"); the
// English forms are singular for 1, plural otherwise. A "%d" in the text is replaced by count.
std::string NSLocalizedPluralString(const char* singular, const char* plural, unsigned long count);
// The text with its placeholders filled: "%1$s", "%2$s"... by number (a translation may put them
// in another order), a plain "%s" by the next argument; "%%" is a percent sign. A placeholder
// without its argument is left out.
std::string NSLocalizedStringWithArguments(const char* english, const std::vector<std::string>& arguments);
// The plural form for count, its "%d" the count, then filled as above.
std::string NSLocalizedPluralStringWithArguments(const char* singular, const char* plural, unsigned long count,
                                                 const std::vector<std::string>& arguments);

// Where the catalogues were found, none when no folder holds them.
std::string NSLocalizedStringCatalogueDirectory();
// True where the user's language writes right to left (Arabic, Hebrew, Persian, Urdu, ...): the
// catalogue of the language in use says so, in the translation of the message "ltr" ("rtl").
bool NSLocalizedStringIsRightToLeft();
