#pragma once
// What the sync tests talk to: a real Radicale started on a free loopback port with storage of
// its own (without authentication, or with one htpasswd user), the other device (python3-caldav
// in a process of its own, driven line by line), and a small server of the tests' own that
// answers each request as a test says, for the faults Radicale does not make.

#include <sys/types.h>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace mirelda::test {

// A free TCP port on 127.0.0.1 (bound and let go: another process could take it meanwhile).
int freeLoopbackPort();

class RadicaleServer {
public:
    // With a user, the server asks for user:password (htpasswd, plain); without, anyone may in.
    // On port when given (a server started again where an earlier one was).
    explicit RadicaleServer(const std::string& folder, std::optional<std::pair<std::string, std::string>> user = {},
                            int port = 0);
    ~RadicaleServer();
    RadicaleServer(const RadicaleServer&) = delete;
    RadicaleServer& operator=(const RadicaleServer&) = delete;

    bool isRunning() const { return pid_ > 0; }
    // "http://127.0.0.1:<port>/"
    std::string url() const;
    int port() const { return port_; }
    // Makes the collection path ("/anna/tasks/") as a task list, the way another client would.
    bool makeTaskList(const std::string& path);
    const std::string& log() const { return logPath_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string logPath_;
};

// The other device: tests/Sync/caldav_peer.py, one JSON request a line, one JSON answer a line.
class CalDAVPeer {
public:
    CalDAVPeer(const std::string& calendarURL, std::optional<std::pair<std::string, std::string>> user = {});
    ~CalDAVPeer();
    CalDAVPeer(const CalDAVPeer&) = delete;
    CalDAVPeer& operator=(const CalDAVPeer&) = delete;

    // The request (a JSON object's text); the answer's text, or "" when the peer is gone.
    std::string ask(const std::string& request);

private:
    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
    std::string buffered_;
};

// An HTTP/1.1 server on a loopback port answering each request through the handler (one
// connection at a time, each request read whole); the handler gets the method, the path and
// the body, and returns the whole response's bytes, or none to hold the connection silent
// until the server goes.
class ScriptedHTTPServer {
public:
    struct Request {
        std::string method;
        std::string path;
        std::map<std::string, std::string> headers;  // names in lower case
        std::string body;
    };
    using Handler = std::function<std::optional<std::string>(const Request&)>;
    explicit ScriptedHTTPServer(Handler handler);
    ~ScriptedHTTPServer();
    std::string url() const;
    std::vector<Request> requests() const;
    static std::string response(int status, const std::string& contentType, const std::string& body,
                                const std::vector<std::string>& headers = {});

private:
    void serve();
    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
};

}  // namespace mirelda::test
