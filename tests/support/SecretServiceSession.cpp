#include "SecretServiceSession.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace mirelda::test {

namespace {

// A session bus anyone of this user may own names on, which activates nothing.
std::string busConfiguration(const std::string& folder)
{
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:dir=" + folder + "</listen><auth>EXTERNAL</auth>\n"
           "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
}

void stop(pid_t& pid)
{
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// A child that ends with the test, even one that crashes.
void endWithParent()
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
}

void silenceStandardError()
{
    if (int null = open("/dev/null", O_WRONLY); null >= 0) dup2(null, 2);
}

}  // namespace

SecretServiceSession::SecretServiceSession(Service service)
{
    writeFile(folder_.file("bus.conf"), busConfiguration(folder_.path()));
    int out[2];
    if (pipe(out) != 0) {
        failure_ = "no pipe for dbus-daemon";
        return;
    }
    bus_ = fork();
    if (bus_ == 0) {
        endWithParent();
        dup2(out[1], 1);
        close(out[0]);
        silenceStandardError();
        std::string config = "--config-file=" + folder_.file("bus.conf");
        execlp("dbus-daemon", "dbus-daemon", config.c_str(), "--nofork", "--print-address=1", nullptr);
        _exit(127);
    }
    close(out[1]);
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') address_ += c;
    close(out[0]);
    if (address_.empty()) {
        failure_ = "dbus-daemon did not start";
        return;
    }
    environment_.emplace("DBUS_SESSION_BUS_ADDRESS", address_);
    if (service == Service::none) return;

    std::string runtime = folder_.file("runtime");
    mkdir(runtime.c_str(), 0700);
    mkdir(folder_.file("data").c_str(), 0700);
    int in[2];
    if (pipe(in) != 0) {
        failure_ = "no pipe for gnome-keyring-daemon";
        return;
    }
    keyring_ = fork();
    if (keyring_ == 0) {
        endWithParent();
        dup2(in[0], 0);
        close(in[1]);
        if (int null = open("/dev/null", O_WRONLY); null >= 0) dup2(null, 1);
        silenceStandardError();
        setenv("HOME", folder_.path().c_str(), 1);
        setenv("XDG_DATA_HOME", folder_.file("data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("XDG_CONFIG_HOME", folder_.file("config").c_str(), 1);
        execlp("gnome-keyring-daemon", "gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets",
               nullptr);
        _exit(127);
    }
    close(in[0]);
    // The login keyring's password: made with it, and unlocked.
    constexpr char password[] = "keyring of the test";
    [[maybe_unused]] ssize_t written = write(in[1], password, sizeof password - 1);
    close(in[1]);
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (secretServiceIsOnTheBus()) return;
        int status = 0;
        if (waitpid(keyring_, &status, WNOHANG) == keyring_) {
            keyring_ = -1;
            failure_ = "gnome-keyring-daemon ended as it started";
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    failure_ = "gnome-keyring-daemon took no name on the bus within 10 s";
}

SecretServiceSession::~SecretServiceSession()
{
    stop(keyring_);
    environment_.reset();
    stop(bus_);
}

void SecretServiceSession::stopSecretService()
{
    stop(keyring_);
    for (int attempt = 0; attempt < 100 && secretServiceIsOnTheBus(); ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

bool SecretServiceSession::secretServiceIsOnTheBus() const
{
    std::string command = "dbus-send --bus='" + address_ +
                          "' --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner "
                          "string:org.freedesktop.secrets 2>/dev/null";
    std::FILE* reply = popen(command.c_str(), "r");
    if (!reply) return false;
    std::string text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, reply)) text += buffer;
    pclose(reply);
    return text.find("boolean true") != std::string::npos;
}

}  // namespace mirelda::test
