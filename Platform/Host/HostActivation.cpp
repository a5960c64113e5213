#include "HostActivation.h"

#include "NSLocalizedString.h"
#include "NSLog.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;

constexpr char kRequest[] = "activate\n";
constexpr std::size_t kRequestLength = sizeof kRequest - 1;
constexpr char kAnswer[] = "shown\n";
// Or "command\n", one argument a line, and an empty line; answered by one line.
constexpr char kCommand[] = "command\n";
constexpr std::size_t kCommandLength = sizeof kCommand - 1;
constexpr std::size_t kMaximumCommandLength = 64 * 1024;
constexpr std::size_t kMaximumAnswerLength = 64 * 1024;
// A client gets this long to say its request,
constexpr auto kRequestTimeout = std::chrono::milliseconds(1000);
// and a request that came before the window this long to wait for it (the client gives up sooner).
constexpr auto kWindowTimeout = std::chrono::seconds(10);
// Clients served at once.
constexpr std::size_t kMaximumClients = 32;

bool addressFor(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    // The path must leave room for its terminating zero: with Linux's 108 byte field, 107 bytes is
    // the longest.
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

int millisecondsUntil(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// Reads until `wanted` bytes came, the peer stopped, or the deadline passed.
std::string readUpTo(int fd, std::size_t wanted, Clock::time_point deadline)
{
    std::string text;
    while (text.size() < wanted) {
        int left = millisecondsUntil(deadline);
        if (left <= 0) break;
        pollfd entry{fd, POLLIN, 0};
        int ready = ::poll(&entry, 1, left);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[64];
        ssize_t count = ::read(fd, buffer, std::min(sizeof buffer, wanted - text.size()));
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (count <= 0) break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    return text;
}

// One connection being served.
struct Client {
    int fd;
    Clock::time_point accepted;
    std::string received;
    bool isActivation() const { return received.size() == kRequestLength && received == kRequest; }
    bool isCommand() const
    {
        return received.size() > kCommandLength && received.compare(0, kCommandLength, kCommand) == 0 &&
               received.compare(received.size() - 2, 2, "\n\n") == 0;
    }
    bool complete() const { return isActivation() || isCommand(); }
    Clock::time_point deadline() const { return accepted + (complete() ? kWindowTimeout : kRequestTimeout); }
};

// Reads what came; false when the client is to be dropped: it stopped, or said something else.
bool readRequest(Client& client)
{
    // A byte at a time until the request shows which it is, so nothing past its end is read.
    char buffer[4096];
    std::size_t room = client.received.size() < kCommandLength ? 1 : sizeof buffer;
    room = std::min(room, kMaximumCommandLength - client.received.size());
    ssize_t count = ::read(client.fd, buffer, room);
    if (count < 0) return errno == EINTR || errno == EAGAIN;
    if (count == 0) return false;
    client.received.append(buffer, static_cast<std::size_t>(count));
    const std::string& r = client.received;
    bool activation = r.size() <= kRequestLength && std::memcmp(r.data(), kRequest, r.size()) == 0;
    bool command = std::memcmp(r.data(), kCommand, std::min(r.size(), kCommandLength)) == 0 &&
                   r.size() < kMaximumCommandLength && r.find("\n\n", kCommandLength - 1) >= r.size() - 2;
    return activation || command;
}

// The arguments of a whole command request.
std::vector<std::string> commandArguments(const std::string& request)
{
    std::vector<std::string> arguments;
    std::size_t at = kCommandLength;
    while (at < request.size()) {
        std::size_t end = request.find('\n', at);
        if (end == at) break;
        arguments.push_back(request.substr(at, end - at));
        at = end + 1;
    }
    return arguments;
}

// Connects to the socket at path, of our own user's, before the deadline; -1 when it cannot.
int connectBefore(const std::string& path, Clock::time_point deadline)
{
    sockaddr_un address;
    if (!addressFor(path, address)) return -1;
    // Only a socket of our own user's: connecting to one someone else made there proves nothing.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != ::getuid()) return -1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    // Without blocking: a stopped instance's queue, once full, refuses at once (EAGAIN) rather
    // than holding the caller; it is asked again until the deadline.
    bool connected = false;
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            connected = true;
            break;
        }
        if (errno == EINTR) continue;
        if (errno == EINPROGRESS) {
            pollfd entry{fd, POLLOUT, 0};
            int error = 0;
            socklen_t length = sizeof error;
            connected = ::poll(&entry, 1, millisecondsUntil(deadline)) == 1 &&
                        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
            break;
        }
        if (errno != EAGAIN || Clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (connected) return fd;
    ::close(fd);
    return -1;
}
}  // namespace

HostActivation::HostActivation(const std::string& path, std::function<bool()> onActivate)
    : HostActivation(path, std::move(onActivate), nullptr)
{
}

HostActivation::HostActivation(const std::string& path, std::function<bool()> onActivate, CommandHandler onCommand)
    : path_(path), onActivate_(std::move(onActivate)), onCommand_(std::move(onCommand))
{
    sockaddr_un address;
    if (!addressFor(path, address)) {
        NSLog(NSLocalizedStringWithArgument(
            "Another start of the app cannot bring this one forward (the path %s is too long for a socket)", path));
        return;
    }
    socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket_ < 0) return;
    // The caller holds the app's lock, so a socket here is a dead instance's; anything else there
    // is no socket of ours and stays.
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) {
            NSLog(NSLocalizedStringWithArgument(
                "Another start of the app cannot bring this one forward (%s is there and no socket)", path));
            ::close(socket_);
            socket_ = -1;
            return;
        }
        ::unlink(path.c_str());
    }
    bool listening = ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                     ::chmod(path.c_str(), S_IRUSR | S_IWUSR) == 0 && ::listen(socket_, 64) == 0;
    if (listening) wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (!listening || wakeFd_ < 0) {
        NSLog(NSLocalizedStringWithArguments("Another start of the app cannot bring this one forward (%1$s: %2$s)",
                                             {path, std::strerror(errno)}));
        if (listening) ::unlink(path.c_str());
        ::close(socket_);
        socket_ = -1;
        return;
    }
    thread_ = std::thread([this] { run(); });
}

HostActivation::~HostActivation()
{
    if (thread_.joinable()) {
        stopping_.store(true);
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(wakeFd_, &one, sizeof one);
        thread_.join();
    }
    if (wakeFd_ >= 0) ::close(wakeFd_);
    if (socket_ >= 0) {
        ::close(socket_);
        ::unlink(path_.c_str());
    }
}

void HostActivation::setWindowAvailable(bool available)
{
    mode_.store(available ? 1 : 2);
    if (wakeFd_ < 0) return;
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

void HostActivation::run()
{
    std::vector<Client> clients;
    std::vector<pollfd> fds;
    auto drop = [&](std::size_t i) {
        ::close(clients[i].fd);
        clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
    };
    while (!stopping_.load()) {
        fds.assign({{wakeFd_, POLLIN, 0}, {socket_, POLLIN, 0}});
        int timeout = -1;
        for (const auto& client : clients) {
            // A whole request waits for the window, listened to only for the client's hang-up.
            fds.push_back({client.fd, static_cast<short>(client.complete() ? 0 : POLLIN), 0});
            int left = millisecondsUntil(client.deadline());
            timeout = timeout < 0 ? left : std::min(timeout, left);
        }
        int ready = ::poll(fds.data(), fds.size(), timeout);
        if (ready < 0 && errno != EINTR) break;
        if (stopping_.load()) break;
        if (fds[0].revents & POLLIN) {
            std::uint64_t count;
            [[maybe_unused]] ssize_t read = ::read(wakeFd_, &count, sizeof count);
        }
        // What the clients said; the table's order is the poll set's, so go from the back.
        for (std::size_t i = clients.size(); i-- > 0;) {
            short revents = fds[i + 2].revents;
            if (!revents) continue;
            if ((revents & (POLLERR | POLLHUP | POLLNVAL)) && (clients[i].complete() || !(revents & POLLIN))) drop(i);
            else if ((revents & POLLIN) && !readRequest(clients[i])) drop(i);
        }
        if (fds[1].revents & POLLIN) {
            for (;;) {
                int connection = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (connection < 0) break;
                ucred peer{};
                socklen_t length = sizeof peer;
                if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) {
                    ::close(connection);
                    continue;
                }
                if (clients.size() >= kMaximumClients) {
                    // The silent client waiting longest makes room; with none, the new one goes.
                    auto oldest = std::find_if(clients.begin(), clients.end(), [](const Client& c) { return !c.complete(); });
                    if (oldest == clients.end()) {
                        ::close(connection);
                        continue;
                    }
                    drop(static_cast<std::size_t>(oldest - clients.begin()));
                }
                clients.push_back({connection, Clock::now(), {}});
            }
        }
        // Whole requests are answered once the host says whether there is a window; clients past
        // their time go.
        int mode = mode_.load();
        auto now = Clock::now();
        for (std::size_t i = clients.size(); i-- > 0;) {
            if (clients[i].complete() && mode != 0) {
                if (mode == 1 && clients[i].isCommand()) {
                    // Answered once the command ran (the main loop runs it; others wait meanwhile).
                    std::optional<std::string> answer;
                    if (onCommand_) answer = onCommand_(commandArguments(clients[i].received));
                    if (answer) {
                        std::string line = answer->substr(0, kMaximumAnswerLength - 1) + "\n";
                        ::fcntl(clients[i].fd, F_SETFL, ::fcntl(clients[i].fd, F_GETFL) & ~O_NONBLOCK);
                        [[maybe_unused]] ssize_t sent = ::send(clients[i].fd, line.data(), line.size(), MSG_NOSIGNAL);
                    }
                } else if (mode == 1 && onActivate_ && onActivate_()) {
                    [[maybe_unused]] ssize_t sent = ::send(clients[i].fd, kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                }
                drop(i);
            } else if (now >= clients[i].deadline()) {
                drop(i);
            }
        }
    }
    for (const auto& client : clients) ::close(client.fd);
}

bool HostActivation::activate(const std::string& path, double timeoutSeconds)
{
    auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeoutSeconds));
    int fd = connectBefore(path, deadline);
    if (fd < 0) return false;
    bool shown = ::send(fd, kRequest, kRequestLength, MSG_NOSIGNAL) == static_cast<ssize_t>(kRequestLength) &&
                 readUpTo(fd, sizeof kAnswer - 1, deadline) == kAnswer;
    ::close(fd);
    return shown;
}

std::optional<std::string> HostActivation::runCommand(const std::string& path, const std::vector<std::string>& arguments,
                                                      double timeoutSeconds)
{
    std::string request = kCommand;
    for (const auto& argument : arguments) {
        if (argument.empty() || argument.find('\n') != std::string::npos) return std::nullopt;
        request += argument + "\n";
    }
    request += "\n";
    if (request.size() >= kMaximumCommandLength) return std::nullopt;
    auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeoutSeconds));
    int fd = connectBefore(path, deadline);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> answer;
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        // One line; read until its end, the peer's close, or the deadline.
        std::string text;
        while (text.find('\n') == std::string::npos && text.size() < kMaximumAnswerLength) {
            std::string more = readUpTo(fd, 1, deadline);
            if (more.empty()) break;
            text += more;
        }
        if (auto end = text.find('\n'); end != std::string::npos) answer = text.substr(0, end);
    }
    ::close(fd);
    return answer;
}
