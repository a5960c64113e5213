#include "MireldaCommandLine.h"

#include "NSLocalizedString.h"
#include "NSProcessInfo.h"
#include "ToDoSyncAccountSetup.h"

#include <unistd.h>

#include <climits>

namespace {

std::string absolutePath(const std::string& path, const std::string& workingDirectory)
{
    if (!path.empty() && path.front() == '/') return path;
    if (workingDirectory.empty()) return path;
    return workingDirectory + (workingDirectory.back() == '/' ? "" : "/") + path;
}

}  // namespace

MireldaCommandLine MireldaCommandLine::commandLineWithArguments(const std::vector<std::string>& arguments,
                                                               const std::string& workingDirectory)
{
    MireldaCommandLine command;
    auto invalid = [&](std::string why) {
        command.action_ = Action::invalid;
        command.files_.clear();
        command.error_ = std::move(why);
        return command;
    };
    bool optionsEnded = false;
    // An option's value, given as "--option VALUE" or "--option=VALUE"; none where argument is
    // not the option.
    auto value = [&](std::size_t& i, const std::string& option, std::optional<std::string>& found) {
        const std::string& argument = arguments[i];
        if (argument == option) {
            if (i + 1 >= arguments.size()) return false;
            found = arguments[++i];
            return true;
        }
        if (argument.compare(0, option.size() + 1, option + "=") == 0) {
            found = argument.substr(option.size() + 1);
            return true;
        }
        return false;
    };
    bool accountOptionsSeen = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && (argument == "--help" || argument == "-h")) {
            command.action_ = Action::help;
            command.files_.clear();
            return command;
        }
        if (!optionsEnded && (argument == "--version" || argument == "-V")) {
            command.action_ = Action::version;
            command.files_.clear();
            return command;
        }
        if (!optionsEnded && (argument.rfind("--import", 0) == 0 || argument.rfind("--export", 0) == 0)) {
            bool importing = argument.rfind("--import", 0) == 0;
            std::string option = importing ? "--import" : "--export";
            std::string file;
            if (argument == option) {
                if (i + 1 >= arguments.size()) return invalid(NSLocalizedStringWithArgument("%s needs a file", option));
                file = arguments[++i];
            } else if (argument.compare(0, option.size() + 1, option + "=") == 0) {
                file = argument.substr(option.size() + 1);
            } else {
                return invalid(NSLocalizedStringWithArgument("unknown option %s", argument));
            }
            if (file.empty()) return invalid(NSLocalizedStringWithArgument("%s needs a file", option));
            if (command.action_ != Action::showWindow || !command.files_.empty())
                return invalid(NSLocalizedStringWithArgument("%s takes one file, and no other file or option", option));
            command.action_ = importing ? Action::importFile : Action::exportFile;
            command.files_.push_back(absolutePath(file, workingDirectory));
            continue;
        }
        if (!optionsEnded && argument == "--sync") {
            if (command.action_ != Action::showWindow || !command.files_.empty() || accountOptionsSeen)
                return invalid(NSLocalizedString("--sync takes no other command or file"));
            command.action_ = Action::sync;
            continue;
        }
        if (!optionsEnded && (argument.rfind("--add-account", 0) == 0 || argument.rfind("--user", 0) == 0 ||
                              argument.rfind("--calendar", 0) == 0 || argument == "--remove-account")) {
            std::optional<std::string> found;
            bool adding = argument.rfind("--add-account", 0) == 0;
            bool removing = argument == "--remove-account";
            std::string option = adding     ? "--add-account"
                                 : removing ? "--remove-account"
                                 : argument.rfind("--user", 0) == 0 ? "--user"
                                                                    : "--calendar";
            if (!removing && !value(i, option, found)) {
                if (argument != option && argument.compare(0, option.size() + 1, option + "=") != 0)
                    return invalid(NSLocalizedStringWithArgument("unknown option %s", argument));
                return invalid(NSLocalizedStringWithArgument(adding                ? "%s needs the server's URL"
                                                             : option == "--user" ? "%s needs a user name"
                                                                                  : "%s needs a URL",
                                                             option));
            }
            if ((adding || removing) && command.action_ != Action::showWindow)
                return invalid(NSLocalizedStringWithArgument("%s takes no other command", option));
            if (!command.files_.empty()) return invalid(NSLocalizedStringWithArgument("%s takes no file", option));
            accountOptionsSeen = true;
            if (removing) {
                command.action_ = Action::removeAccount;
            } else if (adding) {
                command.action_ = Action::addAccount;
                command.serverURL_ = *found;
            } else if (option == "--user") {
                if (command.userName_) return invalid(NSLocalizedString("--user is given once"));
                if (found->empty()) return invalid(NSLocalizedString("--user needs a user name"));
                command.userName_ = *found;
            } else {
                command.calendarURL_ = *found;
            }
            continue;
        }
        if (!optionsEnded && argument.size() > 1 && argument.front() == '-') return invalid(NSLocalizedStringWithArgument("unknown option %s", argument));
        if (argument.empty()) return invalid(NSLocalizedString("an empty file name"));
        if (command.isAccountCommand() || accountOptionsSeen) return invalid(NSLocalizedString("an account's options take no file"));
        if (command.action_ == Action::sync) return invalid(NSLocalizedString("--sync takes no file"));
        if (command.action_ != Action::showWindow) return invalid(NSLocalizedString("--import and --export take one file, and no other"));
        command.files_.push_back(absolutePath(argument, workingDirectory));
    }
    if (accountOptionsSeen && command.action_ != Action::addAccount) {
        if (command.action_ == Action::removeAccount && !command.userName_ && !command.calendarURL_) return command;
        return invalid(NSLocalizedString(command.userName_ ? "--user goes with --add-account" : "--calendar goes with --add-account"));
    }
    if (command.action_ == Action::addAccount) {
        if (auto problem = ToDoSyncAccountSetup::problemWithServerURL(command.serverURL_)) return invalid(*problem);
        for (const auto* text : {&command.serverURL_, command.userName_ ? &*command.userName_ : nullptr,
                                 command.calendarURL_ ? &*command.calendarURL_ : nullptr})
            if (text && text->find_first_of("\n\r") != std::string::npos) return invalid(NSLocalizedString("a line break in an account's option"));
    }
    for (const auto& file : command.files_)
        if (file.find('\n') != std::string::npos) return invalid(NSLocalizedString("a file name with a line break"));
    return command;
}

MireldaCommandLine MireldaCommandLine::processCommandLine()
{
    const auto& all = NSProcessInfo::arguments();
    std::vector<std::string> arguments(all.size() > 1 ? all.begin() + 1 : all.end(), all.end());
    char folder[PATH_MAX];
    std::string workingDirectory = getcwd(folder, sizeof folder) ? folder : "";
    MireldaCommandLine command = commandLineWithArguments(arguments, workingDirectory);
    // An account's task list comes on a command line only from another start, which found it.
    if (command.calendarURL_) {
        command = MireldaCommandLine();
        command.action_ = Action::invalid;
        command.error_ = "unknown option --calendar";
    }
    return command;
}

std::vector<std::string> MireldaCommandLine::forwardedArguments() const
{
    std::vector<std::string> arguments;
    if (action_ == Action::importFile) arguments.push_back("--import");
    if (action_ == Action::exportFile) arguments.push_back("--export");
    if (action_ == Action::removeAccount) arguments.push_back("--remove-account");
    if (action_ == Action::sync) arguments.push_back("--sync");
    if (action_ == Action::addAccount) {
        arguments.push_back("--add-account=" + serverURL_);
        if (userName_) arguments.push_back("--user=" + *userName_);
        if (calendarURL_) arguments.push_back("--calendar=" + *calendarURL_);
    }
    if (action_ == Action::showWindow && !files_.empty()) arguments.push_back("--");
    arguments.insert(arguments.end(), files_.begin(), files_.end());
    return arguments;
}

std::string MireldaCommandLine::usage()
{
    return NSLocalizedString(
           "Usage: mirelda [FILE.ics...]\n"
           "       mirelda --import FILE.ics\n"
           "       mirelda --export FILE.ics\n"
           "       mirelda --add-account URL [--user NAME]\n"
           "       mirelda --remove-account\n"
           "       mirelda --sync\n"
           "       mirelda --help | --version\n"
           "Without options Mirelda opens its window, importing the iCalendar files given.\n"
           "  --import FILE.ics  merge the file's to-dos into the saved events, without a window\n"
           "  --export FILE.ics  write every event to FILE.ics as iCalendar to-dos, without a window\n"
           "  --add-account URL  sync with the CalDAV server at URL (https://, or http:// on this machine),\n"
           "                     finding or making its task list; with --user NAME the password is\n"
           "                     read from standard input, one line, and kept in the secret store\n"
           "  --remove-account   forget the account, its password and its sync state; the events stay\n"
           "  --sync             sync the events with the account once, both ways, without a window\n"
           "  -h, --help         show this help\n"
           "  -V, --version      show Mirelda's version\n"
           "While Mirelda's window is open, the running instance does the import, export, sync or account change.\n");
}

std::string MireldaCommandLine::versionLine()
{
    return std::string("Mirelda ") + MIRELDA_VERSION + "\n";
}

std::string MireldaCommandLine::refusal() const
{
    std::string text = usage();
    return "mirelda: " + error_ + "\n" + text.substr(0, text.find('\n') + 1) +
           NSLocalizedString("Try 'mirelda --help' for more.") + "\n";
}
