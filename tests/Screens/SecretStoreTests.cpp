// Accounts' passwords in the Secret Service: a real gnome-keyring-daemon on a session bus of the
// test's own, and sessions with no secret store at all, which callers must be able to tell apart
// from an account that has no password stored.

#include "SecretServiceSession.h"
#include "ToDoSecretStore.h"

#include <gtest/gtest.h>

using namespace mirelda::test;

namespace {

using Outcome = ToDoSecretStore::Outcome;

class SecretStoreWithKeyringTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.isReady()) << session.failure(); }
    SecretServiceSession session{SecretServiceSession::Service::keyring};
};

TEST_F(SecretStoreWithKeyringTest, APasswordStoredIsFoundForItsAccountAloneAndGoesWhenCleared)
{
    struct Account {
        std::string server, user, password;
    };
    const std::vector<Account> accounts = {
        {"https://dav.example.org/", "ada", "correct horse battery staple"},
        {"https://dav.example.org/", "grace", "pässwörd mit Ümlauten ✓"},  // same server, another user
        {"https://dav.example.org/", "", "no user"},                        // a server without a user name
        {"http://127.0.0.1:5232/", "ada", " spaces around, a \"quote\" and a back\\slash "},
    };
    for (const auto& account : accounts)
        ASSERT_EQ(ToDoSecretStore::storePassword(account.server, account.user, account.password).outcome, Outcome::done)
            << account.server << " " << account.user;
    for (const auto& account : accounts) {
        auto found = ToDoSecretStore::lookupPassword(account.server, account.user);
        ASSERT_EQ(found.outcome, Outcome::done) << account.server << " " << account.user << ": " << found.reason;
        EXPECT_EQ(found.password, account.password) << account.server << " " << account.user;
    }
    // Neither a near server nor a user of another's server finds anything.
    for (const auto& [server, user] : std::vector<std::pair<std::string, std::string>>{
             {"https://dav.example.org", "ada"}, {"https://other.example.org/", "ada"}, {"http://127.0.0.1:5232/", "grace"},
             {"http://127.0.0.1:5232/", ""}}) {
        auto found = ToDoSecretStore::lookupPassword(server, user);
        EXPECT_EQ(found.outcome, Outcome::notFound) << server << " " << user;
        EXPECT_FALSE(found.password) << server << " " << user;
    }

    // Cleared, the one account's password is gone and the others' stay.
    EXPECT_EQ(ToDoSecretStore::clearPassword(accounts[0].server, accounts[0].user).outcome, Outcome::done);
    EXPECT_EQ(ToDoSecretStore::lookupPassword(accounts[0].server, accounts[0].user).outcome, Outcome::notFound);
    EXPECT_EQ(ToDoSecretStore::lookupPassword(accounts[1].server, accounts[1].user).password, accounts[1].password);
    // Clearing what is not there is no failure.
    EXPECT_EQ(ToDoSecretStore::clearPassword(accounts[0].server, accounts[0].user).outcome, Outcome::done);
}

TEST_F(SecretStoreWithKeyringTest, StoringAgainReplacesThePassword)
{
    ASSERT_TRUE(ToDoSecretStore::storePassword("https://dav.example.org/", "ada", "first").succeeded());
    ASSERT_TRUE(ToDoSecretStore::storePassword("https://dav.example.org/", "ada", "second").succeeded());
    EXPECT_EQ(ToDoSecretStore::lookupPassword("https://dav.example.org/", "ada").password, "second");
    // One item: once cleared, no older one comes back.
    ASSERT_TRUE(ToDoSecretStore::clearPassword("https://dav.example.org/", "ada").succeeded());
    EXPECT_EQ(ToDoSecretStore::lookupPassword("https://dav.example.org/", "ada").outcome, Outcome::notFound);
}

TEST_F(SecretStoreWithKeyringTest, AKeyringThatGoesAwayIsNoSecretStoreForTheNextCall)
{
    ASSERT_TRUE(ToDoSecretStore::storePassword("https://dav.example.org/", "ada", "secret").succeeded());
    session.stopSecretService();
    for (auto result : {ToDoSecretStore::lookupPassword("https://dav.example.org/", "ada"),
                        ToDoSecretStore::storePassword("https://dav.example.org/", "ada", "secret"),
                        ToDoSecretStore::clearPassword("https://dav.example.org/", "ada")}) {
        EXPECT_EQ(result.outcome, Outcome::noSecretStore);
        EXPECT_FALSE(result.password);
        EXPECT_NE(result.reason.find("Secret Service"), std::string::npos) << result.reason;
    }
}

// Each way a session can lack a secret store, and the words that say so.
TEST(SecretStoreWithoutServiceTest, EveryCallSaysThereIsNoSecretStoreAndWhy)
{
    TemporaryDirectory emptyRuntime;
    struct Case {
        const char* name;
        std::function<std::unique_ptr<SecretServiceSession>()> session;
        std::optional<std::string> busAddress;  // set after the session starts, where given
        std::optional<std::string> runtimeDirectory;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"a bus without a Secret Service",
         [] { return std::make_unique<SecretServiceSession>(SecretServiceSession::Service::none); }, std::nullopt,
         std::nullopt, "Secret Service"},
        {"no session bus at all", nullptr, std::string(), emptyRuntime.path(), "no session bus"},
        {"a bus that is gone", nullptr, "unix:path=" + emptyRuntime.file("gone"), std::nullopt, "could not be reached"},
    };
    for (const auto& c : cases) {
        auto session = c.session ? c.session() : nullptr;
        if (session) {
            ASSERT_TRUE(session->isReady()) << session->failure();
        }
        std::optional<ScopedEnvironment> bus, runtime;
        if (c.busAddress)
            bus.emplace("DBUS_SESSION_BUS_ADDRESS",
                        c.busAddress->empty() ? std::nullopt : std::optional<std::string>(*c.busAddress));
        if (c.runtimeDirectory) runtime.emplace("XDG_RUNTIME_DIR", *c.runtimeDirectory);
        for (auto result : {ToDoSecretStore::storePassword("https://dav.example.org/", "ada", "secret"),
                            ToDoSecretStore::lookupPassword("https://dav.example.org/", "ada"),
                            ToDoSecretStore::clearPassword("https://dav.example.org/", "ada")}) {
            EXPECT_EQ(result.outcome, Outcome::noSecretStore) << c.name;
            EXPECT_TRUE(result.hasNoSecretStore()) << c.name;
            EXPECT_FALSE(result.password) << c.name;
            EXPECT_NE(result.reason.find(c.reason), std::string::npos) << c.name << ": " << result.reason;
        }
    }
}

}  // namespace
