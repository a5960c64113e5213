#pragma once
// One instance of the app at a time, and the one that runs comes forward when another is started:
// the running instance listens on a Unix socket (its path chosen by the app, beside its lock in a
// folder only the user owns), and a second instance connects, says "activate", and hears "shown"
// once the first has asked for its window to come to the front.
//
// Only the same user is heard (the peer's credentials), the socket is made 0600, and anything
// but the one request is dropped unanswered: a stray or hostile client can do nothing but wake a
// thread. Clients are served side by side, each given a second to speak, and at most a few
// dozen at once (the longest-waiting silent one makes room for a new one), so that clients that
// connect and say nothing never keep a real request waiting. The listener must own the path (the
// app's single-instance lock says so): a socket left there by a crash is replaced.
//
// The socket is open from the start of the launch, before there is a window to show: requests
// that come meanwhile wait until the host says whether a window is there (setWindowAvailable).

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class HostActivation {
public:
    // Listens at path; onActivate runs on the listener's thread (hand it to the main loop there)
    // and returns whether a window will be shown (false: no window to show, the caller says so).
    // It runs only once setWindowAvailable(true) was called; until then requests wait.
    HostActivation(const std::string& path, std::function<bool()> onActivate);
    // onCommand also runs another start's command line (its arguments, none empty or holding a
    // line break), on the listener's thread and once the window is available as onActivate,
    // and returns the one line to answer; none answers nothing.
    using CommandHandler = std::function<std::optional<std::string>(const std::vector<std::string>& arguments)>;
    HostActivation(const std::string& path, std::function<bool()> onActivate, CommandHandler onCommand);
    // Stops listening and removes the socket; waiting clients get no answer.
    ~HostActivation();
    HostActivation(const HostActivation&) = delete;
    HostActivation& operator=(const HostActivation&) = delete;

    bool isListening() const { return thread_.joinable(); }
    // Whether requests now go to onActivate (true) or are dropped unanswered (false), those
    // waiting included. Thread-safe.
    void setWindowAvailable(bool available);

    // Asks the instance listening at path to come forward; true once it answered that it did.
    // False at once when nobody listens there, and after timeoutSeconds at most, connecting
    // included, when it does not answer (stopped, busy, its queue full).
    static bool activate(const std::string& path, double timeoutSeconds = 2);
    // Hands the instance listening at path a command line; its answer (one line, without the line
    // end), or none when nobody listens or answers within timeoutSeconds. Arguments must not be
    // empty nor hold a line break.
    static std::optional<std::string> runCommand(const std::string& path, const std::vector<std::string>& arguments,
                                                 double timeoutSeconds);

private:
    void run();

    std::string path_;
    std::function<bool()> onActivate_;
    CommandHandler onCommand_;
    int socket_ = -1;
    int wakeFd_ = -1;
    // 0: requests wait; 1: they go to onActivate; 2: they are dropped.
    std::atomic<int> mode_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};
