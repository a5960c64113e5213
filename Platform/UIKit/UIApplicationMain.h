#pragma once
// The platform's entry: make the application, load the main interface file, run the host.

#include <memory>
#include <optional>
#include <string>

class UIApplication;

// Makes the application (of principalClassName, a registered subclass of UIApplication, or
// UIApplication itself), reads the main interface file's name from resources/Info.plist key
// "NSMainNibFile" (default "MainWindow"), loads it with the application as File's Owner, makes the
// delegate of delegateClassName when one is named and the file gave none, calls
// applicationDidFinishLaunching, runs the default host and returns its exit status.
// A main interface file that does not load is logged and the status is 1.
int UIApplicationMain(int argc, char** argv, std::optional<std::string> principalClassName,
                      std::optional<std::string> delegateClassName);

// Everything UIApplicationMain does before the run: the shared application, launched (its
// delegate has had applicationDidFinishLaunching), or none when the interface file failed to load.
// mainNibName overrides the one Info.plist names. Tests and the render tool start apps with this.
std::shared_ptr<UIApplication> UIApplicationLaunch(std::optional<std::string> principalClassName,
                                                   std::optional<std::string> delegateClassName,
                                                   std::optional<std::string> mainNibName = std::nullopt);

// The main interface file's name from Info.plist (resources), "MainWindow" when none is given.
std::string UIApplicationMainNibName();
