// mirelda --sync without a window: one line, exit 0 when synced and 1 when not, the saved events
// and the server both holding everything afterwards.

#include "PeerTodos.h"
#include "SyncTestServers.h"
#include "TestSupport.h"
#include "ToDoCalDAVSync.h"
#include "ToDoEventStore.h"
#include "ToDoHTTPClient.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

using namespace mirelda::test;

#ifdef MIRELDA_SYNC_TESTS_HAVE_APP

namespace {

struct AppRun {
    int status = -1;
    std::string output;
};

class CommandLineSyncTest : public ::testing::Test {
protected:
    TemporaryDirectory home;
    std::string dataFolder = home.file("data") + "/mirelda";

    AppRun mirelda(const std::string& arguments)
    {
        std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS HOME='" + home.path() +
                              "' XDG_DATA_HOME='" + home.file("data") + "' XDG_CONFIG_HOME='" + home.file("config") +
                              "' XDG_RUNTIME_DIR='" + home.path() + "' TZ=UTC LANG=C.UTF-8 LC_ALL= LANGUAGE= '" + binaryDir() + "/mirelda' " +
                              arguments + " </dev/null 2>&1";
        AppRun run;
        std::FILE* pipe = popen(command.c_str(), "r");
        char buffer[4096];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
        int status = pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

    // The saved events, as a person left them.
    void saveEvents(const std::vector<std::string>& titles)
    {
        ToDoEventStore store;
        for (const auto& title : titles)
            store.addEvent(ToDoEvent::initWithTitle(title, NSDate::dateWithTimeIntervalSince1970(1798362000)));
        std::filesystem::create_directories(dataFolder);
        ASSERT_TRUE(store.writeToURL(NSURL::fileURLWithPath(dataFolder + "/SavedEvents.plist")));
    }

    std::set<std::string> savedTitles()
    {
        std::set<std::string> titles;
        if (auto store = ToDoEventStore::eventStoreFromPlist(NSURL::fileURLWithPath(dataFolder + "/SavedEvents.plist")))
            for (const auto& event : store->events()) titles.insert(event->title());
        return titles;
    }

    static std::size_t lines(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }
};

}  // namespace

TEST_F(CommandLineSyncTest, SyncsBothWaysAndSaysSoInOneLine)
{
    TemporaryDirectory serverFolder;
    RadicaleServer server(serverFolder.path());
    ASSERT_TRUE(server.isRunning()) << readFile(server.log());
    ToDoHTTPClient({}, std::nullopt, std::nullopt, server.url()).send("MKCOL", server.url() + "test/");
    auto discovery = ToDoCalDAVSync::discover({server.url() + "test/", std::nullopt, std::nullopt}, std::nullopt);
    ASSERT_TRUE(discovery.succeeded()) << discovery.error;
    ASSERT_TRUE(discovery.account->writeToPath(home.file("config") + "/mirelda/account.plist"));
    CalDAVPeer peer(*discovery.account->calendarURL);
    ASSERT_TRUE(peerAdd(peer, "peer-1", "From the other device", 1798362000));
    saveEvents({"Mine"});

    auto first = mirelda("--sync");
    EXPECT_EQ(first.status, 0) << first.output;
    EXPECT_EQ(lines(first.output), 1u) << first.output;
    EXPECT_EQ(first.output.rfind("Synced", 0), 0u) << first.output;
    EXPECT_EQ(savedTitles(), (std::set<std::string>{"Mine", "From the other device"}));
    std::set<std::string> there;
    for (const auto& [uid, todo] : peerTodos(peer)) there.insert(todo.summary);
    EXPECT_EQ(there, (std::set<std::string>{"Mine", "From the other device"}));

    auto second = mirelda("--sync");
    EXPECT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(second.output, "Synced: nothing changed\n");
}

TEST_F(CommandLineSyncTest, WhatCannotSyncExitsWithOneAndSaysWhy)
{
    saveEvents({"Mine"});
    auto none = mirelda("--sync");
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.output.find("no account is set up"), std::string::npos) << none.output;

    // A server that is not there.
    int port = freeLoopbackPort();
    ToDoSyncAccount gone{"http://127.0.0.1:" + std::to_string(port) + "/", std::nullopt,
                         "http://127.0.0.1:" + std::to_string(port) + "/test/mirelda/"};
    ASSERT_TRUE(gone.writeToPath(home.file("config") + "/mirelda/account.plist"));
    auto offline = mirelda("--sync");
    EXPECT_EQ(offline.status, 1);
    EXPECT_EQ(lines(offline.output), 1u) << offline.output;
    EXPECT_NE(offline.output.find("could not reach 127.0.0.1"), std::string::npos) << offline.output;

    // A user whose password no secret store keeps, and no terminal to ask on.
    ToDoSyncAccount user = gone;
    user.userName = "anna";
    ASSERT_TRUE(user.writeToPath(home.file("config") + "/mirelda/account.plist"));
    auto unasked = mirelda("--sync");
    EXPECT_EQ(unasked.status, 1);
    EXPECT_NE(unasked.output.find("no terminal to ask for it on"), std::string::npos) << unasked.output;
    EXPECT_EQ(savedTitles(), (std::set<std::string>{"Mine"}));

    auto twice = mirelda("--sync --import x.ics");
    EXPECT_EQ(twice.status, 2) << twice.output;
}

#endif
