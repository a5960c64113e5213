#pragma once
// Runs the built app as a separate process without a display, with its own data folder, and
// ends it with a signal once it has finished launching.

#include <optional>
#include <string>
#include <vector>

namespace mirelda::test {

struct LaunchResult {
    bool exited = false;     // ended by exit() rather than by a signal or the test's timeout
    int exitStatus = -1;
    bool couldNotStart = false;  // the program could not be executed (e.g. not readable by the user)
    std::string log;             // what it wrote on standard error and output
};

struct LaunchOptions {
    std::string dataHome;                  // XDG_DATA_HOME of the run
    int signal = 15;                       // SIGTERM
    std::vector<int> signalsBefore;        // sent first, in order, once the app takes them too
    std::string awaitedLogLine;            // when set, the last signal waits for a log line holding it
    std::optional<unsigned> runAsUser;     // drop to this uid/gid first (needs root)
    bool closedStandardStreams = false;    // standard output and error: a pipe nobody reads any more
    std::string signalWhileOpen;           // when set, the signal goes as soon as the app has this file open
};

// Starts build/mirelda, waits until it is ready for the terminating signals and those of
// options.signalsBefore (they are blocked or caught) or, with signalWhileOpen, until it has that
// file open, sends signalsBefore, waits for the awaited log line if any, sends options.signal and
// waits for it to end.
LaunchResult launchAndSignal(const LaunchOptions& options);

// Whether the given user may run the built app: execute it and read its resources.
bool userCanRunApp(unsigned uid);

// Runs a python3 script with arguments; its standard output, or none when it failed.
std::optional<std::string> runPython(const std::string& script, const std::vector<std::string>& arguments);

}  // namespace mirelda::test
