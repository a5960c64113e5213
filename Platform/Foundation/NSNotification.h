#pragma once
// One posted notification: its name, its sender (or none) and its user info (or none).

#include <any>
#include <map>
#include <memory>
#include <optional>
#include <string>

class NSObject;

// The platform's user-info dictionary: string keys, values of any kind.
using NSUserInfo = std::map<std::string, std::any>;

struct NSNotification {
    std::string name;
    std::shared_ptr<NSObject> object;
    std::optional<NSUserInfo> userInfo;
};
