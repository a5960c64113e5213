#include "ToDoSyncAccount.h"

#include "NSAtomicFileWriter.h"
#include "NSPathUtilities.h"
#include "NSPropertyListSerialization.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kServerURLKey = "serverURL";
constexpr const char* kUserNameKey = "userName";
constexpr const char* kCalendarURLKey = "calendarURL";

std::optional<std::string> stringFor(const NSPropertyListDictionary& dictionary, const char* key)
{
    auto found = dictionary.find(key);
    if (found == dictionary.end()) return std::nullopt;
    const std::string* text = found->second.get<std::string>();
    if (!text || text->empty()) return std::nullopt;
    return *text;
}

}  // namespace

std::string ToDoSyncAccount::defaultPath()
{
    std::string configHome;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') configHome = xdg;
    if (configHome.empty()) configHome = stringByAppendingPathComponent(NSHomeDirectory(), ".config");
    return stringByAppendingPathComponent(stringByAppendingPathComponent(configHome, "mirelda"), "account.plist");
}

ToDoSyncAccountReading ToDoSyncAccount::readDefault() { return readFromPath(defaultPath()); }

ToDoSyncAccountReading ToDoSyncAccount::readFromPath(const std::string& path)
{
    ToDoSyncAccountReading reading;
    NSPropertyListReadStatus status;
    auto value = NSPropertyListSerialization::propertyListWithContentsOfURL(NSURL::fileURLWithPath(path), status);
    if (!value) {
        if (status.failure != NSPropertyListReadStatus::Failure::missing)
            reading.error = status.error.empty() ? path + " could not be read" : status.error;
        return reading;
    }
    const auto* dictionary = value->get<NSPropertyListDictionary>();
    if (!dictionary) {
        reading.error = path + " holds no account";
        return reading;
    }
    auto serverURL = stringFor(*dictionary, kServerURLKey);
    if (!serverURL) {
        reading.error = path + " names no server";
        return reading;
    }
    reading.account = ToDoSyncAccount{*serverURL, stringFor(*dictionary, kUserNameKey),
                                      stringFor(*dictionary, kCalendarURLKey)};
    return reading;
}

bool ToDoSyncAccount::writeToPath(const std::string& path, std::string* error) const
{
    NSPropertyListDictionary dictionary;
    dictionary.emplace(kServerURLKey, serverURL);
    if (userName && !userName->empty()) dictionary.emplace(kUserNameKey, *userName);
    if (calendarURL && !calendarURL->empty()) dictionary.emplace(kCalendarURLKey, *calendarURL);
    std::string data = NSPropertyListSerialization::dataWithPropertyList(NSPropertyListValue(std::move(dictionary)));
    if (auto slash = path.rfind('/'); slash != std::string::npos && slash > 0) {
        if (!NSCreatePrivateFolders(path.substr(0, slash), error)) return false;
    }
    return NSAtomicFileWriter::writeData(data, path, error);
}

bool ToDoSyncAccount::removeAtPath(const std::string& path, std::string* error)
{
    if (unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    if (error) *error = "could not remove " + path + ": " + std::strerror(errno);
    return false;
}
