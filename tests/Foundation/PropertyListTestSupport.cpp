#include "PropertyListTestSupport.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace mirelda::test {

ProcessResult runPython(const std::string& script, const std::vector<std::string>& args)
{
    ProcessResult result;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return result;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char*> argv{const_cast<char*>("python3"), const_cast<char*>("-c"), const_cast<char*>(script.c_str())};
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execvp("python3", argv.data());
        _exit(127);
    }
    // While the parent kept its own write end open, read would never report the end and the loop
    // would not finish.
    close(pipeFds[1]);
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<std::size_t>(got));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool pythonAvailable()
{
    static const bool available = runPython("import plistlib").exitCode == 0;
    return available;
}

}  // namespace mirelda::test
