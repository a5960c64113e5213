#include "NSPropertyListSerialization.h"

#include "NSAtomicFileWriter.h"
#include "NSFileSystem.h"
#include "NSPropertyListBinary.h"
#include "NSPropertyListXML.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

namespace {

std::atomic<std::size_t> maximumFileSizeInForce{NSPropertyListSerialization::kMaximumFileSize};

using Failure = NSPropertyListReadStatus::Failure;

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
std::optional<std::string> readFile(const std::string& path, NSPropertyListReadStatus& result)
{
    std::string* error = &result.error;
    const std::size_t limit = NSPropertyListSerialization::maximumFileSize();
    auto fs = NSFileSystem::defaultFileSystem();
    // O_NONBLOCK: a FIFO or device in the file's place must not hang the reader; regular files
    // ignore it.
    int fd = fs->open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        result.failure = errno == ENOENT ? Failure::missing : Failure::inaccessible;
        failWithErrno(error, "open", path, errno);
        return std::nullopt;
    }
    std::string contents;
    struct stat status {};
    bool ok = true;
    result.failure = Failure::inaccessible;  // until the bytes are in
    if (fs->fstat(fd, &status) != 0) {
        ok = failWithErrno(error, "examine", path, errno);
    } else if (!S_ISREG(status.st_mode)) {
        ok = fail(error, "read '" + path + "': not a regular file");
    } else if (static_cast<std::size_t>(status.st_size) > limit) {
        result.failure = Failure::unreadable;
        ok = fail(error, "read '" + path + "': file too large");
    } else {
        // One byte more than the reported size, to notice a file that grows while it is read.
        contents.resize(static_cast<std::size_t>(status.st_size) + 1);
        std::size_t filled = 0;
        while (ok) {
            if (filled == contents.size()) {
                if (contents.size() > limit) {
                    result.failure = Failure::unreadable;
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
    result.failure = Failure::none;
    return contents;
}

// A reader that runs out of memory is a reader that failed: the file is unreadable, and the
// process goes on.
std::optional<NSPropertyListValue> parseOwned(std::string& bytes, std::size_t* unreadableValues, bool* exhausted)
{
    try {
        if (NSPropertyListBinary::looksBinary(bytes)) return NSPropertyListBinary::parse(bytes, unreadableValues);
        return NSPropertyListXML::parse(bytes.data(), bytes.size(), unreadableValues);
    } catch (const std::bad_alloc&) {
        if (exhausted) *exhausted = true;
        return std::nullopt;
    }
}

}  // namespace

std::size_t NSPropertyListSerialization::maximumFileSize() { return maximumFileSizeInForce.load(); }

void NSPropertyListSerialization::setMaximumFileSizeForTesting(std::optional<std::size_t> limit)
{
    maximumFileSizeInForce.store(limit.value_or(kMaximumFileSize));
}

std::optional<NSPropertyListValue> NSPropertyListSerialization::propertyListWithData(std::string_view bytes,
                                                                                    std::size_t* unreadableValues)
{
    try {
        std::string copy(bytes);  // the XML parser works in place
        return parseOwned(copy, unreadableValues, nullptr);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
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
    NSPropertyListReadStatus status;
    auto value = propertyListWithContentsOfURL(url, status);
    if (!value && error) *error = status.error;
    return value;
}

std::optional<NSPropertyListValue> NSPropertyListSerialization::propertyListWithContentsOfURL(
    const NSURL& url, NSPropertyListReadStatus& status)
{
    status = NSPropertyListReadStatus();
    std::optional<NSPropertyListValue> value;
    bool exhausted = false;
    try {
        auto bytes = readFile(url.path(), status);
        if (!bytes) return std::nullopt;
        value = parseOwned(*bytes, &status.unreadableValues, &exhausted);
    } catch (const std::bad_alloc&) {
        exhausted = true;
    }
    if (!value) {
        status.failure = Failure::unreadable;
        fail(&status.error, "read '" + url.path() + "': " +
                                (exhausted ? "not enough memory to read it" : "not a property list"));
    }
    return value;
}

std::optional<NSPropertyListArray> NSPropertyListSerialization::arrayWithContentsOfURL(const NSURL& url)
{
    return arrayWithContentsOfURL(url, nullptr);
}

std::optional<NSPropertyListArray> NSPropertyListSerialization::arrayWithContentsOfURL(const NSURL& url,
                                                                                       std::string* error)
{
    NSPropertyListReadStatus status;
    auto array = arrayWithContentsOfURL(url, status);
    if (!array && error) *error = status.error;
    return array;
}

std::optional<NSPropertyListArray> NSPropertyListSerialization::arrayWithContentsOfURL(const NSURL& url,
                                                                                       NSPropertyListReadStatus& status)
{
    auto value = propertyListWithContentsOfURL(url, status);
    if (!value) return std::nullopt;
    auto* array = value->get<NSPropertyListArray>();
    if (!array) {
        status.failure = Failure::unreadable;
        fail(&status.error, "read '" + url.path() + "': the property list is not rooted in an array");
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
    try {
        data.reserve(256 + array.size() * 320);  // a saved event takes about 270 bytes
        if (!NSPropertyListXML::write(array, data))
            return fail(error, "write '" + url.path() + "': property list nested too deeply");
    } catch (const std::bad_alloc&) {
        return fail(error, "write '" + url.path() + "': not enough memory");
    }
    if (data.size() > maximumFileSize())
        return fail(error, "write '" + url.path() + "': " + std::to_string(data.size()) +
                               " bytes would exceed the " + std::to_string(maximumFileSize()) +
                               " bytes a property list may have to be read back");
    return NSAtomicFileWriter::writeData(data, url.path(), error);
}

int NSPropertyListSerialization::removeStaleTemporaryFiles(const NSURL& target)
{
    return NSAtomicFileWriter::removeStaleTemporaryFiles(target.path());
}
