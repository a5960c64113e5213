#include "NSPathUtilities.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kApplicationFolder = "mirelda";

}  // namespace

bool NSCreatePrivateFolders(const std::string& path, std::string* error)
{
    std::string::size_type position = 0;
    while (position != std::string::npos) {
        position = path.find('/', position + 1);
        std::string prefix = path.substr(0, position);
        if (prefix.empty()) continue;
        if (mkdir(prefix.c_str(), 0700) == 0) {
            chmod(prefix.c_str(), 0700);  // the creation mode went through the umask
        } else if (errno != EEXIST) {
            if (error) *error = "could not make the folder " + prefix + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

std::string stringByAppendingPathComponent(const std::string& path, const std::string& component)
{
    if (path.empty()) return component;
    std::string::size_type start = 0;
    while (start < component.size() && component[start] == '/') ++start;
    std::string result = path;
    while (result.size() > 1 && result.back() == '/') result.pop_back();
    if (start == component.size()) return result;
    if (result.back() != '/') result.push_back('/');
    result.append(component, start, std::string::npos);
    return result;
}

std::string NSHomeDirectory()
{
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

std::string stringByExpandingTildeInPath(const std::string& path)
{
    if (path.empty() || path.front() != '~') return path;
    if (path.size() == 1 || path[1] == '/') return NSHomeDirectory() + path.substr(1);
    return path;  // "~user" forms are not used by the app and are left alone
}

std::vector<std::string> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory,
                                                             NSSearchPathDomainMask domainMask, bool expandTilde)
{
    if (!(domainMask & NSUserDomainMask)) return {};
    const char* variable = nullptr;
    const char* fallback = nullptr;
    switch (directory) {
    case NSDocumentDirectory: variable = "XDG_DATA_HOME", fallback = "~/.local/share"; break;
    case NSApplicationStateDirectory: variable = "XDG_STATE_HOME", fallback = "~/.local/state"; break;
    default: return {};
    }
    // The XDG base-directory rules ignore a relative or empty XDG_*_HOME.
    std::string home;
    if (const char* xdg = std::getenv(variable); xdg && xdg[0] == '/') home = xdg;
    std::string tildePath = home.empty() ? std::string(fallback) : home;
    std::string folder = stringByAppendingPathComponent(tildePath, kApplicationFolder);
    std::string expanded = stringByExpandingTildeInPath(folder);
    NSCreatePrivateFolders(expanded);  // the caller's later file operation reports a failure
    return {expandTilde ? expanded : folder};
}
