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

std::string NSLocalizedStringCatalogueDirectory()
{
    return catalogueDirectory();
}

bool NSLocalizedStringIsRightToLeft()
{
    // Translators: "rtl" in a language written right to left, else "ltr".
    return NSLocalizedString("ltr") == "rtl";
}
