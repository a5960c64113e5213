#pragma once
// Small helpers shared by the test programs: a scratch folder, a scoped environment variable,
// a pinned clock, and where the source and build trees are.

#include "NSDate.h"

#include <optional>
#include <string>

namespace mirelda::test {

// A fresh folder under the system's temporary folder, removed with everything in it at scope end.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Sets (or, with none, unsets) an environment variable and restores it at scope end.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::optional<std::string>& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// Pins NSDate::date() for the scope.
class PinnedClock {
public:
    explicit PinnedClock(NSDate now) { NSDate::setNowForTesting(now); }
    ~PinnedClock() { NSDate::setNowForTesting(std::nullopt); }
    PinnedClock(const PinnedClock&) = delete;
    PinnedClock& operator=(const PinnedClock&) = delete;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& contents);
bool fileExists(const std::string& path);

inline std::string sourceDir() { return MIRELDA_SOURCE_DIR; }
inline std::string binaryDir() { return MIRELDA_BINARY_DIR; }
inline std::string resourceDir() { return MIRELDA_RESOURCE_DIR; }

}  // namespace mirelda::test
