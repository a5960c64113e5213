#pragma once
// What Mirelda is asked to do on its command line:
//   mirelda                      the window
//   mirelda FILE.ics...          the window, importing the files ("Open with Mirelda")
//   mirelda --import FILE.ics    import the file's to-dos into the saved events, without a window
//   mirelda --export FILE.ics    write every event to the file, without a window
//   mirelda --add-account URL [--user NAME]
//                                connect the CalDAV account at URL (the password, for a user, a
//                                line on standard input), without a window
//   mirelda --remove-account     forget the account, its password and its sync state
//   mirelda --sync               one two-way sync with the account, without a window
//   mirelda --help
//   mirelda --version
// A start that finds another instance running hands its command line to that one, paths made
// absolute (forwardedArguments), and prints its one-line reply.

#include <optional>
#include <string>
#include <vector>

class MireldaCommandLine {
public:
    enum class Action { showWindow, importFile, exportFile, addAccount, removeAccount, sync, help, version, invalid };

    // arguments: those after the program's name; relative paths are taken from workingDirectory.
    static MireldaCommandLine commandLineWithArguments(const std::vector<std::string>& arguments,
                                                       const std::string& workingDirectory);
    // The process's own, from NSProcessInfo and its working folder.
    static MireldaCommandLine processCommandLine();

    Action action() const { return action_; }
    // Absolute paths: the file to import or export, or those to open with the window.
    const std::vector<std::string>& files() const { return files_; }
    // For an invalid command line, what is wrong with it.
    const std::string& error() const { return error_; }
    bool runsWithoutWindow() const
    {
        return action_ == Action::importFile || action_ == Action::exportFile || isAccountCommand() ||
               action_ == Action::sync;
    }
    bool isAccountCommand() const { return action_ == Action::addAccount || action_ == Action::removeAccount; }
    // --add-account's server URL (checked: https://, or http:// to this machine) and user name.
    const std::string& serverURL() const { return serverURL_; }
    const std::optional<std::string>& userName() const { return userName_; }
    // The task list another start of Mirelda found for the account (forwarded with the account:
    // that start ran the discovery and kept the password).
    const std::optional<std::string>& calendarURL() const { return calendarURL_; }
    void setCalendarURL(std::string url) { calendarURL_ = std::move(url); }
    // The same command for the running instance.
    std::vector<std::string> forwardedArguments() const;

    static std::string usage();
    // "Mirelda 0.1": the name and the build's version, one line.
    static std::string versionLine();
    // What a refused command line prints: what is wrong, the usage's first line and where the
    // rest is.
    std::string refusal() const;

private:
    Action action_ = Action::showWindow;
    std::vector<std::string> files_;
    std::string serverURL_;
    std::optional<std::string> userName_;
    std::optional<std::string> calendarURL_;
    std::string error_;
};
