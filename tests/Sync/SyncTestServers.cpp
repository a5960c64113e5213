#include "SyncTestServers.h"

#include "TestSupport.h"
#include "ToDoHTTPClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace mirelda::test {

namespace {

constexpr const char* kPython = "/usr/bin/python3";

void stopProcess(pid_t pid)
{
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        usleep(20000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

bool accepts(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

// The child's environment: Debian's own Python, whatever another one on PATH would have set.
void cleanPythonEnvironment()
{
    unsetenv("PYTHONPATH");
    unsetenv("PYTHONHOME");
    unsetenv("VIRTUAL_ENV");
    // A sanitised test's preloads are no business of the interpreter's.
    unsetenv("LD_PRELOAD");
}

}  // namespace

int freeLoopbackPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

RadicaleServer::RadicaleServer(const std::string& folder, std::optional<std::pair<std::string, std::string>> user,
                               int port)
{
    logPath_ = folder + "/radicale.log";
    std::vector<std::string> arguments = {kPython, "-m", "radicale", "--config", "",
                                          "--storage-filesystem-folder", folder + "/collections",
                                          "--logging-level", "warning"};
    if (user) {
        writeFile(folder + "/users", user->first + ":" + user->second + "\n");
        for (std::string argument : {"--auth-type", "htpasswd", "--auth-htpasswd-filename"})
            arguments.push_back(argument);
        arguments.push_back(folder + "/users");
        for (std::string argument : {"--auth-htpasswd-encryption", "plain", "--auth-delay", "0", "--rights-type", "owner_only"})
            arguments.push_back(argument);
    } else {
        for (std::string argument : {"--auth-type", "none", "--rights-type", "authenticated"}) arguments.push_back(argument);
    }
    for (int attempt = 0; attempt < 3 && pid_ <= 0; ++attempt) {
        port_ = port ? port : freeLoopbackPort();
        std::vector<std::string> all = arguments;
        all.push_back("--server-hosts");
        all.push_back("127.0.0.1:" + std::to_string(port_));
        pid_t pid = fork();
        if (pid == 0) {
            int log = open(logPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            dup2(log, 1);
            dup2(log, 2);
            cleanPythonEnvironment();
            std::vector<char*> argv;
            for (auto& argument : all) argv.push_back(argument.data());
            argv.push_back(nullptr);
            execv(kPython, argv.data());
            _exit(127);
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = -1;
                break;
            }
            if (accepts(port_)) break;
            usleep(30000);
        }
        if (pid > 0 && accepts(port_)) pid_ = pid;
        else if (pid > 0) stopProcess(pid);
    }
}

RadicaleServer::~RadicaleServer() { stopProcess(pid_); }

std::string RadicaleServer::url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

bool RadicaleServer::makeTaskList(const std::string& path)
{
    ToDoHTTPClient client({}, std::nullopt, std::nullopt, url());
    auto response = client.send("MKCALENDAR", url() + path.substr(1),
                                "<?xml version=\"1.0\"?><c:mkcalendar xmlns:d=\"DAV:\" "
                                "xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:set><d:prop>"
                                "<c:supported-calendar-component-set><c:comp name=\"VTODO\"/>"
                                "</c:supported-calendar-component-set></d:prop></d:set></c:mkcalendar>",
                                {"Content-Type: application/xml"});
    return response.isSuccess();
}

CalDAVPeer::CalDAVPeer(const std::string& calendarURL, std::optional<std::pair<std::string, std::string>> user)
{
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[1]);
        close(out[0]);
        cleanPythonEnvironment();
        std::string script = sourceDir() + "/tests/Sync/caldav_peer.py";
        std::vector<std::string> all = {kPython, "-W", "ignore", script, calendarURL};
        if (user) {
            all.push_back(user->first);
            all.push_back(user->second);
        }
        std::vector<char*> argv;
        for (auto& argument : all) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(kPython, argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
}

CalDAVPeer::~CalDAVPeer()
{
    if (to_ >= 0) close(to_);
    if (from_ >= 0) close(from_);
    stopProcess(pid_);
}

std::string CalDAVPeer::ask(const std::string& request)
{
    std::string line = request + "\n";
    if (write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "";
    while (true) {
        if (auto end = buffered_.find('\n'); end != std::string::npos) {
            std::string answer = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return answer;
        }
        char chunk[65536];
        ssize_t got = read(from_, chunk, sizeof chunk);
        if (got <= 0) return "";
        buffered_.append(chunk, static_cast<std::size_t>(got));
    }
}

ScriptedHTTPServer::ScriptedHTTPServer(Handler handler) : handler_(std::move(handler))
{
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 16) != 0)
        throw std::runtime_error("could not listen");
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    if (pipe(wake_) != 0) throw std::runtime_error("pipe failed");
    thread_ = std::thread([this] { serve(); });
}

ScriptedHTTPServer::~ScriptedHTTPServer()
{
    char byte = 0;
    [[maybe_unused]] auto written = write(wake_[1], &byte, 1);
    thread_.join();
    close(listener_);
    close(wake_[0]);
    close(wake_[1]);
}

std::string ScriptedHTTPServer::url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

std::vector<ScriptedHTTPServer::Request> ScriptedHTTPServer::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

std::string ScriptedHTTPServer::response(int status, const std::string& contentType, const std::string& body,
                                         const std::vector<std::string>& headers)
{
    std::string text = "HTTP/1.1 " + std::to_string(status) + " Answer\r\n";
    if (!contentType.empty()) text += "Content-Type: " + contentType + "\r\n";
    for (const auto& header : headers) text += header + "\r\n";
    text += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    return text;
}

void ScriptedHTTPServer::serve()
{
    while (true) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        int connection = accept(listener_, nullptr, nullptr);
        if (connection < 0) continue;
        std::string data;
        Request request;
        bool complete = false;
        while (!complete) {
            pollfd wait[2] = {{connection, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (poll(wait, 2, 5000) <= 0 || wait[1].revents) break;
            char chunk[65536];
            ssize_t got = read(connection, chunk, sizeof chunk);
            if (got <= 0) break;
            data.append(chunk, static_cast<std::size_t>(got));
            auto end = data.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            std::size_t lineEnd = data.find("\r\n");
            std::string line = data.substr(0, lineEnd);
            request.method = line.substr(0, line.find(' '));
            request.path = line.substr(line.find(' ') + 1, line.rfind(' ') - line.find(' ') - 1);
            std::size_t contentLength = 0;
            std::size_t position = lineEnd + 2;
            while (position < end) {
                std::size_t next = data.find("\r\n", position);
                std::string header = data.substr(position, next - position);
                auto colon = header.find(':');
                if (colon != std::string::npos) {
                    std::string name = header.substr(0, colon);
                    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
                    std::string value = header.substr(colon + 1);
                    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
                    request.headers[name] = value;
                    if (name == "content-length") contentLength = std::stoul(value);
                }
                position = next + 2;
            }
            if (data.size() >= end + 4 + contentLength) {
                request.body = data.substr(end + 4, contentLength);
                complete = true;
            }
        }
        if (complete) {
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
            }
            auto answer = handler_(request);
            if (answer) {
                std::size_t sent = 0;
                while (sent < answer->size()) {
                    ssize_t wrote = send(connection, answer->data() + sent, answer->size() - sent, MSG_NOSIGNAL);
                    if (wrote <= 0) break;
                    sent += static_cast<std::size_t>(wrote);
                }
            } else {
                pollfd wait = {wake_[0], POLLIN, 0};
                poll(&wait, 1, -1);  // silent until the server goes
                close(connection);
                return;
            }
        }
        close(connection);
    }
}

}  // namespace mirelda::test
