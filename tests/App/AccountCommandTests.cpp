// mirelda --add-account and --remove-account without a window, against a Radicale server of the
// test's own (with and without sign-in) and a keyring on a bus of the test's own: one line, the
// exit status, the account file, the password in the secret store alone, and bad command lines
// refused with status 2 before anything is asked of the network.

#include "SecretServiceSession.h"
#include "SyncTestServers.h"
#include "TestSupport.h"
#include "ToDoHTTPClient.h"
#include "ToDoSecretStore.h"
#include "ToDoSyncAccount.h"
#include "XvfbSession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace mirelda::test;

namespace {

class AccountCommandTest : public ::testing::Test {
protected:
    TemporaryDirectory scratch;
    std::string accountFile = scratch.file("config") + "/mirelda/account.plist";
    std::string stateFolder = scratch.file("data") + "/mirelda/sync";

    // The app with the arguments; password (when given) a line on its standard input, which is
    // empty otherwise.
    CommandResult mirelda(const std::vector<std::string>& arguments, const std::optional<std::string>& password = {},
                          const std::string& home = "")
    {
        std::string folder = home.empty() ? scratch.path() : home;
        std::vector<std::string> argv{"/bin/sh", "-c",
                                      password ? "printf '%s\\n' \"$MIRELDA_TEST_PASSWORD\" | exec \"$0\" \"$@\" 2>&1"
                                               : "exec \"$0\" \"$@\" </dev/null 2>&1",
                                      binaryDir() + "/mirelda"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return runCommand(argv, {{"DISPLAY", std::nullopt},
                                 {"WAYLAND_DISPLAY", std::nullopt},
                                 {"XDG_DATA_HOME", folder + "/data"},
                                 {"XDG_CONFIG_HOME", folder + "/config"},
                                 {"HOME", folder},
                                 {"MIRELDA_TEST_PASSWORD", password}});
    }
};

TEST_F(AccountCommandTest, AServerWithoutSignInIsAddedWithItsNewTaskListWhichASecondDeviceFinds)
{
    TemporaryDirectory serverFolder;
    RadicaleServer server(serverFolder.path());
    ASSERT_TRUE(server.isRunning()) << readFile(server.log());
    SecretServiceSession secrets{SecretServiceSession::Service::keyring};
    ASSERT_TRUE(secrets.isReady()) << secrets.failure();
    // Without sign-in the address is the calendars' home: a folder another client made.
    ASSERT_TRUE(ToDoHTTPClient({}, std::nullopt, std::nullopt, server.url()).send("MKCOL", server.url() + "home/").isSuccess());
    std::string url = server.url() + "home/";

    auto added = mirelda({"--add-account", url});
    EXPECT_EQ(added.exitCode, 0) << added.output;
    EXPECT_EQ(added.output, "Added the account " + url + "\n");
    auto account = ToDoSyncAccount::readFromPath(accountFile).account;
    ASSERT_TRUE(account) << readFile(accountFile);
    EXPECT_EQ(account->serverURL, url);
    EXPECT_FALSE(account->userName);
    ASSERT_TRUE(account->calendarURL);
    EXPECT_TRUE(account->calendarURL->starts_with(url)) << *account->calendarURL;
    EXPECT_FALSE(fileExists(scratch.file("data") + "/mirelda/SavedEvents.plist")) << "the events were touched";

    // Again: the same account, updated; another device finds the same task list.
    auto again = mirelda({"--add-account=" + url});
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_EQ(again.output, "Updated the account " + url + "\n");
    TemporaryDirectory otherDevice;
    auto second = mirelda({"--add-account", url}, std::nullopt, otherDevice.path());
    EXPECT_EQ(second.exitCode, 0) << second.output;
    auto secondAccount = ToDoSyncAccount::readFromPath(otherDevice.file("config/mirelda/account.plist")).account;
    ASSERT_TRUE(secondAccount);
    EXPECT_EQ(secondAccount->calendarURL, account->calendarURL);

    // Another server while this account is set up: refused, nothing asked.
    auto other = mirelda({"--add-account", "https://dav.example.org/"});
    EXPECT_EQ(other.exitCode, 1) << other.output;
    EXPECT_EQ(other.output, "An account is already set up (" + url + "): remove it first\n");

    std::filesystem::create_directories(stateFolder);
    writeFile(stateFolder + "/state.plist", "agreed values");
    auto removed = mirelda({"--remove-account"});
    EXPECT_EQ(removed.exitCode, 0) << removed.output;
    EXPECT_EQ(removed.output, "Removed the account " + url + "; the events stay\n");
    EXPECT_FALSE(fileExists(accountFile));
    EXPECT_FALSE(fileExists(stateFolder));
    auto nothing = mirelda({"--remove-account"});
    EXPECT_EQ(nothing.exitCode, 0);
    EXPECT_EQ(nothing.output, "There is no account to remove\n");
}

TEST_F(AccountCommandTest, AUsersPasswordComesOnStandardInputAndGoesToTheSecretStoreAlone)
{
    TemporaryDirectory serverFolder;
    RadicaleServer server(serverFolder.path(), std::pair<std::string, std::string>{"ada", "pässword 1"});
    ASSERT_TRUE(server.isRunning()) << readFile(server.log());
    SecretServiceSession secrets{SecretServiceSession::Service::keyring};
    ASSERT_TRUE(secrets.isReady()) << secrets.failure();

    auto refused = mirelda({"--add-account", server.url(), "--user", "ada"}, std::string("wrong"));
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    EXPECT_TRUE(refused.output.starts_with("Could not connect to " + server.url() + " (ada): ")) << refused.output;
    EXPECT_FALSE(fileExists(accountFile));
    EXPECT_EQ(ToDoSecretStore::lookupPassword(server.url(), "ada").outcome, ToDoSecretStore::Outcome::notFound);

    auto added = mirelda({"--add-account", server.url(), "--user=ada"}, std::string("pässword 1"));
    EXPECT_EQ(added.exitCode, 0) << added.output;
    EXPECT_EQ(added.output, "Added the account " + server.url() + " (ada)\n");
    EXPECT_EQ(ToDoSecretStore::lookupPassword(server.url(), "ada").password, "pässword 1");
    EXPECT_EQ(readFile(accountFile).find("pässword"), std::string::npos) << "the password is in the account file";
    auto account = ToDoSyncAccount::readFromPath(accountFile).account;
    ASSERT_TRUE(account);
    EXPECT_EQ(account->userName, "ada");
    EXPECT_TRUE(account->calendarURL && account->calendarURL->starts_with(server.url() + "ada/")) << readFile(accountFile);

    auto removed = mirelda({"--remove-account"});
    EXPECT_EQ(removed.exitCode, 0) << removed.output;
    EXPECT_EQ(ToDoSecretStore::lookupPassword(server.url(), "ada").outcome, ToDoSecretStore::Outcome::notFound);
}

TEST_F(AccountCommandTest, WithoutASecretStoreTheAccountIsAddedAndTheLineSaysThePasswordIsAskedFor)
{
    TemporaryDirectory serverFolder;
    RadicaleServer server(serverFolder.path(), std::pair<std::string, std::string>{"ada", "secret"});
    ASSERT_TRUE(server.isRunning()) << readFile(server.log());
    SecretServiceSession noSecrets{SecretServiceSession::Service::none};
    ASSERT_TRUE(noSecrets.isReady()) << noSecrets.failure();

    auto added = mirelda({"--add-account", server.url(), "--user", "ada"}, std::string("secret"));
    EXPECT_EQ(added.exitCode, 0) << added.output;
    EXPECT_EQ(added.output, "Added the account " + server.url() +
                                " (ada); the password is not kept (there is no secret store (Secret Service) on the "
                                "session bus): Mirelda asks for it when it syncs\n");
    EXPECT_TRUE(ToDoSyncAccount::readFromPath(accountFile).account);
    EXPECT_EQ(readFile(accountFile).find("secret"), std::string::npos);
}

TEST_F(AccountCommandTest, BadCommandLinesAreRefusedWithStatusTwoAndChangeNothing)
{
    struct Case {
        std::vector<std::string> arguments;
        const char* says;
    } cases[] = {
        {{"--add-account"}, "mirelda: --add-account needs the server's URL\nUsage: mirelda"},
        {{"--add-account", ""}, "no server URL was given"},
        {{"--add-account", "dav.example.org"}, "must begin with https://"},
        {{"--add-account", "http://dav.example.org/"}, "plain http:// is only for a server on this machine"},
        {{"--add-account", "https://ada:secret@dav.example.org/"}, "may not hold a user name or password"},
        {{"--add-account", "https://dav.example.org/", "--user"}, "--user needs a user name"},
        {{"--add-account", "https://dav.example.org/", "--user", ""}, "--user needs a user name"},
        {{"--add-account", "https://dav.example.org/", "--user", "ada"}, "--user ada needs the password on standard input"},
        {{"--add-account", "https://dav.example.org/", "--calendar", "https://dav.example.org/x/"},
         "unknown option --calendar"},
        {{"--user", "ada"}, "--user goes with --add-account"},
        {{"--remove-account", "--user", "ada"}, "--user goes with --add-account"},
        {{"--add-account", "https://dav.example.org/", "--remove-account"}, "--remove-account takes no other command"},
        {{"--import", "a.ics", "--add-account", "https://dav.example.org/"}, "takes no other command"},
        {{"--remove-account", "a.ics"}, "an account's options take no file"},
        {{"--add-account", "https://dav.example.org/", "--user", "ada", "--user", "bob"}, "--user is given once"},
        {{"--usernames"}, "unknown option --usernames"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front() + (c.arguments.size() > 1 ? " " + c.arguments[1] : ""));
        auto result = mirelda(c.arguments);
        EXPECT_EQ(result.exitCode, 2) << result.output;
        EXPECT_NE(result.output.find(c.says), std::string::npos) << result.output;
        EXPECT_FALSE(fileExists(accountFile));
        EXPECT_FALSE(fileExists(scratch.file("data") + "/mirelda/SavedEvents.plist"));
    }
    auto help = mirelda({"--help"});
    EXPECT_NE(help.output.find("mirelda --add-account URL [--user NAME]"), std::string::npos) << help.output;
    EXPECT_NE(help.output.find("mirelda --remove-account"), std::string::npos);
}

}  // namespace
