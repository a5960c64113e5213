// Connecting and forgetting the sync account: which server URLs are taken, the password going to
// the secret store (a real gnome-keyring-daemon on a bus of the test's own) and never into the
// account file, one account at a time, and the sync state dropped wherever it would describe
// another task list than the account's.

#include "SecretServiceSession.h"
#include "ToDoSecretStore.h"
#include "ToDoSyncAccountSetup.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace mirelda::test;

namespace {

TEST(SyncAccountURLTest, HTTPSAnywhereAndPlainHTTPOnlyToThisMachine)
{
    struct Case {
        const char* url;
        const char* problem;  // none: taken
    };
    const Case cases[] = {
        {"https://dav.example.org/", nullptr},
        {"HTTPS://dav.example.org:8443/remote.php/dav", nullptr},
        {"https://[2001:db8::1]:8443/", nullptr},
        {"http://localhost:5232/", nullptr},
        {"http://LOCALHOST./", nullptr},
        {"http://127.0.0.1:5232/", nullptr},
        {"http://127.1.2.3/", nullptr},
        {"http://[::1]:5232/", nullptr},
        {"", "no server URL"},
        {"dav.example.org", "must begin with https://"},
        {"ftp://dav.example.org/", "must begin with https://"},
        {"https:///calendars", "names no host"},
        {"https://:8443/", "names no host"},
        {"http://[::1", "names no host"},
        {"http://dav.example.org/", "plain http:// is only for a server on this machine"},
        {"http://127.0.0.1.example.org/", "plain http:// is only for a server on this machine"},
        {"http://128.0.0.1/", "plain http:// is only for a server on this machine"},
        {"http://127.0.0.256/", "plain http:// is only for a server on this machine"},
        {"http://localhost.example.org/", "plain http:// is only for a server on this machine"},
        {"http://[::2]/", "plain http:// is only for a server on this machine"},
        {"https://ada:secret@dav.example.org/", "may not hold a user name or password"},
        {"http://evil.example.org@127.0.0.1/", "may not hold a user name or password"},
        {"https://dav.example.org/a b", "a space or a control character"},
        {"https://dav.example.org/\n", "a space or a control character"},
    };
    for (const auto& c : cases) {
        auto problem = ToDoSyncAccountSetup::problemWithServerURL(c.url);
        if (!c.problem) {
            EXPECT_FALSE(problem) << c.url << ": " << *problem;
        } else {
            ASSERT_TRUE(problem) << c.url;
            EXPECT_NE(problem->find(c.problem), std::string::npos) << c.url << ": " << *problem;
        }
    }
}

class SyncAccountSetupTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.isReady()) << session.failure(); }

    SecretServiceSession session{SecretServiceSession::Service::keyring};
    TemporaryDirectory folder;
    std::string accountPath = folder.file("config/mirelda/account.plist");
    std::string stateFolder = folder.file("data/mirelda/sync");

    // A server whose task list is found at <URL>tasks/, for the password "right" only.
    std::vector<std::optional<std::string>> passwordsSeen;
    ToDoSyncAccountSetup::Discovery discovery = [this](const ToDoSyncAccount& account,
                                                       const std::optional<std::string>& password) {
        passwordsSeen.push_back(password);
        ToDoCalDAVDiscovery found;
        if (account.userName && password != "right") {
            found.error = "the server refused the user name or password";
            return found;
        }
        found.account = account;
        found.account->calendarURL = account.serverURL + "tasks/";
        return found;
    };

    void makeState()
    {
        std::filesystem::create_directories(stateFolder);
        writeFile(stateFolder + "/state.plist", "agreed values");
        ASSERT_TRUE(fileExists(stateFolder + "/state.plist"));
    }
};

TEST_F(SyncAccountSetupTest, ConnectingFindsTheTaskListAndKeepsThePasswordInTheSecretStoreAlone)
{
    auto connected = ToDoSyncAccountSetup::connect("https://dav.example.org/", std::string("ada"),
                                                   std::string("right"), discovery);
    ASSERT_TRUE(connected.succeeded) << connected.message;
    EXPECT_TRUE(connected.passwordKept);
    ASSERT_EQ(passwordsSeen.size(), 1u);
    EXPECT_EQ(passwordsSeen[0], "right");
    EXPECT_EQ(connected.account->calendarURL, "https://dav.example.org/tasks/");
    EXPECT_EQ(ToDoSecretStore::lookupPassword("https://dav.example.org/", "ada").password, "right");

    auto saved = ToDoSyncAccountSetup::save(*connected.account, accountPath, stateFolder);
    ASSERT_TRUE(saved.succeeded) << saved.message;
    EXPECT_NE(saved.message.find("Added the account https://dav.example.org/ (ada)"), std::string::npos) << saved.message;
    EXPECT_EQ(ToDoSyncAccount::readFromPath(accountPath).account, connected.account);
    EXPECT_EQ(readFile(accountPath).find("right"), std::string::npos) << "the password went into the account file";
}

TEST_F(SyncAccountSetupTest, AFailedConnectionKeepsNoPasswordAndSaysWhy)
{
    auto refused = ToDoSyncAccountSetup::connect("https://dav.example.org/", std::string("ada"), std::string("wrong"),
                                                 discovery);
    EXPECT_FALSE(refused.succeeded);
    EXPECT_EQ(refused.message,
              "Could not connect to https://dav.example.org/ (ada): the server refused the user name or password");
    EXPECT_EQ(ToDoSecretStore::lookupPassword("https://dav.example.org/", "ada").outcome,
              ToDoSecretStore::Outcome::notFound);

    // A URL that may not be used never reaches the network.
    auto plain = ToDoSyncAccountSetup::connect("http://dav.example.org/", std::string("ada"), std::string("right"),
                                               discovery);
    EXPECT_FALSE(plain.succeeded);
    EXPECT_NE(plain.message.find("plain http://"), std::string::npos) << plain.message;
    EXPECT_EQ(passwordsSeen.size(), 1u);
}

TEST_F(SyncAccountSetupTest, WithoutASecretStoreTheAccountConnectsAndSaysThePasswordIsAskedFor)
{
    session.stopSecretService();
    auto connected = ToDoSyncAccountSetup::connect("https://dav.example.org/", std::string("ada"),
                                                   std::string("right"), discovery);
    ASSERT_TRUE(connected.succeeded) << connected.message;
    EXPECT_FALSE(connected.passwordKept);
    EXPECT_NE(connected.message.find("the password is not kept"), std::string::npos) << connected.message;
    EXPECT_NE(connected.message.find("asks for it when it syncs"), std::string::npos) << connected.message;
}

TEST_F(SyncAccountSetupTest, OneAccountAtATimeAndTheSyncStateFollowsItsTaskList)
{
    ToDoSyncAccount ada{"https://dav.example.org/", std::string("ada"), std::string("https://dav.example.org/tasks/")};
    ASSERT_TRUE(ToDoSyncAccountSetup::save(ada, accountPath, stateFolder).succeeded);
    makeState();

    // Another user, or another server: refused, the account and its state as they were.
    for (const auto& other : {ToDoSyncAccount{ada.serverURL, std::string("grace"), ada.calendarURL},
                              ToDoSyncAccount{"https://other.example.org/", std::string("ada"), ada.calendarURL},
                              ToDoSyncAccount{ada.serverURL, std::nullopt, ada.calendarURL}}) {
        auto refusal = ToDoSyncAccountSetup::refusalToAdd(other.serverURL, other.userName, accountPath);
        ASSERT_TRUE(refusal) << ToDoSyncAccountSetup::describe(other);
        EXPECT_EQ(*refusal, "An account is already set up (https://dav.example.org/ (ada)): remove it first");
        auto saved = ToDoSyncAccountSetup::save(other, accountPath, stateFolder);
        EXPECT_FALSE(saved.succeeded);
        EXPECT_EQ(saved.message, *refusal);
    }
    EXPECT_EQ(ToDoSyncAccount::readFromPath(accountPath).account, ada);
    EXPECT_TRUE(fileExists(stateFolder + "/state.plist"));

    // The same account again, its task list the same: updated, the state kept.
    auto again = ToDoSyncAccountSetup::save(ada, accountPath, stateFolder);
    EXPECT_TRUE(again.succeeded);
    EXPECT_EQ(again.message, "Updated the account https://dav.example.org/ (ada)");
    EXPECT_TRUE(fileExists(stateFolder + "/state.plist"));

    // Its task list moved: the state of the old one goes.
    ToDoSyncAccount moved = ada;
    moved.calendarURL = "https://dav.example.org/other-tasks/";
    ASSERT_TRUE(ToDoSyncAccountSetup::save(moved, accountPath, stateFolder).succeeded);
    EXPECT_FALSE(fileExists(stateFolder + "/state.plist"));
    EXPECT_EQ(ToDoSyncAccount::readFromPath(accountPath).account, moved);
}

TEST_F(SyncAccountSetupTest, AStateLeftWithoutAnAccountIsDroppedByTheNextAccount)
{
    makeState();
    ToDoSyncAccount ada{"https://dav.example.org/", std::string("ada"), std::string("https://dav.example.org/tasks/")};
    ASSERT_TRUE(ToDoSyncAccountSetup::save(ada, accountPath, stateFolder).succeeded);
    EXPECT_FALSE(fileExists(stateFolder + "/state.plist"));
}

TEST_F(SyncAccountSetupTest, RemovingForgetsTheAccountItsPasswordAndItsStateButNoOtherPassword)
{
    ToDoSyncAccount ada{"https://dav.example.org/", std::string("ada"), std::string("https://dav.example.org/tasks/")};
    ASSERT_TRUE(ToDoSecretStore::storePassword(ada.serverURL, "ada", "right").succeeded());
    ASSERT_TRUE(ToDoSecretStore::storePassword("https://other.example.org/", "ada", "other").succeeded());
    ASSERT_TRUE(ToDoSyncAccountSetup::save(ada, accountPath, stateFolder).succeeded);
    makeState();

    auto removed = ToDoSyncAccountSetup::remove(accountPath, stateFolder);
    ASSERT_TRUE(removed.succeeded) << removed.message;
    EXPECT_EQ(removed.message, "Removed the account https://dav.example.org/ (ada); the events stay");
    EXPECT_FALSE(fileExists(accountPath));
    EXPECT_FALSE(fileExists(stateFolder));
    EXPECT_EQ(ToDoSecretStore::lookupPassword(ada.serverURL, "ada").outcome, ToDoSecretStore::Outcome::notFound);
    EXPECT_EQ(ToDoSecretStore::lookupPassword("https://other.example.org/", "ada").password, "other");

    auto nothing = ToDoSyncAccountSetup::remove(accountPath, stateFolder);
    EXPECT_TRUE(nothing.succeeded);
    EXPECT_EQ(nothing.message, "There is no account to remove");
}

TEST_F(SyncAccountSetupTest, RemovingWithoutASecretStoreStillForgetsTheRestAndSaysSo)
{
    ToDoSyncAccount ada{"https://dav.example.org/", std::string("ada"), std::string("https://dav.example.org/tasks/")};
    ASSERT_TRUE(ToDoSyncAccountSetup::save(ada, accountPath, stateFolder).succeeded);
    makeState();
    session.stopSecretService();
    auto removed = ToDoSyncAccountSetup::remove(accountPath, stateFolder);
    EXPECT_TRUE(removed.succeeded);
    EXPECT_NE(removed.message.find("its password could not be removed from the secret store"), std::string::npos)
        << removed.message;
    EXPECT_FALSE(fileExists(accountPath));
    EXPECT_FALSE(fileExists(stateFolder));
}

}  // namespace
