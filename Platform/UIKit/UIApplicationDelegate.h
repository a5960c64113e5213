#pragma once
// What the application tells its delegate. Every operation is optional: the defaults do nothing.

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class NSURL;
class UIApplication;

// What running a command line gave: the exit status for the start that asked, and one line for it
// to print.
struct UIApplicationCommandReply {
    UIApplicationCommandReply() = default;
    UIApplicationCommandReply(int replyStatus, std::string replyMessage)
        : status(replyStatus), message(std::move(replyMessage))
    {
    }

    int status = 0;
    std::string message;
    // Set by a command that finishes later (a sync on the network): the reply is this future's,
    // which the asking start waits for (status and message above are then not used).
    std::shared_ptr<std::shared_future<UIApplicationCommandReply>> later;
};

// What the delegate answers when the person asks to quit (the window closed, Ctrl+Q).
enum class UIApplicationTerminateReply {
    Now,     // quit
    Cancel,  // go on running
    Later,   // the delegate asks first, and answers with UIApplication::replyToApplicationShouldTerminate
};

class UIApplicationDelegate {
public:
    virtual ~UIApplicationDelegate() = default;

    // Once, after the main interface file is loaded and before the run loop starts.
    virtual void applicationDidFinishLaunching(UIApplication& application) {}
    // Asked when the person asks to quit (the window closed, Ctrl+Q), not when the system ends the
    // application (signals, the display lost), where nothing can be asked.
    virtual UIApplicationTerminateReply applicationShouldTerminate(UIApplication& application)
    {
        return UIApplicationTerminateReply::Now;
    }
    // Once, when the application ends (window closed, SIGINT/SIGTERM/SIGHUP, terminate()).
    virtual void applicationWillTerminate(UIApplication& application) {}
    // Before the view controllers hear of the same warning.
    virtual void applicationDidReceiveMemoryWarning(UIApplication& application) {}
    // A file dropped on the window: true when the application took it.
    virtual bool applicationOpenURL(UIApplication& application, const NSURL& url) { return false; }
    // Another start of the app handed its command line (the arguments after the program's name,
    // its paths made absolute) to this running one, which runs it; none: it runs no command lines.
    virtual std::optional<UIApplicationCommandReply> applicationRunCommandLine(UIApplication& application,
                                                                              const std::vector<std::string>& arguments)
    {
        return std::nullopt;
    }
};
