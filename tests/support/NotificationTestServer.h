#pragma once
// The desktop's notification service played by a test: a session bus of the test's own
// (dbus-daemon, its address in DBUS_SESSION_BUS_ADDRESS while it lives) and a small GDBus service
// on it that records each Notify and CloseNotification and invokes actions as a person clicking
// them would.

#include "TestSupport.h"

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

typedef struct _GMainLoop GMainLoop;
typedef struct _GDBusConnection GDBusConnection;

namespace mirelda::test {

struct ShownNotification {
    unsigned id;
    std::string summary;
    std::string body;
    std::vector<std::string> actions;
};

// A session bus of its own: a dbus-daemon for the object's life, its address in the environment.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;
    const std::string& address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
    std::optional<ScopedEnvironment> environment_;
};

// The notification service, on a thread and main context of its own.
class NotificationServer {
public:
    explicit NotificationServer(const std::string& address);
    ~NotificationServer();
    NotificationServer(const NotificationServer&) = delete;
    NotificationServer& operator=(const NotificationServer&) = delete;
    bool isServing() const { return serving_; }

    std::vector<ShownNotification> shown();
    // The ids CloseNotification was called with, in order.
    std::vector<unsigned> closed();
    // ActionInvoked for the notification, as a click on its button (or on it: "default").
    void invoke(unsigned id, const std::string& action);

private:
    void run(const std::string& address);
    static void call(GDBusConnection*, const char*, const char*, const char*, const char* method, void* parameters,
                     void* invocation, void* data);

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable ready_;
    bool started_ = false;
    bool serving_ = false;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    std::vector<ShownNotification> shown_;
    std::vector<unsigned> closed_;
};

}  // namespace mirelda::test
