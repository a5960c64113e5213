#include "NSLocalizedString.h"

#include "NSPathUtilities.h"

#include <libintl.h>
#include <unistd.h>

#include <clocale>
#include <climits>
#include <mutex>
#include <vector>

#ifndef MIRELDA_INSTALL_LOCALE_DIR
#define MIRELDA_INSTALL_LOCALE_DIR "/usr/local/share/locale"
#endif

namespace {

constexpr char kDomain[] = "mirelda";

std::string executableFolder()
{
    char path[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "";
    std::string exe(path, static_cast<std::size_t>(length));
    auto slash = exe.rfind('/');
    return slash == std::string::npos ? "" : exe.substr(0, slash);
}

const std::string& catalogueDirectory()
{
    static std::once_flag once;
    static std::string directory;
    std::call_once(once, [] {
        std::vector<std::string> folders;
        if (std::string exe = executableFolder(); !exe.empty()) {
            folders.push_back(exe + "/locale");
            folders.push_back(exe + "/../share/locale");
        }
        folders.push_back(MIRELDA_INSTALL_LOCALE_DIR);
        for (const auto& folder : folders)
            if (access((folder + "/de/LC_MESSAGES/mirelda.mo").c_str(), R_OK) == 0) {
                directory = folder;
                break;
            }
        // gettext follows the locale's messages category: the user's, from the environment.
        std::setlocale(LC_MESSAGES, "");
        if (!directory.empty()) bindtextdomain(kDomain, directory.c_str());
        bind_textdomain_codeset(kDomain, "UTF-8");
    });
    return directory;
}

}  // namespace

std::string NSLocalizedString(const char* english)
{
    if (!english || !*english) return english ? english : "";
    catalogueDirectory();
    return dgettext(kDomain, english);
}

std::string NSLocalizedStringWithArgument(const char* english, const std::string& argument)
{
    std::string text = NSLocalizedString(english);
    if (auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, argument);
    return text;
}

std::string NSLocalizedPluralString(const char* singular, const char* plural, unsigned long count)
{
    catalogueDirectory();
    std::string text = dngettext(kDomain, singular, plural, count);
    if (auto at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(count));
    return text;
}

namespace {

std::string filled(const std::string& text, const std::vector<std::string>& arguments)
{
    std::string out;
    out.reserve(text.size() + 32);
    std::size_t next = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        if (text[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        if (text[i + 1] == 's') {
            if (next < arguments.size()) out += arguments[next];
            ++next;
            ++i;
            continue;
        }
        std::size_t digits = i + 1;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
        if (digits > i + 1 && digits <= i + 3 && digits + 1 < text.size() && text[digits] == '$' && text[digits + 1] == 's') {
            std::size_t number = std::stoul(text.substr(i + 1, digits - i - 1));
            if (number >= 1 && number <= arguments.size()) out += arguments[number - 1];
            i = digits + 1;
            continue;
        }
        out += text[i];
    }
    return out;
}

}  // namespace

std::string NSLocalizedStringWithArguments(const char* english, const std::vector<std::string>& arguments)
{
    return filled(NSLocalizedString(english), arguments);
}

std::string NSLocalizedPluralStringWithArguments(const char* singular, const char* plural, unsigned long count,
                                                 const std::vector<std::string>& arguments)
{
    return filled(NSLocalizedPluralString(singular, plural, count), arguments);
}

std::string NSLocalizedStringCatalogueDirectory()
{
    return catalogueDirectory();
}

bool NSLocalizedStringIsRightToLeft()
{
    // Translators: "rtl" in a language written right to left, else "ltr".
    return NSLocalizedString("ltr") == "rtl";
}
