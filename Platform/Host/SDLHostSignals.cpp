#include "SDLHostSignals.h"

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {
// The handler's only state: where to write. A plain int read by an async-signal-safe handler.
std::atomic<int> handlerWriteFd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

void writeSignalByte(int signalNumber)
{
    int savedErrno = errno;
    int fd = handlerWriteFd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        auto byte = static_cast<unsigned char>(signalNumber);
        // Non-blocking: a full pipe already holds a wake-up, so a lost byte loses nothing.
        [[maybe_unused]] ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}
}  // namespace

SDLHostSignalPipe::SDLHostSignalPipe(std::initializer_list<int> signals)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    readFd_ = fds[0];
    writeFd_ = fds[1];
    handlerWriteFd.store(writeFd_);
    for (int signalNumber : signals) {
        struct sigaction current {};
        if (::sigaction(signalNumber, nullptr, &current) != 0) continue;
        if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = writeSignalByte;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: a blocking poll should return at once
        Installed entry{signalNumber, {}};
        if (::sigaction(signalNumber, &action, &entry.previous) == 0) installed_.push_back(entry);
    }
}

SDLHostSignalPipe::~SDLHostSignalPipe()
{
    // The handler lets go of the pipe before it closes, so it never writes to a reused number.
    if (readFd_ >= 0) handlerWriteFd.store(-1);
    for (auto it = installed_.rbegin(); it != installed_.rend(); ++it) ::sigaction(it->signal, &it->previous, nullptr);
    if (readFd_ < 0) return;
    ::close(readFd_);
    ::close(writeFd_);
}

SDLHostSignalPipe::Result SDLHostSignalPipe::wait(int timeoutMs, std::vector<int>* signalNumbers)
{
    if (readFd_ < 0) return Result::Timeout;
    pollfd entry{readFd_, POLLIN, 0};
    int ready = ::poll(&entry, 1, timeoutMs < 0 ? -1 : timeoutMs);
    if (ready <= 0) return ready == 0 ? Result::Timeout : Result::Woken;  // EINTR: the byte is on its way
    unsigned char bytes[64];
    ssize_t count = ::read(readFd_, bytes, sizeof bytes);
    Result result = Result::Woken;
    for (ssize_t i = 0; i < count; ++i) {
        if (bytes[i] != 0) {
            result = Result::Signal;
            if (signalNumbers) signalNumbers->push_back(bytes[i]);
        }
    }
    return result;
}

void SDLHostSignalPipe::wake()
{
    if (writeFd_ < 0) return;
    unsigned char byte = 0;
    [[maybe_unused]] ssize_t written = ::write(writeFd_, &byte, 1);
}
