// The Accounts screen and the root screen's sync line, over a sync that says what the test tells
// it and records what the screens ask: reached from the root's bar, the form driven by keys alone,
// adding (its failure said, its success showing the account), Sync Now, Remove asked first, and a
// session without a secret store asking for the password.

#include "FakeSyncSource.h"
#include "LaunchedAppFixture.h"

#include "AccountsViewController.h"
#include "CategoriesViewController.h"
#include "NSNotificationCenter.h"
#include "ToDoSyncController.h"
#include "UIAlertView.h"
#include "UIBarButtonItem.h"
#include "UIButton.h"
#include "UILabel.h"
#include "UINavigationItem.h"
#include "UITextField.h"
#include "UIWindow.h"
#include "SecretServiceSession.h"
#include "SyncTestServers.h"
#include "ToDoSecretStore.h"
#include "ToDoSyncController.h"

#include <chrono>
#include <thread>

using namespace mirelda::test;

namespace {

ToDoSyncAccount ada() { return {"https://dav.example.org/", std::string("ada"), std::string("https://dav.example.org/ada/tasks/")}; }

class AccountsScreenTest : public LaunchedAppFixture {
protected:
    TemporaryDirectory configHome;
    ScopedEnvironment config{"XDG_CONFIG_HOME", configHome.path()};
    std::shared_ptr<FakeSyncSource> sync = std::make_shared<FakeSyncSource>();

    void SetUp() override
    {
        launchWithEvents({{"Buy milk", "Errands"}, {"Call mum", "Home"}});
        categories()->setSyncSource(sync);
    }
    std::shared_ptr<CategoriesViewController> categories() const
    {
        return std::dynamic_pointer_cast<CategoriesViewController>(navigation->viewControllers().front());
    }
    std::shared_ptr<AccountsViewController> accounts() const
    {
        return std::dynamic_pointer_cast<AccountsViewController>(navigation->topViewController());
    }
    void openAccounts()
    {
        auto button = categories()->navigationItem()->rightBarButtonItem();
        ASSERT_TRUE(button);
        EXPECT_EQ(button->title(), "Accounts");
        ASSERT_TRUE(harness.tapBarButtonItem(navigation, button));
        harness.finishAnimations();
        ASSERT_TRUE(accounts());
    }
    std::shared_ptr<UIResponder> focused() const { return harness.window()->firstResponder(); }
    // The root table's sections and the last one's title.
    std::optional<std::string> rootSyncLine() const
    {
        auto table = categories()->tableView();
        if (table->numberOfSections() < 3) return std::nullopt;
        return categories()->titleForHeaderInSection(*table, 2);
    }
};

TEST(SyncStatusLineTest, SaysWhatTheSyncDidInOneLine)
{
    NSDate now = NSDate::dateWithTimeIntervalSince1970(1798963200);  // 2027-01-03 08:00 UTC
    ScopedEnvironment zone{"TZ", "UTC"};
    ScopedEnvironment language{"LANGUAGE", std::string("en")};
    struct Case {
        const char* name;
        bool account, syncing;
        std::optional<double> secondsAgo;
        std::optional<std::string> error;
        std::string line;
    } cases[] = {
        {"no account", false, false, 30, std::nullopt, ""},
        {"never synced", true, false, std::nullopt, std::nullopt, "Not synced yet"},
        {"syncing comes first", true, true, 30, std::string("the server is down"), "Syncing…"},
        {"a failure", true, false, 30, std::string("the server is down"), "Not synced: the server is down"},
        {"just now", true, false, 59, std::nullopt, "Synced just now"},
        {"a clock set back", true, false, -300, std::nullopt, "Synced just now"},
        {"a minute", true, false, 60, std::nullopt, "Synced 1 minute ago"},
        {"minutes", true, false, 125, std::nullopt, "Synced 2 minutes ago"},
        {"hours", true, false, 3 * 3600 + 5, std::nullopt, "Synced 3 hours ago"},
        // A day or more: the date and time, in the locale's own form.
        {"a day ago", true, false, 26 * 3600, std::nullopt, "Synced on "},
    };
    for (const auto& c : cases) {
        ToDoSyncStatus status;
        if (c.account) status.account = ada();
        status.syncing = c.syncing;
        if (c.secondsAgo) status.lastSyncDate = now.dateByAddingTimeInterval(-*c.secondsAgo);
        status.lastError = c.error;
        if (c.line == "Synced on ") {
            EXPECT_TRUE(status.line(now).starts_with("Synced on ")) << status.line(now);
            EXPECT_NE(status.line(now).find("2027"), std::string::npos) << status.line(now);
        } else {
            EXPECT_EQ(status.line(now), c.line) << c.name;
        }
    }
}

TEST_F(AccountsScreenTest, TheRootShowsTheSyncLineOnlyWithAnAccountAndFollowsIt)
{
    EXPECT_FALSE(rootSyncLine()) << "a sync line without an account";
    sync->status.account = ada();
    sync->status.lastSyncDate = NSDate::date().dateByAddingTimeInterval(-125);
    sync->changed();
    EXPECT_EQ(rootSyncLine(), "Synced 2 minutes ago");
    sync->status.syncing = true;
    sync->changed();
    EXPECT_EQ(rootSyncLine(), "Syncing…");
    sync->status.syncing = false;
    sync->status.lastError = "could not reach dav.example.org";
    sync->changed();
    EXPECT_EQ(rootSyncLine(), "Not synced: could not reach dav.example.org");
    // The categories stay as they were, and the line has no rows of its own.
    auto table = categories()->tableView();
    EXPECT_EQ(table->numberOfRowsInSection(1), 2u);
    EXPECT_EQ(table->numberOfRowsInSection(2), 0u);

    // Covered by the Accounts screen, the root takes the state when it shows again.
    openAccounts();
    sync->status = {};
    sync->changed();
    press(UIKey::Escape);
    ASSERT_EQ(navigation->topViewController(), categories());
    EXPECT_FALSE(rootSyncLine());
}

TEST_F(AccountsScreenTest, AnAccountIsAddedByKeysAloneAndAFailureIsSaidWithTheFormKept)
{
    openAccounts();
    auto screen = accounts();
    EXPECT_FALSE(screen->addButton()->isEnabled()) << "Add Account without a server";
    EXPECT_TRUE(screen->syncButton()->isHidden());
    EXPECT_TRUE(screen->removeButton()->isHidden());
    // Tab goes through the form in its order.
    press(UIKey::Tab);
    EXPECT_EQ(focused(), screen->serverField());
    type("https://dav.example.org/");
    EXPECT_TRUE(screen->addButton()->isEnabled());
    press(UIKey::Tab);
    EXPECT_EQ(focused(), screen->userField());
    type("ada");
    press(UIKey::Tab);
    EXPECT_EQ(focused(), screen->passwordField());
    type("wrong");
    press(UIKey::Tab);
    EXPECT_EQ(focused(), screen->addButton());
    press(UIKey::Space);

    ASSERT_EQ(sync->added.size(), 1u);
    EXPECT_EQ(sync->added[0].server, "https://dav.example.org/");
    EXPECT_EQ(sync->added[0].user, "ada");
    EXPECT_EQ(sync->added[0].password, "wrong");
    // While it connects, nothing can be changed or added twice.
    EXPECT_TRUE(screen->isConnecting());
    EXPECT_FALSE(screen->addButton()->isEnabled());
    EXPECT_FALSE(screen->serverField()->isEnabled());
    EXPECT_FALSE(screen->passwordField()->isEnabled());
    screen->addAccountAction();
    EXPECT_EQ(sync->added.size(), 1u);

    sync->added[0].completion(
        {false, "Could not connect to https://dav.example.org/ (ada): the server refused the user name or password", {}, false, ""});
    harness.finishAnimations();
    EXPECT_FALSE(screen->isConnecting());
    EXPECT_FALSE(screen->messageLabel()->isHidden());
    EXPECT_EQ(screen->messageLabel()->text(),
              "Could not connect to https://dav.example.org/ (ada): the server refused the user name or password");
    EXPECT_EQ(screen->serverField()->text(), "https://dav.example.org/");
    EXPECT_EQ(screen->passwordField()->text(), "wrong");
    EXPECT_EQ(focused(), screen->serverField());

    // Again with Return in the password field; this time it connects.
    ASSERT_TRUE(screen->passwordField()->becomeFirstResponder());
    press(controlKey("a"));
    type("right");
    press(UIKey::Return);
    ASSERT_EQ(sync->added.size(), 2u);
    EXPECT_EQ(sync->added[1].password, "right");
    sync->status.account = ada();
    sync->added[1].completion({true, "Added the account https://dav.example.org/ (ada)", ada(), true, ""});
    harness.finishAnimations();
    EXPECT_TRUE(screen->serverField()->isHidden());
    EXPECT_TRUE(screen->passwordField()->isHidden());
    EXPECT_EQ(screen->passwordField()->text(), "") << "the password stays in the field";
    EXPECT_FALSE(screen->syncButton()->isHidden());
    EXPECT_EQ(screen->stateLabel()->text(), "Not synced yet");
    EXPECT_EQ(screen->messageLabel()->text(), "Added the account https://dav.example.org/ (ada)");
    EXPECT_EQ(focused(), screen->syncButton());
}

TEST_F(AccountsScreenTest, AURLThatMayNotBeUsedIsSaidAtOnceWithoutConnecting)
{
    openAccounts();
    auto screen = accounts();
    ASSERT_TRUE(screen->serverField()->becomeFirstResponder());
    type("http://dav.example.org/");
    press(UIKey::Return);
    EXPECT_TRUE(sync->added.empty());
    EXPECT_NE(screen->messageLabel()->text().find("plain http:// is only for a server on this machine"), std::string::npos)
        << screen->messageLabel()->text();
    EXPECT_FALSE(screen->isConnecting());
}

TEST_F(AccountsScreenTest, SyncNowFollowsTheSyncAndRemoveAsksFirst)
{
    sync->status.account = ada();
    sync->status.lastSyncDate = NSDate::date().dateByAddingTimeInterval(-30);
    openAccounts();
    auto screen = accounts();
    EXPECT_TRUE(screen->serverField()->isHidden());
    EXPECT_EQ(screen->stateLabel()->text(), "Synced just now");
    harness.tap(screen->syncButton());
    harness.finishAnimations();
    EXPECT_EQ(sync->syncs, 1);
    sync->status.syncing = true;
    sync->changed();
    EXPECT_EQ(screen->stateLabel()->text(), "Syncing…");
    EXPECT_FALSE(screen->syncButton()->isEnabled());
    sync->status.syncing = false;
    sync->status.lastError = "the server answered 500";
    sync->changed();
    EXPECT_EQ(screen->stateLabel()->text(), "Not synced: the server answered 500");
    EXPECT_TRUE(screen->syncButton()->isEnabled());

    // Remove asks, Cancel focused: Escape keeps the account.
    harness.tap(screen->removeButton());
    harness.finishAnimations();
    auto alert = UIAlertView::alertInWindow(*harness.window());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Remove the account?");
    EXPECT_NE(alert->message().find("https://dav.example.org/"), std::string::npos);
    EXPECT_NE(alert->message().find("Your events stay"), std::string::npos);
    EXPECT_EQ(focused(), alert->buttons().front());
    press(UIKey::Escape);
    EXPECT_FALSE(UIAlertView::alertInWindow(*harness.window()));
    EXPECT_EQ(sync->removals, 0);

    harness.tap(screen->removeButton());
    harness.finishAnimations();
    alert = UIAlertView::alertInWindow(*harness.window());
    ASSERT_TRUE(alert);
    ASSERT_EQ(alert->buttons().size(), 2u);
    press(UIKey::Tab);
    EXPECT_EQ(focused(), alert->buttons()[1]);
    press(UIKey::Space);
    EXPECT_EQ(sync->removals, 1);
    EXPECT_FALSE(screen->serverField()->isHidden()) << "the form is back";
    EXPECT_EQ(screen->messageLabel()->text(), "Removed the account https://dav.example.org/ (ada); the events stay");
    EXPECT_EQ(store()->events().size(), 2u);
}

TEST_F(AccountsScreenTest, WithoutASecretStoreThePasswordIsAskedAndHandedToTheSyncForThisRun)
{
    sync->status.account = ada();
    sync->status.lastError = "there is no secret store (Secret Service) on the session bus";
    sync->status.passwordNeededBecause = sync->status.lastError;
    openAccounts();
    auto screen = accounts();
    EXPECT_FALSE(screen->noteLabel()->isHidden());
    EXPECT_NE(screen->noteLabel()->text().find("No secret store keeps the password"), std::string::npos);
    ASSERT_FALSE(screen->passwordField()->isHidden());
    auto description = screen->passwordField()->accessibilityDescription();
    EXPECT_EQ(description.role, UIAccessibilityRole::PasswordText);
    EXPECT_EQ(description.name, "Password");

    // Sync Now with nothing typed asks for it and syncs nothing.
    screen->syncNowAction();
    EXPECT_EQ(sync->syncs, 0);
    EXPECT_EQ(screen->messageLabel()->text(), "Type the password first.");
    EXPECT_EQ(focused(), screen->passwordField());
    type("s3cret");
    press(UIKey::Return);
    EXPECT_EQ(sync->sessionPasswords, std::vector<std::string>{"s3cret"});
    EXPECT_EQ(sync->syncs, 1);
    EXPECT_EQ(screen->passwordField()->text(), "");

    // Once the sync has it, the field goes.
    sync->status.passwordNeededBecause.reset();
    sync->status.lastError.reset();
    sync->status.lastSyncDate = NSDate::date();
    sync->changed();
    EXPECT_TRUE(screen->passwordField()->isHidden());
    EXPECT_TRUE(screen->noteLabel()->isHidden());
    EXPECT_EQ(screen->stateLabel()->text(), "Synced just now");
}

TEST_F(AccountsScreenTest, TheFormsFieldsAreNamedByTheirLabelsForAScreenReader)
{
    openAccounts();
    auto screen = accounts();
    struct Field {
        std::shared_ptr<UITextField> field;
        const char* name;
        UIAccessibilityRole role;
    };
    for (const auto& [field, name, role] : {Field{screen->serverField(), "Server", UIAccessibilityRole::TextField},
                                            Field{screen->userField(), "User Name", UIAccessibilityRole::TextField},
                                            Field{screen->passwordField(), "Password", UIAccessibilityRole::PasswordText}}) {
        auto description = field->accessibilityDescription();
        EXPECT_EQ(description.name, name);
        EXPECT_EQ(description.role, role) << name;
    }
    screen->passwordField()->setText("hunter2");
    EXPECT_EQ(screen->passwordField()->accessibilityDescription().text->text.find("hunter"), std::string::npos);
}

}  // namespace

namespace {

// The app's own sync on the Accounts screen: an account added by typing, against a Radicale
// server of the test's own and a keyring of its own, synced, shown on the root, then removed.
class AccountsScreenWithServerTest : public LaunchedAppFixture {
protected:
    TemporaryDirectory configHome;
    ScopedEnvironment config{"XDG_CONFIG_HOME", configHome.path()};
    SecretServiceSession secrets{SecretServiceSession::Service::keyring};
    TemporaryDirectory serverFolder;
    RadicaleServer server{serverFolder.path(), std::pair<std::string, std::string>{"ada", "s3cret"}};

    // Runs the app (timers, frames) until the condition holds, 30 s of real time at most: the
    // network is real.
    bool runUntil(const std::function<bool()>& condition)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            harness.advance(0.05);
        }
        return true;
    }
    std::shared_ptr<AccountsViewController> accounts() const
    {
        return std::dynamic_pointer_cast<AccountsViewController>(navigation->topViewController());
    }
};

TEST_F(AccountsScreenWithServerTest, AnAccountAddedOnTheScreenSyncsTheEventsAndTheRootSaysSo)
{
    ASSERT_TRUE(secrets.isReady()) << secrets.failure();
    ASSERT_TRUE(server.isRunning()) << readFile(server.log());
    launchWithEvents({{"Buy milk", "Errands"}, {"Call mum", "Home"}});
    auto root = std::dynamic_pointer_cast<CategoriesViewController>(navigation->topViewController());
    ASSERT_TRUE(root);
    EXPECT_EQ(root->syncStateLine(), "") << "a state line without an account";
    ASSERT_TRUE(harness.tapBarButtonItem(navigation, root->navigationItem()->rightBarButtonItem()));
    harness.finishAnimations();
    auto screen = accounts();
    ASSERT_TRUE(screen);

    ASSERT_TRUE(screen->serverField()->becomeFirstResponder());
    type(server.url());
    press(UIKey::Tab);
    type("ada");
    press(UIKey::Tab);
    type("s3cret");
    press(UIKey::Return);
    EXPECT_TRUE(screen->isConnecting());
    ASSERT_TRUE(runUntil([&] { return !screen->isConnecting(); })) << "still connecting";
    EXPECT_EQ(screen->messageLabel()->text(), "Added the account " + server.url() + " (ada)");
    EXPECT_EQ(ToDoSecretStore::lookupPassword(server.url(), "ada").password, "s3cret");
    ASSERT_TRUE(delegate->syncController());
    ASSERT_TRUE(runUntil([&] { return delegate->syncController()->lastSyncDate().has_value(); }))
        << screen->stateLabel()->text();
    EXPECT_EQ(screen->stateLabel()->text(), "Synced just now");
    EXPECT_FALSE(delegate->syncController()->lastError());

    // Back on the root, the line says so.
    press(UIKey::Escape);
    ASSERT_EQ(navigation->topViewController(), root);
    EXPECT_EQ(root->syncStateLine(), "Synced just now");
    auto table = root->tableView();
    ASSERT_EQ(table->numberOfSections(), 3u);
    EXPECT_EQ(root->titleForHeaderInSection(*table, 2), "Synced just now");

    // Removed from the screen: the account, its password and its state go, the events stay.
    ASSERT_TRUE(harness.tapBarButtonItem(navigation, root->navigationItem()->rightBarButtonItem()));
    harness.finishAnimations();
    screen = accounts();
    ASSERT_TRUE(screen);
    screen->removeAccountAction();
    auto alert = UIAlertView::alertInWindow(*harness.window());
    ASSERT_TRUE(alert);
    alert->pressButtonAtIndex(1);
    harness.finishAnimations();
    EXPECT_FALSE(fileExists(configHome.file("mirelda/account.plist")));
    EXPECT_FALSE(fileExists(dataHome.file("mirelda/sync")));
    EXPECT_EQ(ToDoSecretStore::lookupPassword(server.url(), "ada").outcome, ToDoSecretStore::Outcome::notFound);
    EXPECT_EQ(store()->events().size(), 2u);
    EXPECT_FALSE(screen->serverField()->isHidden());
}

}  // namespace
