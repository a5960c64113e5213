// Syncs killed at any moment and finished by the next one, and a long random run of edits on
// two Mirelda data folders and another device: in the end all three hold the same events,
// none lost, none doubled.

#include "PeerTodos.h"
#include "SyncDevice.h"
#include "SyncTestServers.h"
#include "TestSupport.h"
#include "ToDoCalDAVSync.h"
#include "ToDoEventICalendar.h"
#include "ToDoHTTPClient.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <set>

using namespace mirelda::test;

namespace {

constexpr double kDue = 1798362000;

class RadicaleEnduranceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_.isRunning()) << readFile(server_.log());
        ToDoHTTPClient({}, std::nullopt, std::nullopt, server_.url()).send("MKCOL", server_.url() + "test/");
        auto discovery = ToDoCalDAVSync::discover({server_.url() + "test/", std::nullopt, std::nullopt}, std::nullopt);
        ASSERT_TRUE(discovery.succeeded()) << discovery.error;
        account_ = *discovery.account;
        peer_ = std::make_unique<CalDAVPeer>(*account_.calendarURL);
    }

    // Every side's events equal, field by field, and no title (what identifies them here) twice.
    void expectAllEqual(SyncDevice& a, SyncDevice& b)
    {
        auto todos = peerTodos(*peer_);
        EXPECT_EQ(a.titles(), b.titles());
        std::map<std::string, std::string> there;
        for (const auto& [uid, todo] : todos) there[uid] = todo.summary;
        EXPECT_EQ(a.titles(), there);
        std::multiset<std::string> titles;
        for (const auto& [uid, title] : there) titles.insert(title);
        for (const auto& title : titles) EXPECT_EQ(titles.count(title), 1u) << title << " is doubled";
        for (const auto& event : a.store().events()) {
            auto other = b.find(event->uid());
            ASSERT_TRUE(other) << event->title();
            EXPECT_EQ(other->category().value_or(""), event->category().value_or("")) << event->title();
            EXPECT_EQ(other->isCompleted(), event->isCompleted()) << event->title();
            EXPECT_EQ(other->dueDate()->timeIntervalSince1970(), event->dueDate()->timeIntervalSince1970()) << event->title();
            EXPECT_EQ(other->priority(), event->priority()) << event->title();
            const auto& todo = todos[event->uid()];
            EXPECT_EQ(todo.category, event->category().value_or("")) << event->title();
            EXPECT_EQ(todo.completed, event->isCompleted()) << event->title();
            EXPECT_EQ(todo.due, event->dueDate()->timeIntervalSince1970()) << event->title();
            EXPECT_EQ(todo.priority, ToDoEventICalendar::iCalendarPriorityForPriority(event->priority())) << event->title();
        }
    }

    TemporaryDirectory folder_;
    RadicaleServer server_{folder_.path()};
    ToDoSyncAccount account_;
    std::unique_ptr<CalDAVPeer> peer_;
};

}  // namespace

TEST_F(RadicaleEnduranceTest, ASyncKilledAtAnyMomentIsCompletedByTheNextWithNothingLostOrDoubled)
{
    TemporaryDirectory data;
    std::set<std::string> expected;
    {
        SyncDevice device(account_, std::nullopt, {}, data.path());
        std::vector<std::string> uids;
        for (int i = 0; i < 20; ++i) uids.push_back(device.add("Old " + std::to_string(i))->uid());
        ASSERT_TRUE(device.sync().succeeded);
        // Then much to do at once: new events here and there, edits and deletions on both sides.
        for (int i = 0; i < 120; ++i) expected.insert(device.add("New here " + std::to_string(i))->uid());
        for (int i = 0; i < 5; ++i) device.edit(uids[i], [&](ToDoEventValues& v) { v.title = "Edited here " + std::to_string(i); });
        for (int i = 5; i < 8; ++i) device.remove(uids[i]);
        for (int i = 8; i < 11; ++i) ASSERT_TRUE(peerEdit(*peer_, uids[i], "\"completed\": true"));
        for (int i = 11; i < 13; ++i) ASSERT_TRUE(peerDelete(*peer_, uids[i]));
        for (int i = 0; i < 30; ++i) {
            std::string uid = "peer-" + std::to_string(i);
            ASSERT_TRUE(peerAdd(*peer_, uid, "New there " + std::to_string(i), kDue));
            expected.insert(uid);
        }
        for (int i = 0; i < 20; ++i)
            if (i < 5 || i >= 13 || (i >= 8 && i < 11)) expected.insert(uids[i]);
        ASSERT_TRUE(device.store().writeToURL(NSURL::fileURLWithPath(device.eventsPath())));
    }
    // Killed ever later, until a sync runs to its end by itself.
    int finished = 0;
    for (int delayMs = 5; delayMs < 20000 && finished < 2; delayMs = delayMs * 3 / 2 + 5) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SyncDevice device(account_, std::nullopt, {}, data.path());
            _exit(device.sync().succeeded ? 0 : 3);
        }
        usleep(static_cast<useconds_t>(delayMs) * 1000);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            ++finished;
        }
    }
    SyncDevice device(account_, std::nullopt, {}, data.path());
    auto round = device.sync();
    ASSERT_TRUE(round.succeeded) << round.message;
    EXPECT_EQ(round.copies, 0u);
    std::set<std::string> here;
    for (const auto& [uid, title] : device.titles()) here.insert(uid);
    EXPECT_EQ(here, expected);
    auto todos = peerTodos(*peer_);
    std::set<std::string> there;
    for (const auto& [uid, todo] : todos) there.insert(uid);
    EXPECT_EQ(there, expected);
    EXPECT_EQ(todos["peer-3"].summary, "New there 3");
    EXPECT_EQ(todos[*expected.begin()].summary, device.find(*expected.begin())->title());
    for (const auto& [uid, title] : device.titles()) EXPECT_EQ(todos[uid].summary, title);
}

TEST_F(RadicaleEnduranceTest, ARandomRunOfEditsOnThreeSidesEndsWithAllThreeEqual)
{
    int rounds = 300;
    if (const char* wanted = std::getenv("MIRELDA_SYNC_ROUNDS")) rounds = std::atoi(wanted);
    unsigned seed = static_cast<unsigned>(std::random_device{}());
    if (const char* fixed = std::getenv("MIRELDA_SYNC_SEED")) seed = static_cast<unsigned>(std::strtoul(fixed, nullptr, 10));
    SCOPED_TRACE("MIRELDA_SYNC_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };

    SyncDevice a(account_, std::nullopt);
    SyncDevice b(account_, std::nullopt);
    int made = 0;
    std::set<std::string> everDeleted;
    std::set<std::string> everMade;
    const char* categories[] = {"", "Home", "Work", "Garden"};
    for (int round = 0; round < rounds; ++round) {
        int actor = pick(3);
        int op = pick(10);
        std::vector<std::string> uids;
        if (actor < 2) {
            for (const auto& [uid, title] : (actor == 0 ? a : b).titles()) uids.push_back(uid);
        } else {
            for (const auto& [uid, todo] : peerTodos(*peer_)) uids.push_back(uid);
        }
        std::string name = "Event " + std::to_string(made);
        if (op < 3 || uids.empty()) {
            ++made;
            if (actor < 2) everMade.insert((actor == 0 ? a : b).add(name, std::string(categories[pick(4)]))->uid());
            else if (peerAdd(*peer_, "peer-" + name.substr(6), name, kDue + 60 * pick(1000), categories[pick(4)]))
                everMade.insert("peer-" + name.substr(6));
        } else {
            std::string uid = uids[static_cast<std::size_t>(pick(static_cast<int>(uids.size())))];
            int field = pick(6);
            std::string title = "Renamed " + std::to_string(round);
            std::string category = categories[pick(4)];
            bool completed = pick(2) == 1;
            double due = kDue + 60 * pick(1000);
            int level = 1 + pick(9);
            if (op == 9) {
                everDeleted.insert(uid);
                if (actor < 2) (actor == 0 ? a : b).remove(uid);
                else peerDelete(*peer_, uid);
            } else if (actor < 2) {
                (actor == 0 ? a : b).edit(uid, [&](ToDoEventValues& v) {
                    if (field == 0) v.title = title;
                    if (field == 1) v.category = category;
                    if (field == 2) v.completed = completed;
                    if (field == 3) v.dueDate = NSDate::dateWithTimeIntervalSince1970(due);
                    if (field == 4) v.priority = ToDoEventICalendar::priorityForICalendarPriority(level);
                    if (field == 5) {
                        v.title = title;
                        v.completed = completed;
                    }
                });
            } else {
                std::string fields[] = {"\"summary\": " + jsonString(title), "\"category\": " + jsonString(category),
                                        std::string("\"completed\": ") + (completed ? "true" : "false"),
                                        "\"due\": " + std::to_string(due), "\"priority\": " + std::to_string(level),
                                        "\"summary\": " + jsonString(title) + ", \"completed\": " + (completed ? "true" : "false")};
                peerEdit(*peer_, uid, fields[field]);
            }
        }
        int syncs = pick(4);
        if (syncs & 1) {
            auto synced = a.sync();
            ASSERT_TRUE(synced.succeeded) << "round " << round << ": " << synced.message;
        }
        if (syncs & 2) {
            auto synced = b.sync();
            ASSERT_TRUE(synced.succeeded) << "round " << round << ": " << synced.message;
        }
    }
    for (int i = 0; i < 2; ++i) {
        auto first = a.sync();
        ASSERT_TRUE(first.succeeded) << first.message;
        auto second = b.sync();
        ASSERT_TRUE(second.succeeded) << second.message;
    }
    auto settled = a.sync();
    EXPECT_TRUE(settled.localChanges.empty() && settled.uploaded == 0) << settled.message;
    expectAllEqual(a, b);
    // Nothing made and never deleted anywhere is missing.
    auto titles = a.titles();
    for (const auto& uid : everMade) {
        if (!everDeleted.count(uid)) {
            EXPECT_TRUE(titles.count(uid)) << uid << " was lost";
        }
    }
}
