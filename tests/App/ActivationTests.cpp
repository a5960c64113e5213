// The socket through which a second start asks the running instance to come forward: the asking
// side never waits past its deadline, the running side serves everyone side by side, and a
// request made while the instance is still launching waits for its window.

#include "HostActivation.h"
#include "SDLHost.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <thread>
#include <vector>

using mirelda::test::TemporaryDirectory;

namespace {

int connectTo(const std::string& path)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Runs HostActivation::activate in a child process; its answer, or none when it was still waiting
// after `limit` seconds (the child is then killed, so a hang fails the test instead of holding it).
std::optional<bool> activateWithin(const std::string& path, double timeout, double limit)
{
    pid_t pid = fork();
    if (pid == 0) _exit(HostActivation::activate(path, timeout) ? 0 : 1);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// A running instance that does not answer (stopped with SIGSTOP, or busy): its queue fills, and
// each later start still gives up at its deadline instead of waiting to connect.
TEST(ActivationTest, AnInstanceThatNeverAcceptsHoldsNoStartPastItsDeadline)
{
    TemporaryDirectory folder;
    std::string path = folder.file("socket");
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    std::vector<int> queued;
    for (int fd; (fd = connectTo(path)) >= 0 && queued.size() < 64;) queued.push_back(fd);
    ASSERT_LT(queued.size(), 64u) << "the queue never filled";

    for (int start = 0; start < 3; ++start) {
        auto answer = activateWithin(path, 0.3, 10);
        ASSERT_TRUE(answer) << "start " << start << " was still waiting to connect";
        EXPECT_FALSE(*answer);
    }
    for (int fd : queued) ::close(fd);
    ::close(listener);
}

// Clients that connect and say nothing never keep a real request waiting.
TEST(ActivationTest, SilentClientsDoNotStarveARequest)
{
    TemporaryDirectory folder;
    std::string path = folder.file("socket");
    std::atomic<int> activations{0};
    HostActivation activation(path, [&] {
        ++activations;
        return true;
    });
    ASSERT_TRUE(activation.isListening());
    activation.setWindowAvailable(true);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    std::vector<int> silent;
    for (int i = 0; i < 60; ++i) {
        int fd = connectTo(path);
        if (fd >= 0) silent.push_back(fd);
    }
    EXPECT_GE(silent.size(), 30u);
    for (int round = 0; round < 3; ++round) EXPECT_TRUE(HostActivation::activate(path, 2)) << round;
    EXPECT_EQ(activations.load(), 3);
    for (int fd : silent) ::close(fd);
}

// A start made while the instance launches (the socket is open before the window) waits and is
// answered once the window is there; where no window comes, it hears no and goes on at once.
TEST(ActivationTest, ARequestMadeDuringTheLaunchWaitsForTheWindow)
{
    TemporaryDirectory folder;
    std::string path = folder.file("socket");
    for (bool window : {true, false}) {
        SCOPED_TRACE(window ? "a window comes" : "no window");
        std::atomic<int> activations{0};
        HostActivation activation(path, [&] {
            ++activations;
            return true;
        });
        auto answer = std::async(std::launch::async, [&] { return HostActivation::activate(path, 5); });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "answered before the window";
        EXPECT_EQ(activations.load(), 0);
        activation.setWindowAvailable(window);
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(4)), std::future_status::ready);
        EXPECT_EQ(answer.get(), window);
        EXPECT_EQ(activations.load(), window ? 1 : 0);
    }
}

// Another start's command line reaches the running one whole, and its answer comes back; a
// request that is no command, or a command that is too long, is dropped as before.
TEST(ActivationTest, ACommandLineIsRunAndAnswered)
{
    TemporaryDirectory folder;
    std::string path = folder.file("socket");
    std::vector<std::vector<std::string>> received;
    HostActivation activation(
        path, [] { return true; },
        [&](const std::vector<std::string>& arguments) -> std::optional<std::string> {
            received.push_back(arguments);
            if (arguments.empty()) return std::nullopt;
            return "0 did " + arguments.back();
        });
    activation.setWindowAvailable(true);
    auto answer = HostActivation::runCommand(path, {"--import", "/home/me/My To-dos \xC3\xA9.ics"}, 5);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, "0 did /home/me/My To-dos \xC3\xA9.ics");
    EXPECT_FALSE(HostActivation::runCommand(path, {}, 5)) << "a handler's none answers nothing";
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], (std::vector<std::string>{"--import", "/home/me/My To-dos \xC3\xA9.ics"}));
    // What cannot be said on one line each is never sent.
    EXPECT_FALSE(HostActivation::runCommand(path, {"a\nb"}, 5));
    EXPECT_FALSE(HostActivation::runCommand(path, {""}, 5));
    EXPECT_FALSE(HostActivation::runCommand(path, {std::string(70 * 1024, 'x')}, 5));
    EXPECT_EQ(received.size(), 2u);
    // Activation still works beside it.
    EXPECT_TRUE(HostActivation::activate(path, 5));
}

// The window host opens the socket as soon as the launch asks, before its loop and its window.
TEST(ActivationTest, TheWindowHostListensFromTheLaunchOn)
{
    TemporaryDirectory folder;
    std::string path = folder.file("socket");
    auto host = std::make_unique<SDLHost>();
    host->listenForActivation(path);
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // The host goes without ever running: the waiting start hears no.
    auto answer = std::async(std::launch::async, [&] { return HostActivation::activate(path, 5); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    host.reset();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(4)), std::future_status::ready);
    EXPECT_FALSE(answer.get());
    EXPECT_FALSE(mirelda::test::fileExists(path));
}
