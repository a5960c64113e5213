#pragma once
// Helpers for the property-list tests: running python3 (plistlib is the outside reference for
// the file format) and building values briefly.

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

// An array of event-like dictionaries, each with the five keys of a saved event; tag makes the
// titles of different lists differ.
NSPropertyListArray sampleEvents(int count, const std::string& tag);

}  // namespace mirelda::test
