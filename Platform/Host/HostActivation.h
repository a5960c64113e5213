#pragma once
// One instance of the app at a time, and the one that runs comes forward when another is started:
// the running instance listens on a Unix socket (its path chosen by the app, beside its lock in a
// folder only the user owns), and a second instance connects, says "activate", and hears "shown"
// once the first has asked for its window to come to the front.
//
// Only the same user is heard (the peer's credentials), the socket is made 0600, and anything
// but the one request is dropped unanswered: a stray or hostile client can do nothing but wake a
// thread. The listener must own the path (the app's single-instance lock says so): a socket left
// there by a crash is replaced.

#include "HostPollThread.h"

#include <functional>
#include <string>

class HostActivation {
public:
    // Listens at path; onActivate runs on the listener's thread (hand it to the main loop there)
    // and returns whether a window will be shown (false: no window to show, the caller says so).
    HostActivation(const std::string& path, std::function<bool()> onActivate);
    // Stops listening and removes the socket.
    ~HostActivation();
    HostActivation(const HostActivation&) = delete;
    HostActivation& operator=(const HostActivation&) = delete;

    bool isListening() const { return thread_.isRunning(); }

    // Asks the instance listening at path to come forward; true once it answered that it did.
    // False at once when nobody listens there, after timeoutSeconds when it does not answer.
    static bool activate(const std::string& path, double timeoutSeconds = 2);

private:
    // One client at a time, on the listening thread.
    void accept();
    void serve(int connection);

    std::string path_;
    std::function<bool()> onActivate_;
    int socket_ = -1;
    HostPollThread thread_;
};
