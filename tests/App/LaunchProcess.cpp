#include "LaunchProcess.h"

#include "TestSupport.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace mirelda::test {

namespace {

// Used twice, for readiness and again for the awaited log line, so the longest wait before SIGKILL
// is about 20 + 20 + 20 = 60 seconds.
constexpr auto kReadyTimeout = std::chrono::seconds(20);
constexpr auto kExitTimeout = std::chrono::seconds(20);

// The signal masks of /proc/<pid>/status ("SigBlk:", "SigCgt:") as numbers.
unsigned long long statusMask(const std::string& status, const std::string& field)
{
    // Skips the name and its colon; strtoull then skips the tab and reads hexadecimal. A missing
    // field gives 0, which counts as no signal blocked or caught.
    auto at = status.find(field + ":");
    if (at == std::string::npos) return 0;
    return std::strtoull(status.c_str() + at + field.size() + 1, nullptr, 16);
}

bool readyForSignals(pid_t pid, const std::vector<int>& others)
{
    std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
    // Signal n is bit n - 1, so SIGHUP (1), SIGINT (2) and SIGTERM (15) together make 0x4003. As a
    // blocked mask that counts as ready, while 0x4203, with SIGUSR1 (10 on x86 and ARM) added,
    // does not.
    auto all = [&others](unsigned long long mask) {
        for (int sig : {SIGHUP, SIGINT, SIGTERM})
            if (!(mask & (1ULL << (sig - 1)))) return false;
        for (int sig : others)
            if (!(mask & (1ULL << (sig - 1)))) return false;
        return true;
    };
    unsigned long long blocked = statusMask(status, "SigBlk");
    // Libraries block every signal for a moment while they start threads; a signal sent then
    // would still meet the default action once they unblock. Such a mask (SIGUSR1 included) is
    // not the host's.
    bool blockedByHost = all(blocked) && !(blocked & (1ULL << (SIGUSR1 - 1)));
    return all(statusMask(status, "SigCgt")) || blockedByHost;
}

bool hasFileOpen(pid_t pid, const std::string& path)
{
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored))
        if (std::filesystem::read_symlink(entry.path(), ignored) == path) return true;
    return false;
}

}  // namespace

LaunchResult launchAndSignal(const LaunchOptions& options)
{
    LaunchResult result;
    std::string program = binaryDir() + "/mirelda";
    std::string logPath = options.dataHome + "/launch.log";

    // Everything the child needs is prepared before fork: after it, only async-signal-safe calls.
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        for (const char* drop : {"DISPLAY=", "WAYLAND_DISPLAY=", "XDG_DATA_HOME=", "XDG_CONFIG_HOME="})
            if (entry.rfind(drop, 0) == 0) entry.clear();
        if (!entry.empty()) environment.push_back(entry);
    }
    environment.push_back("XDG_DATA_HOME=" + options.dataHome);
    environment.push_back("XDG_CONFIG_HOME=" + options.dataHome + "/config");
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::array<char*, 2> argv{program.data(), nullptr};

    // Closed by the exec: until then the child still has the test runner's signal masks, which
    // may well block the very signals the readiness check looks for.
    int execPipe[2];
    if (pipe2(execPipe, O_CLOEXEC) != 0) return result;
    // The reading end is closed at once: every write to the streams meets a broken pipe.
    int closedPipe[2] = {-1, -1};
    if (options.closedStandardStreams && pipe2(closedPipe, O_CLOEXEC) != 0) return result;
    pid_t pid = fork();
    if (pid < 0) {
        close(execPipe[0]);
        close(execPipe[1]);
        return result;
    }
    if (pid == 0) {
        close(execPipe[0]);
        int log = options.closedStandardStreams ? closedPipe[1] : open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (options.closedStandardStreams) close(closedPipe[0]);
        if (log >= 0) {
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
        }
        if (options.runAsUser) {
            gid_t id = *options.runAsUser;
            if (setgroups(0, nullptr) != 0 || setgid(id) != 0 || setuid(id) != 0) _exit(126);
        }
        // A clean start: default dispositions, nothing blocked (the test runner may differ).
        struct sigaction dflt {};
        dflt.sa_handler = SIG_DFL;
        for (int sig : {SIGHUP, SIGINT, SIGTERM}) sigaction(sig, &dflt, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(argv[0], argv.data(), envp.data());
        _exit(126);
    }

    close(execPipe[1]);
    if (options.closedStandardStreams) {
        close(closedPipe[0]);
        close(closedPipe[1]);
    }
    char ignored;
    while (read(execPipe[0], &ignored, 1) < 0 && errno == EINTR) {
    }
    close(execPipe[0]);

    int status = 0;
    bool ended = false;
    auto deadline = std::chrono::steady_clock::now() + kReadyTimeout;
    auto ready = [&] {
        return options.signalWhileOpen.empty() ? readyForSignals(pid, options.signalsBefore)
                                               : hasFileOpen(pid, options.signalWhileOpen);
    };
    while (!ready()) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!ended) {
        for (int signal : options.signalsBefore) kill(pid, signal);
        deadline = std::chrono::steady_clock::now() + kReadyTimeout;
        while (!options.awaitedLogLine.empty() && readFile(logPath).find(options.awaitedLogLine) == std::string::npos &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        kill(pid, options.signal);
        deadline = std::chrono::steady_clock::now() + kExitTimeout;
        while (waitpid(pid, &status, WNOHANG) != pid) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    result.exited = WIFEXITED(status);
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.couldNotStart = ended && result.exited && result.exitStatus == 126;
    result.log = readFile(logPath);
    return result;
}

// Tries it in a child, because a process that has given up root can't take it back. access checks
// the real user id, which setuid changes too when called by root. A caller without that privilege
// gets false.
bool userCanRunApp(unsigned uid)
{
    std::string program = binaryDir() + "/mirelda";
    std::string resource = binaryDir() + "/resources/MainWindow.nib.plist";
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) _exit(1);
        _exit(access(program.c_str(), X_OK) == 0 && access(resource.c_str(), R_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::optional<std::string> runPython(const std::string& script, const std::vector<std::string>& arguments)
{
    char scriptPath[] = "/tmp/mirelda-launch-XXXXXX.py";
    // The 3 is the length of ".py", which must stay after the X's are replaced.
    int fd = mkstemps(scriptPath, 3);
    if (fd < 0) return std::nullopt;
    close(fd);
    writeFile(scriptPath, script);
    std::string command = "python3 '" + std::string(scriptPath) + "'";
    for (const auto& a : arguments) command += " '" + a + "'";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
        // pclose waits for the script to end, so the file is deleted only after Python is done
        // with it. A nonzero status discards the output already read.
        int status = pclose(pipe);
        unlink(scriptPath);
        if (status != 0) return std::nullopt;
        return output;
    }
    unlink(scriptPath);
    return std::nullopt;
}

}  // namespace mirelda::test
