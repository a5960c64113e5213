#pragma once
// The application's bundle: where its resources (interface files, images, sample events) live.

#include "NSObject.h"

#include <optional>
#include <string>
#include <vector>

class NSBundle : public NSObject {
public:
    // The one bundle of the running program.
    static NSBundle& mainBundle();

    // "<resource folder>/name.type" of the first resource folder that holds it; none when no folder
    // does. An empty type means the name alone.
    std::optional<std::string> pathForResource(const std::string& name, const std::string& type) const;

    // The folders searched, in order: <executable's folder>/resources (the build tree),
    // <executable's folder>/../share/mirelda and the install prefix's share/mirelda.
    // With a testing folder set, that folder alone.
    std::vector<std::string> resourceDirectories() const;
    // The first of the searched folders that exists; none when none does.
    std::optional<std::string> resourcePath() const;

    // Points the bundle at a folder of resources (none: back to the normal search). Process-wide.
    void setResourceDirectoryForTesting(std::optional<std::string> directory);

private:
    std::optional<std::string> testingDirectory_;
};
