#include "HeadlessHost.h"

#include "HostMemoryPressure.h"
#include "NSLog.h"
#include "UIAnimationClock.h"
#include "UIApplication.h"

#include <csignal>
#include <cmath>
#include <ctime>
#include <string>

namespace {
// SIGUSR2 only wakes the loop (stop, redraw); SIGUSR1 is a memory warning; the others end the run.
sigset_t waitedSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGUSR1);
    sigaddset(&set, SIGUSR2);
    return set;
}
}  // namespace

HeadlessHost::HeadlessHost(Signals signals)
{
    if (signals != Signals::WaitForSignals) return;
    // A write to a closed pipe fails with EPIPE rather than ending the run before it saves.
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t set = waitedSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

HeadlessHost::~HeadlessHost() = default;

int HeadlessHost::run(UIApplication& application)
{
    runThread_ = pthread_self();
    running_ = true;
    sigset_t set = waitedSignals();
    HostMemoryPressureMonitor pressure([this] {
        pressureReported_.store(true);
        pthread_kill(runThread_, SIGUSR2);
    });
    while (!stopping_ && !application.isTerminating()) {
        application.frameLoop().tick(UIAnimationClock::now());
        int signal;
        if (auto wake = application.frameLoop().nextWakeTime()) {
            // A timer, or animations and display links that run on: wake when it is due, at most
            // once a frame (there is nothing to draw, but completions must still be called).
            double wait = std::max(0.0, *wake - UIAnimationClock::now());
            wait = std::max(wait, 1.0 / 60);
            timespec timeout{static_cast<time_t>(wait), static_cast<long>((wait - std::floor(wait)) * 1e9)};
            siginfo_t info;
            signal = sigtimedwait(&set, &info, &timeout);
        } else if (sigwait(&set, &signal) != 0) {
            signal = -1;
        }
        if (pressureReported_.exchange(false)) {
            NSLog("Received a memory warning (memory pressure)");
            application.sendMemoryWarning();
        }
        if (signal < 0) continue;  // timed out (or interrupted): tick again
        if (signal == SIGINT || signal == SIGTERM || signal == SIGHUP) {
            application.terminate();
            break;
        }
        if (signal == SIGUSR1) {
            NSLog("Received a memory warning (SIGUSR1)");
            application.sendMemoryWarning();
        }
    }
    running_ = false;
    return 0;
}

void HeadlessHost::stop()
{
    stopping_ = true;
    if (running_ && !pthread_equal(runThread_, pthread_self())) pthread_kill(runThread_, SIGUSR2);
}

void HeadlessHost::setNeedsRedraw()
{
    if (running_ && !pthread_equal(runThread_, pthread_self())) pthread_kill(runThread_, SIGUSR2);
}

namespace {
std::string describeRect(CGRect r)
{
    auto number = [](CGFloat v) {
        // std::to_string writes six decimals: 12.500000 becomes 12.5, and 40.000000 becomes "40."
        // and then 40. Trimming stops at the point, so the zero of 40 stays.
        std::string s = std::to_string(v);
        s.erase(s.find_last_not_of('0') + 1);
        if (!s.empty() && s.back() == '.') s.pop_back();
        return s;
    };
    return number(r.origin.x) + "," + number(r.origin.y) + "," + number(r.size.width) + "," + number(r.size.height);
}
}  // namespace

void HeadlessHost::startTextInput(CGRect caretRect)
{
    textInputActive_ = true;
    textInputRect_ = caretRect;
    textInputCalls_.push_back("start " + describeRect(caretRect));
}

void HeadlessHost::stopTextInput()
{
    textInputActive_ = false;
    textInputCalls_.push_back("stop");
}

void HeadlessHost::updateTextInputRect(CGRect caretRect)
{
    textInputRect_ = caretRect;
    textInputCalls_.push_back("update " + describeRect(caretRect));
}

std::unique_ptr<UIApplicationHost> UIApplicationCreateDefaultHost(int, char**)
{
    return std::make_unique<HeadlessHost>();
}
