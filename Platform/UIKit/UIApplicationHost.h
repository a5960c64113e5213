#pragma once
// The seam between the application and what runs it: the SDL window host for the app and the demo,
// the headless host for tests and the render tool. Exactly one host library defines
// UIApplicationCreateDefaultHost.

#include <memory>

class UIApplication;

class UIApplicationHost {
public:
    virtual ~UIApplicationHost() = default;

    // Runs the application's loop until stop() (terminate() calls it); returns the exit status,
    // 0 for a normal quit.
    virtual int run(UIApplication& application) = 0;
    // Ends run() at its next wake-up. Called on the main thread from terminate().
    virtual void stop() {}
    // Wakes a sleeping host to redraw and to look at the next wake time again. Thread-safe.
    virtual void setNeedsRedraw() {}
};

std::unique_ptr<UIApplicationHost> UIApplicationCreateDefaultHost(int argc, char** argv);
