#include "MireldaCommandLine.h"

#include "NSProcessInfo.h"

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
                if (i + 1 >= arguments.size()) return invalid(option + " needs a file");
                file = arguments[++i];
            } else if (argument.compare(0, option.size() + 1, option + "=") == 0) {
                file = argument.substr(option.size() + 1);
            } else {
                return invalid("unknown option " + argument);
            }
            if (file.empty()) return invalid(option + " needs a file");
            if (command.action_ != Action::showWindow || !command.files_.empty())
                return invalid(option + " takes one file, and no other file or option");
            command.action_ = importing ? Action::importFile : Action::exportFile;
            command.files_.push_back(absolutePath(file, workingDirectory));
            continue;
        }
        if (!optionsEnded && argument.size() > 1 && argument.front() == '-') return invalid("unknown option " + argument);
        if (argument.empty()) return invalid("an empty file name");
        if (command.action_ != Action::showWindow) return invalid("--import and --export take one file, and no other");
        command.files_.push_back(absolutePath(argument, workingDirectory));
    }
    for (const auto& file : command.files_)
        if (file.find('\n') != std::string::npos) return invalid("a file name with a line break");
    return command;
}

MireldaCommandLine MireldaCommandLine::processCommandLine()
{
    const auto& all = NSProcessInfo::arguments();
    std::vector<std::string> arguments(all.size() > 1 ? all.begin() + 1 : all.end(), all.end());
    char folder[PATH_MAX];
    std::string workingDirectory = getcwd(folder, sizeof folder) ? folder : "";
    return commandLineWithArguments(arguments, workingDirectory);
}

std::vector<std::string> MireldaCommandLine::forwardedArguments() const
{
    std::vector<std::string> arguments;
    if (action_ == Action::importFile) arguments.push_back("--import");
    if (action_ == Action::exportFile) arguments.push_back("--export");
    if (action_ == Action::showWindow && !files_.empty()) arguments.push_back("--");
    arguments.insert(arguments.end(), files_.begin(), files_.end());
    return arguments;
}

std::string MireldaCommandLine::usage()
{
    return "Usage: mirelda [FILE.ics...]\n"
           "       mirelda --import FILE.ics\n"
           "       mirelda --export FILE.ics\n"
           "       mirelda --help | --version\n"
           "Without options Mirelda opens its window, importing the iCalendar files given.\n"
           "  --import FILE.ics  merge the file's to-dos into the saved events, without a window\n"
           "  --export FILE.ics  write every event to FILE.ics as iCalendar to-dos, without a window\n"
           "  -h, --help         show this help\n"
           "  -V, --version      show Mirelda's version\n"
           "While Mirelda's window is open, the running instance does the import or export.\n";
}

std::string MireldaCommandLine::versionLine()
{
    return std::string("Mirelda ") + MIRELDA_VERSION + "\n";
}

std::string MireldaCommandLine::refusal() const
{
    std::string text = usage();
    return "mirelda: " + error_ + "\n" + text.substr(0, text.find('\n') + 1) + "Try 'mirelda --help' for more.\n";
}
