/*
 * Finds resource files by building an ordered list of candidate folders and probing the file
 * system on each call, so nothing found is remembered. The list starts from the running
 * executable's own location and ends with a folder fixed at compile time; both lookups walk it and
 * take the first hit. A testing folder, once set on the shared bundle, replaces the whole list.
 */
#include "NSBundle.h"

#include "NSPathUtilities.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#ifndef MIRELDA_INSTALL_RESOURCE_DIR
#define MIRELDA_INSTALL_RESOURCE_DIR "/usr/local/share/mirelda"
#endif

namespace {

std::string executableDirectory()
{
    std::vector<char> buffer(4096);
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return {};
    // readlink writes no terminating null, so the string is built from the returned length.
    std::string path(buffer.data(), static_cast<std::size_t>(length));
    auto slash = path.rfind('/');
    // "/opt/bin/app" gives "/opt/bin"; for "/app" the slash is at 0 and is kept, giving "/" rather
    // than an empty string, which would mean failure.
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

bool isDirectory(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isRegularFile(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

NSBundle& NSBundle::mainBundle()
{
    static NSBundle bundle;
    return bundle;
}

std::vector<std::string> NSBundle::resourceDirectories() const
{
    if (testingDirectory_) return {*testingDirectory_};
    std::vector<std::string> folders;
    if (std::string exe = executableDirectory(); !exe.empty()) {
        folders.push_back(stringByAppendingPathComponent(exe, "resources"));
        folders.push_back(stringByAppendingPathComponent(exe, "../share/mirelda"));
    }
    folders.push_back(MIRELDA_INSTALL_RESOURCE_DIR);
    return folders;
}

std::optional<std::string> NSBundle::resourcePath() const
{
    for (const auto& folder : resourceDirectories())
        if (isDirectory(folder)) return folder;
    return std::nullopt;
}

std::optional<std::string> NSBundle::pathForResource(const std::string& name, const std::string& type) const
{
    if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
    std::string file = type.empty() ? name : name + "." + type;
    for (const auto& folder : resourceDirectories()) {
        std::string candidate = stringByAppendingPathComponent(folder, file);
        // A folder that exists but lacks the file does not end the search; a directory of that
        // name is passed over too.
        if (isRegularFile(candidate)) return candidate;
    }
    return std::nullopt;
}

void NSBundle::setResourceDirectoryForTesting(std::optional<std::string> directory)
{
    testingDirectory_ = std::move(directory);
}
