#pragma once
// Helpers for the property-list tests: running python3 (plistlib is the outside reference for
// the file format). Lists of events to write are SyntheticEvents.h's.

#include "NSPropertyListValue.h"

#include <string>
#include <vector>

namespace mirelda::test {

struct ProcessResult {
    int exitCode = -1;
    std::string output;  // standard output and standard error together
};

// Runs `python3 -c script args...` and collects what it prints.
ProcessResult runPython(const std::string& script, const std::vector<std::string>& args = {});
bool pythonAvailable();

}  // namespace mirelda::test
