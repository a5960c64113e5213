// Two-way sync with a real Radicale, python3-caldav as another device: discovery, the first sync
// both ways, edits, completions, merges, conflicts, deletions and their order, each through the
// server's sync-collection and through getctag and ETags alone.

#include "PeerTodos.h"
#include "SyncDevice.h"
#include "SyncTestServers.h"
#include "TestSupport.h"
#include "ToDoCalDAVSync.h"
#include "ToDoEventStore.h"
#include "ToDoHTTPClient.h"
#include "ToDoWebDAV.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

using namespace mirelda::test;

namespace {

constexpr double kDue = 1798362000;  // 2026-12-27 09:00 UTC

struct ServerFixture {
    TemporaryDirectory folder;
    RadicaleServer server{folder.path()};
    ToDoSyncAccount account;

    ServerFixture()
    {
        // Without authentication the address given is the home: a folder another client made.
        ToDoHTTPClient client({}, std::nullopt, std::nullopt, server.url());
        client.send("MKCOL", server.url() + "test/");
        account.serverURL = server.url() + "test/";
    }
};

}  // namespace

TEST(RadicaleDiscoveryTest, FindsOrMakesOneTaskListAndASecondDeviceFindsTheSame)
{
    struct Case {
        const char* name;
        bool authenticated;
    };
    for (const Case& c : {Case{"no authentication", false}, Case{"htpasswd user", true}}) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory folder;
        std::optional<std::pair<std::string, std::string>> user;
        if (c.authenticated) user = std::pair<std::string, std::string>("anna", "s3cret");
        RadicaleServer server(folder.path(), user);
        ASSERT_TRUE(server.isRunning()) << readFile(server.log());
        ToDoSyncAccount account;
        std::optional<std::string> password;
        if (c.authenticated) {
            account.serverURL = server.url();  // the principal and its home found from the root
            account.userName = "anna";
            password = "s3cret";
        } else {
            ToDoHTTPClient({}, std::nullopt, std::nullopt, server.url()).send("MKCOL", server.url() + "test/");
            account.serverURL = server.url() + "test/";
        }
        auto first = ToDoCalDAVSync::discover(account, password);
        ASSERT_TRUE(first.succeeded()) << first.error;
        ASSERT_TRUE(first.account->calendarURL);
        EXPECT_EQ(first.account->serverURL, account.serverURL);
        auto second = ToDoCalDAVSync::discover(account, password);
        ASSERT_TRUE(second.succeeded()) << second.error;
        EXPECT_EQ(second.account->calendarURL, first.account->calendarURL);

        // Exactly one task list is there, named Mirelda.
        std::string home = c.authenticated ? server.url() + "anna/" : account.serverURL;
        ToDoHTTPClient client({}, account.userName, password, server.url());
        auto listing = client.send("PROPFIND", home, ToDoWebDAV::collectionsQuery(), {"Depth: 1"});
        auto multistatus = ToDoWebDAV::parseMultistatus(listing.body);
        ASSERT_TRUE(multistatus) << listing.status << listing.body;
        int lists = 0;
        for (const auto& resource : multistatus->resources) {
            if (resource.isCalendar) {
                ++lists;
                EXPECT_EQ(resource.displayName, "Mirelda");
            }
        }
        EXPECT_EQ(lists, 1);

        if (c.authenticated) {
            auto refused = ToDoCalDAVSync::discover(account, std::string("wrong"));
            EXPECT_FALSE(refused.succeeded());
            EXPECT_NE(refused.error.find("user name or password"), std::string::npos) << refused.error;
        }
    }
}

TEST(RadicaleDiscoveryTest, UsesATaskListAlreadyThereAndPassesOverOneWithoutToDos)
{
    ServerFixture fixture;
    ASSERT_TRUE(fixture.server.isRunning());
    ToDoHTTPClient client({}, std::nullopt, std::nullopt, fixture.server.url());
    auto events = client.send("MKCALENDAR", fixture.account.serverURL + "appointments/",
                              "<?xml version=\"1.0\"?><c:mkcalendar xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">"
                              "<d:set><d:prop><c:supported-calendar-component-set><c:comp name=\"VEVENT\"/>"
                              "</c:supported-calendar-component-set></d:prop></d:set></c:mkcalendar>",
                              {"Content-Type: application/xml"});
    ASSERT_TRUE(events.isSuccess()) << events.status;
    ASSERT_TRUE(fixture.server.makeTaskList("/test/chores/"));
    auto discovery = ToDoCalDAVSync::discover(fixture.account, std::nullopt);
    ASSERT_TRUE(discovery.succeeded()) << discovery.error;
    EXPECT_EQ(discovery.account->calendarURL, fixture.account.serverURL + "chores/");
}

class RadicaleSyncTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fixture_.server.isRunning()) << readFile(fixture_.server.log());
        auto discovery = ToDoCalDAVSync::discover(fixture_.account, std::nullopt);
        ASSERT_TRUE(discovery.succeeded()) << discovery.error;
        account_ = *discovery.account;
        options_.useSyncCollection = GetParam();
        peer_ = std::make_unique<CalDAVPeer>(*account_.calendarURL);
    }

    std::unique_ptr<SyncDevice> device() { return std::make_unique<SyncDevice>(account_, std::nullopt, options_); }

    static void expectSynced(const ToDoSyncRound& round)
    {
        EXPECT_TRUE(round.succeeded) << round.message;
    }

    ServerFixture fixture_;
    ToDoSyncAccount account_;
    ToDoCalDAVSync::Options options_;
    std::unique_ptr<CalDAVPeer> peer_;
};

INSTANTIATE_TEST_SUITE_P(Listing, RadicaleSyncTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param) { return param.param ? "SyncCollection" : "CtagAndETags"; });

TEST_P(RadicaleSyncTest, FirstSyncGoesBothWaysAndASecondChangesNothing)
{
    auto a = device();
    auto milk = a->add("Buy milk", "Home");
    auto call = a->add("Call Ada", std::nullopt, NSDate::dateWithTimeIntervalSince1970(kDue + 3600));
    a->edit(call->uid(), [](ToDoEventValues& v) {
        v.completed = true;
        v.priority = 2.5f;
    });
    ASSERT_TRUE(peerAdd(*peer_, "peer-1", "Water plants", kDue, "Garden"));

    auto round = a->sync();
    expectSynced(round);
    EXPECT_EQ(round.uploaded, 2u);
    EXPECT_EQ(a->store().events().size(), 3u);
    auto plants = a->find("peer-1");
    ASSERT_TRUE(plants);
    EXPECT_EQ(plants->title(), "Water plants");
    EXPECT_EQ(plants->category(), "Garden");
    EXPECT_EQ(plants->dueDate()->timeIntervalSince1970(), kDue);

    auto todos = peerTodos(*peer_);
    ASSERT_EQ(todos.size(), 3u);
    EXPECT_EQ(todos[milk->uid()].summary, "Buy milk");
    EXPECT_EQ(todos[milk->uid()].category, "Home");
    EXPECT_TRUE(todos[call->uid()].completed);
    EXPECT_EQ(todos[call->uid()].due, kDue + 3600);

    // Nothing changed: nothing moves.
    auto again = a->sync();
    expectSynced(again);
    EXPECT_EQ(again.uploaded, 0u);
    EXPECT_EQ(again.downloaded, 0u);
    EXPECT_TRUE(again.localChanges.empty());

    // A second device gets the same three, with the exact priority.
    auto b = device();
    expectSynced(b->sync());
    EXPECT_EQ(b->titles(), a->titles());
    EXPECT_EQ(b->find(call->uid())->priority(), 2.5f);
    EXPECT_TRUE(b->find(call->uid())->isCompleted());
}

TEST_P(RadicaleSyncTest, APeersEditAndCompletionArriveAndTheirsAreMergedWithOursField_by_field)
{
    auto a = device();
    auto event = a->add("Buy milk", "Home");
    expectSynced(a->sync());
    // The peer renames and completes; here the category changes: both kept.
    ASSERT_TRUE(peerEdit(*peer_, event->uid(), "\"summary\": \"Buy oat milk\", \"completed\": true"));
    a->edit(event->uid(), [](ToDoEventValues& v) { v.category = "Errands"; });
    auto round = a->sync();
    expectSynced(round);
    EXPECT_EQ(round.copies, 0u);
    auto merged = a->find(event->uid());
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->title(), "Buy oat milk");
    EXPECT_TRUE(merged->isCompleted());
    EXPECT_EQ(merged->category(), "Errands");
    EXPECT_EQ(a->store().events().size(), 1u);
    auto todos = peerTodos(*peer_);
    ASSERT_EQ(todos.size(), 1u);
    EXPECT_EQ(todos[event->uid()].summary, "Buy oat milk");
    EXPECT_EQ(todos[event->uid()].category, "Errands");
    EXPECT_TRUE(todos[event->uid()].completed);
    // A description only the peer knows survives Mirelda's write.
    ASSERT_TRUE(peerEdit(*peer_, event->uid(), "\"description\": \"the oat one\""));
    expectSynced(a->sync());
    a->edit(event->uid(), [](ToDoEventValues& v) { v.priority = 3; });
    expectSynced(a->sync());
    EXPECT_EQ(peerTodos(*peer_)[event->uid()].description, "the oat one");
    EXPECT_EQ(peerTodos(*peer_)[event->uid()].priority, 4);
}

TEST_P(RadicaleSyncTest, TheSameFieldChangedOnBothSidesTakesTheLaterAndKeepsTheOtherAsOneCopy)
{
    struct Case {
        const char* name;
        double localOffset;  // the local change's time against now
        const char* winner;
        const char* copy;
    };
    for (const Case& c : {Case{"the peer's later", -3600, "Peer's title", "Mirelda's title (changed elsewhere)"},
                          Case{"ours later", 3600, "Mirelda's title", "Peer's title (changed elsewhere)"}}) {
        SCOPED_TRACE(c.name);
        auto a = device();
        auto event = a->add(std::string("Original ") + c.name);
        expectSynced(a->sync());
        ASSERT_TRUE(peerEdit(*peer_, event->uid(), "\"summary\": \"Peer's title\""));
        a->edit(event->uid(), [](ToDoEventValues& v) { v.title = "Mirelda's title"; },
                NSDate::dateWithTimeIntervalSince1970(NSDate::date().timeIntervalSince1970() + c.localOffset));
        auto round = a->sync();
        expectSynced(round);
        EXPECT_EQ(round.copies, 1u);
        EXPECT_EQ(a->find(event->uid())->title(), c.winner);
        ASSERT_TRUE(a->findTitled(c.copy));
        auto todos = peerTodos(*peer_);
        EXPECT_EQ(todos[event->uid()].summary, c.winner);
        int copies = 0;
        for (const auto& [uid, todo] : todos) copies += todo.summary == c.copy;
        EXPECT_EQ(copies, 1);
        // The next syncs make no other copy, here or on a second device.
        auto again = a->sync();
        expectSynced(again);
        EXPECT_EQ(again.copies, 0u);
        auto b = device();
        expectSynced(b->sync());
        EXPECT_EQ(b->titles(), a->titles());
        for (const auto& [uid, todo] : peerTodos(*peer_)) ASSERT_TRUE(peerDelete(*peer_, uid));
        expectSynced(a->sync());
        EXPECT_TRUE(a->store().events().empty());
    }
}

TEST_P(RadicaleSyncTest, DeletionsTravelBothWaysAndAnEditOutweighsADeletion)
{
    auto a = device();
    auto ours = a->add("Deleted here");
    auto theirs = a->add("Deleted there");
    auto editedThere = a->add("Deleted here, edited there");
    auto editedHere = a->add("Deleted there, edited here");
    expectSynced(a->sync());
    auto b = device();
    expectSynced(b->sync());

    a->remove(ours->uid());
    ASSERT_TRUE(peerDelete(*peer_, theirs->uid()));
    a->remove(editedThere->uid());
    ASSERT_TRUE(peerEdit(*peer_, editedThere->uid(), "\"summary\": \"Edited there\""));
    ASSERT_TRUE(peerDelete(*peer_, editedHere->uid()));
    a->edit(editedHere->uid(), [](ToDoEventValues& v) { v.completed = true; });

    expectSynced(a->sync());
    std::set<std::string> expected = {editedThere->uid(), editedHere->uid()};
    std::set<std::string> here;
    for (const auto& [uid, title] : a->titles()) here.insert(uid);
    EXPECT_EQ(here, expected);
    EXPECT_EQ(a->find(editedThere->uid())->title(), "Edited there");
    EXPECT_TRUE(a->find(editedHere->uid())->isCompleted());
    std::set<std::string> there;
    for (const auto& [uid, todo] : peerTodos(*peer_)) there.insert(uid);
    EXPECT_EQ(there, expected);
    EXPECT_TRUE(peerTodos(*peer_)[editedHere->uid()].completed);

    // The other device follows: the deletions reach it, the kept two stay.
    expectSynced(b->sync());
    EXPECT_EQ(b->titles(), a->titles());
}

TEST_P(RadicaleSyncTest, AFileAnotherProgramRewroteKeepsEveryEventsIdentityAndReadsWhole)
{
    TemporaryDirectory data;
    {
        SyncDevice device(account_, std::nullopt, options_, data.path());
        device.add("Buy milk", "Home");
        auto call = device.add("Call Ada");
        device.edit(call->uid(), [](ToDoEventValues& v) {
            v.completed = true;
            v.priority = 2.5f;
        });
        expectSynced(device.sync());
    }
    // plistlib reads the file and writes it again: keys in reverse order, its own indentation.
    std::string path = data.path() + "/SavedEvents.plist";
    std::string script = "import plistlib,sys\n"
                         "p=sys.argv[1]\n"
                         "events=plistlib.load(open(p,'rb'))\n"
                         "events=[dict(reversed(list(e.items()))) for e in events]\n"
                         "plistlib.dump(events,open(p,'wb'),sort_keys=False)\n";
    std::string command = "env -u PYTHONPATH -u PYTHONHOME /usr/bin/python3 -c \"" + script + "\" '" + path + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_NE(readFile(path).find("\t<dict>\n\t\t<key>uid</key>"), std::string::npos) << readFile(path);

    ToDoEventReadReport report;
    ASSERT_TRUE(ToDoEventStore::eventStoreFromPlist(NSURL::fileURLWithPath(path), &report));
    EXPECT_TRUE(report.isLossless());  // not taken for partly read

    // The same events by their UIDs: nothing to send, nothing doubled on the server.
    SyncDevice device(account_, std::nullopt, options_, data.path());
    auto round = device.sync();
    expectSynced(round);
    EXPECT_EQ(round.uploaded, 0u);
    EXPECT_TRUE(round.localChanges.empty());
    EXPECT_EQ(peerTodos(*peer_).size(), 2u);
}
