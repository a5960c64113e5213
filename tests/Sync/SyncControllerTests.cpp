// The window's sync: at start, a few seconds after a change, on request; what arrives goes
// through the store as one undoable step and is saved before it counts as synced; offline the
// events stay as they are and the next sync that reaches the server sends everything; an edit
// made while a sync was out keeps what the person typed.

#include "NSNotificationCenter.h"
#include "NSUndoManager.h"
#include "PeerTodos.h"
#include "SyncTestServers.h"
#include "TestSupport.h"
#include "ToDoCalDAVSync.h"
#include "ToDoEventSaver.h"
#include "ToDoEventStore.h"
#include "ToDoHTTPClient.h"
#include "ToDoSyncController.h"

#include <gtest/gtest.h>

using namespace mirelda::test;

namespace {

constexpr double kDue = 1798362000;

struct Window {
    TemporaryDirectory folder;
    std::shared_ptr<ToDoEventStore> store = std::make_shared<ToDoEventStore>();
    std::shared_ptr<NSUndoManager> undo = std::make_shared<NSUndoManager>();
    std::shared_ptr<ToDoEventSaver> saver;
    std::shared_ptr<ToDoSyncController> controller;
    std::shared_ptr<NSObject> listener = std::make_shared<NSObject>();
    int stateChanges = 0;

    explicit Window(const ToDoSyncAccount& account)
    {
        store->setUndoManager(undo);
        saver = ToDoEventSaver::saverForStore(store, NSURL::fileURLWithPath(folder.file("SavedEvents.plist")));
        EXPECT_TRUE(account.writeToPath(folder.file("account.plist")));
        controller = ToDoSyncController::controllerForStore(store, saver, folder.file("account.plist"), folder.file("sync"));
        NSNotificationCenter::defaultCenter().addObserver(
            listener, [this](const NSNotification&) { ++stateChanges; },
            std::string(ToDoSyncControllerStateDidChangeNotification), controller);
    }
    ~Window()
    {
        controller->stop();
        saver->saveNow();
    }

    std::shared_ptr<ToDoEvent> add(const std::string& title)
    {
        auto event = ToDoEvent::initWithTitle(title, NSDate::dateWithTimeIntervalSince1970(kDue));
        store->insertEvent(event, "Add");
        return event;
    }
    std::shared_ptr<ToDoEvent> find(const std::string& uid) const
    {
        for (const auto& event : store->events())
            if (event->uid() == uid) return event;
        return nullptr;
    }
};

class SyncControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server_->isRunning()) << readFile(server_->log());
        ToDoHTTPClient({}, std::nullopt, std::nullopt, server_->url()).send("MKCOL", server_->url() + "test/");
        auto discovery = ToDoCalDAVSync::discover({server_->url() + "test/", std::nullopt, std::nullopt}, std::nullopt);
        ASSERT_TRUE(discovery.succeeded()) << discovery.error;
        account_ = *discovery.account;
        peer_ = std::make_unique<CalDAVPeer>(*account_.calendarURL);
    }

    TemporaryDirectory serverFolder_;
    std::unique_ptr<RadicaleServer> server_ = std::make_unique<RadicaleServer>(serverFolder_.path());
    ToDoSyncAccount account_;
    std::unique_ptr<CalDAVPeer> peer_;
};

}  // namespace

TEST_F(SyncControllerTest, SyncsAtStartAfterAChangeAndOnRequestThroughTheStore)
{
    Window window(account_);
    auto mine = window.add("Mine");
    window.undo->removeAllActions();
    ASSERT_TRUE(peerAdd(*peer_, "peer-1", "Theirs", kDue));
    window.controller->start();
    EXPECT_TRUE(window.controller->isSyncing());
    ASSERT_TRUE(window.controller->waitUntilIdle(30));
    EXPECT_FALSE(window.controller->lastError()) << *window.controller->lastError();
    ASSERT_TRUE(window.controller->lastSyncDate());
    EXPECT_GE(window.stateChanges, 2);  // syncing, then synced
    EXPECT_TRUE(peerTodos(*peer_).count(mine->uid()));
    ASSERT_TRUE(window.find("peer-1"));
    // What arrived is one step to undo, as a person's change would be, and it is saved.
    EXPECT_TRUE(window.undo->canUndo());
    EXPECT_FALSE(window.saver->hasUnsavedChanges());

    // A change here goes out by itself a few seconds later.
    ToDoEventValues values = mine->values();
    values.title = "Mine, renamed";
    window.store->updateEvent(mine, values, "Edit");
    ASSERT_TRUE(window.controller->waitUntilIdle(30));
    EXPECT_EQ(peerTodos(*peer_)[mine->uid()].summary, "Mine, renamed");

    // The peer's change comes in when asked.
    ASSERT_TRUE(peerEdit(*peer_, "peer-1", "\"completed\": true"));
    window.controller->syncNow();
    ASSERT_TRUE(window.controller->waitUntilIdle(30));
    EXPECT_TRUE(window.find("peer-1")->isCompleted());
}

TEST_F(SyncControllerTest, OfflineTheEventsStayAndTheNextSyncThatReachesTheServerSendsThem)
{
    int port = server_->port();
    Window window(account_);
    window.controller->start();
    ASSERT_TRUE(window.controller->waitUntilIdle(30));
    server_.reset();  // the network is gone

    auto offline = window.add("Made offline");
    window.controller->syncNow();
    ASSERT_TRUE(window.controller->waitUntilIdle(30));
    ASSERT_TRUE(window.controller->lastError());
    EXPECT_NE(window.controller->lastError()->find("could not reach"), std::string::npos) << *window.controller->lastError();
    EXPECT_TRUE(window.find(offline->uid()));
    EXPECT_EQ(window.store->events().size(), 1u);

    server_ = std::make_unique<RadicaleServer>(serverFolder_.path(), std::nullopt, port);
    ASSERT_TRUE(server_->isRunning()) << readFile(server_->log());
    window.controller->syncNow();
    ASSERT_TRUE(window.controller->waitUntilIdle(30));
    EXPECT_FALSE(window.controller->lastError()) << *window.controller->lastError();
    EXPECT_EQ(peerTodos(*peer_)[offline->uid()].summary, "Made offline");
}

TEST(SyncApplyTest, WhatArrivesKeepsTheEditsMadeWhileTheSyncWasOut)
{
    auto store = std::make_shared<ToDoEventStore>();
    auto undo = std::make_shared<NSUndoManager>();
    store->setUndoManager(undo);
    auto edited = ToDoEvent::initWithTitle(std::string("Typed here"));
    auto untouched = ToDoEvent::initWithTitle(std::string("Untouched"));
    auto deleted = ToDoEvent::initWithTitle(std::string("Deleted there, edited here"));
    for (const auto& event : {edited, untouched, deleted}) store->addEvent(event);
    ToDoSyncRound round;
    auto change = [](ToDoSyncLocalChange::Kind kind, const std::shared_ptr<ToDoEvent>& event, auto&& edit) {
        ToDoSyncLocalChange made;
        made.kind = kind;
        made.uid = event->uid();
        made.snapshotValues = event->values();
        made.values = event->values();
        edit(made.values);
        return made;
    };
    // The sync saw these values; then the person edited two of them.
    round.localChanges.push_back(change(ToDoSyncLocalChange::Kind::update, edited, [](ToDoEventValues& v) {
        v.title = "Renamed there";
        v.completed = true;
    }));
    round.localChanges.push_back(change(ToDoSyncLocalChange::Kind::update, untouched,
                                        [](ToDoEventValues& v) { v.category = "Home"; }));
    round.localChanges.push_back(change(ToDoSyncLocalChange::Kind::remove, deleted, [](ToDoEventValues&) {}));
    ToDoSyncLocalChange added;
    added.kind = ToDoSyncLocalChange::Kind::insert;
    added.uid = "new-one";
    added.values.title = "New there";
    added.values.dueDate = NSDate::dateWithTimeIntervalSince1970(kDue);
    round.localChanges.push_back(added);
    for (const auto& [event, title] : {std::pair{edited, "Typed here, later"}, std::pair{deleted, "Kept"}}) {
        ToDoEventValues values = event->values();
        values.title = title;
        store->updateEvent(event, values, "Edit");
    }
    undo->removeAllActions();

    EXPECT_EQ(ToDoCalDAVSync::applyLocalChanges(round, *store), 3u);
    EXPECT_EQ(edited->title(), "Typed here, later");  // the person's title stays...
    EXPECT_TRUE(edited->isCompleted());               // ...the other field arrives
    EXPECT_EQ(untouched->category(), "Home");
    EXPECT_TRUE(store->events().count(deleted));  // edited since: not deleted
    std::shared_ptr<ToDoEvent> made;
    for (const auto& event : store->events())
        if (event->uid() == "new-one") made = event;
    ASSERT_TRUE(made);
    EXPECT_EQ(made->title(), "New there");
    EXPECT_EQ(store->events().size(), 4u);
    // One step undoes the whole sync.
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    EXPECT_FALSE(undo->canUndo());
    EXPECT_EQ(store->events().size(), 3u);
    EXPECT_FALSE(edited->isCompleted());
    EXPECT_EQ(untouched->category().value_or(""), "");
}
