#pragma once
// The host without a display, for tests, the render tool and a headless run of the app: nothing
// is drawn on screen; a run waits for SIGINT, SIGTERM or SIGHUP (sleeping, no busy loop), keeping
// animations and timers going meanwhile, then terminates the application. SIGUSR1 and the
// kernel's memory pressure reports send memory warnings; SIGUSR2 only wakes the loop.

#include "UIApplicationHost.h"

#include <atomic>
#include <pthread.h>

class HeadlessHost : public UIApplicationHost {
public:
    // Blocks the terminating signals in the calling thread (and the threads it starts later), so
    // that run() can wait for them. Make the host before any other thread starts.
    HeadlessHost();
    ~HeadlessHost() override;

    int run(UIApplication& application) override;
    void stop() override;
    void setNeedsRedraw() override;

private:
    std::atomic<bool> stopping_{false};
    std::atomic<bool> running_{false};
    std::atomic<bool> pressureReported_{false};
    pthread_t runThread_{};
};
