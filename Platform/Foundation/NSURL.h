#pragma once
// A URL; the app only ever uses file URLs.

#include <string>

class NSURL {
public:
    static NSURL fileURLWithPath(const std::string& path);

    bool isFileURL() const { return fileURL_; }
    const std::string& path() const { return path_; }
    std::string absoluteString() const;  // "file:///...", percent-encoded
    NSURL URLByAppendingPathComponent(const std::string& component) const;

    bool operator==(const NSURL&) const = default;

private:
    std::string path_;
    bool fileURL_ = false;
};
