#pragma once
// A sync for the screens' tests: it says what the test tells it, records what the screens ask,
// and tells the screens of a change as the sync controller does.

#include "NSNotificationCenter.h"
#include "NSObject.h"
#include "ToDoSyncController.h"
#include "ToDoSyncStatus.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mirelda::test {

class FakeSyncSource : public NSObject, public ToDoSyncStatusSource {
public:
    ToDoSyncStatus status;
    int syncs = 0;
    std::vector<std::string> sessionPasswords;
    struct Added {
        std::string server;
        std::optional<std::string> user, password;
        std::function<void(const ToDoSyncAccountSetupResult&)> completion;
    };
    std::vector<Added> added;
    int removals = 0;

    ToDoSyncStatus syncStatus() const override { return status; }
    void syncNow() override { ++syncs; }
    void setSessionPassword(const std::string& password) override { sessionPasswords.push_back(password); }
    void addAccount(const std::string& server, const std::optional<std::string>& user,
                    const std::optional<std::string>& password,
                    std::function<void(const ToDoSyncAccountSetupResult&)> completion) override
    {
        added.push_back({server, user, password, std::move(completion)});
    }
    ToDoSyncAccountSetupResult removeAccount() override
    {
        ++removals;
        status = {};
        return {true, "Removed the account https://dav.example.org/ (ada); the events stay", {}, false, ""};
    }
    // Tells the screens, as the sync controller does.
    void changed() { NSNotificationCenter::defaultCenter().postNotificationName(ToDoSyncControllerStateDidChangeNotification, nullptr); }
};

}  // namespace mirelda::test
