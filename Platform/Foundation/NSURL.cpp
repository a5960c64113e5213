/*
 * Builds file URLs from paths and writes them out as percent-encoded text. The path is held
 * unescaped and encoded when absoluteString() is called, so components are appended to plain paths
 * and nothing is escaped twice. fileURLWithPath() and URLByAppendingPathComponent() return new
 * values and leave their inputs alone.
 */
#include "NSURL.h"

#include "NSPathUtilities.h"

#include <unistd.h>

#include <cerrno>

#include <vector>

namespace {

// Characters a path segment may carry unescaped (RFC 3986 pchar), plus the separator.
bool isPathCharacter(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
    case '-': case '.': case '_': case '~':                                    // unreserved
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*':     // sub-delims
    case '+': case ',': case ';': case '=':
    case ':': case '@': case '/':
        return true;
    default:
        return false;
    }
}

std::string currentDirectory()
{
    std::vector<char> buffer(4096);
    while (!getcwd(buffer.data(), buffer.size())) {
        // ERANGE means the path did not fit, so the buffer doubles and the call is repeated;
        // another error falls back to the root.
        if (errno != ERANGE) return "/";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

}  // namespace

NSURL NSURL::fileURLWithPath(const std::string& path)
{
    NSURL url;
    url.fileURL_ = true;
    // A relative path is taken from the working directory, as the platform does.
    url.path_ = !path.empty() && path.front() == '/' ? path : stringByAppendingPathComponent(currentDirectory(), path);
    return url;
}

std::string NSURL::absoluteString() const
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out = fileURL_ ? "file://" : "";
    out.reserve(out.size() + path_.size());
    // Bytes are read as unsigned so that c >> 4 stays within 0 to 15. UTF-8 é (C3 A9) becomes
    // %C3%A9, and a literal % becomes %25.
    for (unsigned char c : path_) {
        if (isPathCharacter(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0x0F]);
        }
    }
    return out;
}

NSURL NSURL::URLByAppendingPathComponent(const std::string& component) const
{
    NSURL url = *this;
    url.path_ = stringByAppendingPathComponent(path_, component);
    return url;
}
