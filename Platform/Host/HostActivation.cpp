/*
 * Lets a second start of the app ask the running one to come forward, through a Unix socket at an
 * agreed path. The running instance listens in its HostActivation object, whose thread_ calls
 * accept() and serve() for one connection at a time. The second start calls activate(), which
 * sends kRequest and waits for kAnswer. The answer goes out only after onActivate_ has returned
 * true, so a true result means the request was carried out.
 */
#include "HostActivation.h"

#include "NSLog.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
constexpr char kRequest[] = "activate\n";
constexpr char kAnswer[] = "shown\n";
// A client gets this long to say its request.
constexpr int kRequestTimeoutMs = 1000;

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

// Reads until `wanted` bytes came, the peer stopped, or the deadline passed.
std::string readUpTo(int fd, std::size_t wanted, int timeoutMs)
{
    std::string text;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (text.size() < wanted) {
        // Worked out afresh each round, so a peer that sends byte by byte cannot stretch the time.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd entry{fd, POLLIN, 0};
        int ready = ::poll(&entry, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[64];
        // Asks for no more than is still missing, so the result is never longer than wanted; a
        // short one fails the callers' comparison.
        ssize_t count = ::read(fd, buffer, std::min(sizeof buffer, wanted - text.size()));
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (count <= 0) break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    return text;
}
}  // namespace

HostActivation::HostActivation(const std::string& path, std::function<bool()> onActivate)
    : path_(path), onActivate_(std::move(onActivate))
{
    sockaddr_un address;
    if (!addressFor(path, address)) {
        NSLogFormat("Another start of the app cannot bring this one forward (the path %s is too long for a socket)",
                    path.c_str());
        return;
    }
    // Non-blocking, so that accept() returns at once if the client has gone between the wake-up
    // and the call.
    socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket_ < 0) return;
    // The caller holds the app's lock, so a socket here is a dead instance's; anything else there
    // is no socket of ours and stays.
    struct stat existing {};
    // lstat does not follow a symbolic link, so a link counts as no socket and is left there.
    if (::lstat(path.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) {
            NSLogFormat("Another start of the app cannot bring this one forward (%s is there and no socket)", path.c_str());
            ::close(socket_);
            socket_ = -1;
            return;
        }
        ::unlink(path.c_str());
    }
    // The mode is narrowed before listen(), so no connection can be made while wider permissions
    // apply.
    bool listening = ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                     ::chmod(path.c_str(), S_IRUSR | S_IWUSR) == 0 && ::listen(socket_, 4) == 0;
    if (!listening || !thread_.start(socket_, POLLIN, [this](short) {
            accept();
            return true;
        })) {
        NSLogFormat("Another start of the app cannot bring this one forward (%s: %s)", path.c_str(), std::strerror(errno));
        if (listening) ::unlink(path.c_str());
        ::close(socket_);
        // With -1 the destructor neither closes anything nor removes a file this object did not
        // set up.
        socket_ = -1;
        return;
    }
}

HostActivation::~HostActivation()
{
    // The thread uses the socket, so it must stop before the descriptor is closed and its number
    // can be reused.
    thread_.stop();
    if (socket_ >= 0) {
        ::close(socket_);
        ::unlink(path_.c_str());
    }
}

void HostActivation::accept()
{
    int connection = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return;
    serve(connection);
    ::close(connection);
}

void HostActivation::serve(int connection)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    // The kernel supplies the peer's user id; a process of another user is dropped without an
    // answer.
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) return;
    // A silent client holds up those behind it for at most kRequestTimeoutMs.
    if (readUpTo(connection, sizeof kRequest - 1, kRequestTimeoutMs) != kRequest) return;
    if (!onActivate_ || !onActivate_()) return;
    // MSG_NOSIGNAL matters when the client has already given up: without it the write could raise
    // SIGPIPE and end the app.
    [[maybe_unused]] ssize_t written = ::send(connection, kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL);
}

bool HostActivation::activate(const std::string& path, double timeoutSeconds)
{
    sockaddr_un address;
    if (!addressFor(path, address)) return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool shown = false;
    // Only a socket of our own user's: connecting to one someone else made there proves nothing.
    struct stat info {};
    // The checks run in order and stop at the first failure. The timeout covers only the wait for
    // the answer, which includes the time onActivate_ takes; 2.5 s becomes 2500 ms.
    if (::lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == ::getuid() &&
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof kRequest - 1))
        shown = readUpTo(fd, sizeof kAnswer - 1, static_cast<int>(timeoutSeconds * 1000)) == kAnswer;
    ::close(fd);
    return shown;
}
