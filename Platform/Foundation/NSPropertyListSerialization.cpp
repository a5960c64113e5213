#include "NSPropertyListSerialization.h"

#include "NSAtomicFileWriter.h"
#include "NSFileSystem.h"
#include "NSPropertyListBinary.h"
#include "NSPropertyListXML.h"

#include <cerrno>
#include <cstring>

namespace {

bool fail(std::string* error, const std::string& what)
{
    if (error) *error = what;
    return false;
}

bool failWithErrno(std::string* error, const char* step, const std::string& path, int code)
{
    return fail(error, std::string(step) + " '" + path + "': " + std::strerror(code));
}

// The whole file, read through the replaceable file system.
std::optional<std::string> readFile(const std::string& path, std::string* error)
{
    auto fs = NSFileSystem::defaultFileSystem();
    // O_NONBLOCK: a FIFO or device in the file's place must not hang the reader; regular files
    // ignore it.
    int fd = fs->open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        failWithErrno(error, "open", path, errno);
        return std::nullopt;
    }
    std::string contents;
    struct stat status {};
    bool ok = true;
    if (fs->fstat(fd, &status) != 0) {
        ok = failWithErrno(error, "examine", path, errno);
    } else if (!S_ISREG(status.st_mode)) {
        ok = fail(error, "read '" + path + "': not a regular file");
    } else if (static_cast<std::size_t>(status.st_size) > NSPropertyListSerialization::kMaximumFileSize) {
        ok = fail(error, "read '" + path + "': file too large");
    } else {
        // One byte more than the reported size, to notice a file that grows while it is read.
        contents.resize(static_cast<std::size_t>(status.st_size) + 1);
        std::size_t filled = 0;
        while (ok) {
            if (filled == contents.size()) {
                if (contents.size() > NSPropertyListSerialization::kMaximumFileSize) {
                    ok = fail(error, "read '" + path + "': file too large");
                    break;
                }
                contents.resize(contents.size() * 2);
            }
            ssize_t got = fs->read(fd, contents.data() + filled, contents.size() - filled);
            if (got < 0) {
                if (errno == EINTR) continue;
                ok = failWithErrno(error, "read", path, errno);
            } else if (got == 0) {
                break;
            } else {
                filled += static_cast<std::size_t>(got);
            }
        }
        contents.resize(filled);
    }
    fs->close(fd);
    if (!ok) return std::nullopt;
    return contents;
}

std::optional<NSPropertyListValue> parseOwned(std::string& bytes)
{
    if (NSPropertyListBinary::looksBinary(bytes)) return NSPropertyListBinary::parse(bytes);
    return NSPropertyListXML::parse(bytes.data(), bytes.size());
}

}  // namespace

std::optional<NSPropertyListValue> NSPropertyListSerialization::propertyListWithData(std::string_view bytes)
{
    std::string copy(bytes);  // the XML parser works in place
    return parseOwned(copy);
}

std::string NSPropertyListSerialization::dataWithPropertyList(const NSPropertyListValue& value)
{
    std::string out;
    if (!NSPropertyListXML::write(value, out)) out.clear();
    return out;
}

std::optional<NSPropertyListValue> NSPropertyListSerialization::propertyListWithContentsOfURL(const NSURL& url,
                                                                                             std::string* error)
{
    auto bytes = readFile(url.path(), error);
    if (!bytes) return std::nullopt;
    auto value = parseOwned(*bytes);
    if (!value) fail(error, "read '" + url.path() + "': not a property list");
    return value;
}

std::optional<NSPropertyListArray> NSPropertyListSerialization::arrayWithContentsOfURL(const NSURL& url)
{
    return arrayWithContentsOfURL(url, nullptr);
}

std::optional<NSPropertyListArray> NSPropertyListSerialization::arrayWithContentsOfURL(const NSURL& url,
                                                                                       std::string* error)
{
    auto value = propertyListWithContentsOfURL(url, error);
    if (!value) return std::nullopt;
    auto* array = value->get<NSPropertyListArray>();
    if (!array) {
        fail(error, "read '" + url.path() + "': the property list is not rooted in an array");
        return std::nullopt;
    }
    return std::move(*array);
}

bool NSPropertyListSerialization::writeToURL(const NSPropertyListArray& array, const NSURL& url, bool atomically)
{
    return writeToURL(array, url, atomically, nullptr);
}

bool NSPropertyListSerialization::writeToURL(const NSPropertyListArray& array, const NSURL& url, bool atomically,
                                             std::string* error)
{
    // A non-atomic write could leave half a file behind; there is no reason to offer that, so
    // both modes take the safe path.
    (void)atomically;
    std::string data;
    data.reserve(256 + array.size() * 320);  // a saved event takes about 270 bytes
    if (!NSPropertyListXML::write(array, data))
        return fail(error, "write '" + url.path() + "': property list nested too deeply");
    return NSAtomicFileWriter::writeData(data, url.path(), error);
}

int NSPropertyListSerialization::removeStaleTemporaryFiles(const NSURL& target)
{
    return NSAtomicFileWriter::removeStaleTemporaryFiles(target.path());
}
