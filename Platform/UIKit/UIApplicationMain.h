#pragma once
// The platform's entry: make the application, load the main interface file, run the host.

#include "NSProcessInfo.h"
#include "UIApplication.h"
#include "UIApplicationHost.h"

#include <memory>
#include <optional>
#include <string>

// Everything UIApplicationMain does before the run: the shared application, launched (its
// delegate has had applicationDidFinishLaunching), or none when the interface file failed to load.
// mainNibName overrides the one Info.plist names. Tests and the render tool start apps with this.
// A host given here is the application's host already while it launches (for showMessage); a
// delegate that terminates the application during launch ends the run before the host's loop.
std::shared_ptr<UIApplication> UIApplicationLaunch(std::optional<std::string> principalClassName,
                                                   std::optional<std::string> delegateClassName,
                                                   std::optional<std::string> mainNibName = std::nullopt,
                                                   UIApplicationHost* host = nullptr);

// The main interface file's name from Info.plist (resources), "MainWindow" when none is given.
std::string UIApplicationMainNibName();

// Runs a launched application on a host until it ends; terminate() is called on the way out
// (once, however the host ended), and the host's status is returned, or the application's
// exitStatus() when the host's is 0. An application terminated during launch does not run.
int UIApplicationRun(UIApplication& application, UIApplicationHost& host);

// Makes the application (of principalClassName, a registered subclass of UIApplication, or
// UIApplication itself), reads the main interface file's name from resources/Info.plist key
// "NSMainNibFile" (default "MainWindow"), loads it with the application as File's Owner, makes the
// delegate of delegateClassName when one is named and the file gave none, calls
// applicationDidFinishLaunching, runs the default host and returns its exit status.
// A main interface file that does not load is logged and the status is 1.
// Inline, so that the reference to the host's UIApplicationCreateDefaultHost sits in the
// program's own object and the linker takes it from whichever host library the program links.
inline int UIApplicationMain(int argc, char** argv, std::optional<std::string> principalClassName,
                             std::optional<std::string> delegateClassName)
{
    // The host first: it sets up signal handling before anything else can start a thread.
    auto host = UIApplicationCreateDefaultHost(argc, argv);
    NSProcessInfo::setArguments(std::vector<std::string>(argv, argv + argc));
    auto application =
        UIApplicationLaunch(std::move(principalClassName), std::move(delegateClassName), std::nullopt, host.get());
    if (!application) return 1;
    int status = UIApplicationRun(*application, *host);
    // Torn down here, while the platform's services (notification center, caches) still live,
    // not by static destruction at exit.
    UIApplication::setSharedApplication(nullptr);
    application.reset();
    return status;
}
