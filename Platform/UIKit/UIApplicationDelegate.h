#pragma once
// What the application tells its delegate. Every operation is optional: the defaults do nothing.

class UIApplication;

class UIApplicationDelegate {
public:
    virtual ~UIApplicationDelegate() = default;

    // Once, after the main interface file is loaded and before the run loop starts.
    virtual void applicationDidFinishLaunching(UIApplication& application) {}
    // Once, when the application ends (window closed, SIGINT/SIGTERM/SIGHUP, terminate()).
    virtual void applicationWillTerminate(UIApplication& application) {}
    // Before the view controllers hear of the same warning.
    virtual void applicationDidReceiveMemoryWarning(UIApplication& application) {}
};
