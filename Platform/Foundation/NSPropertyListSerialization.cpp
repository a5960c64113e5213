#include "NSPropertyListSerialization.h"

#include "NSAtomicFileWriter.h"
#include "NSFileSystem.h"
#include "NSPropertyListBinary.h"
#include "NSPropertyListXML.h"

#include <atomic>
#include <cerrno>
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

// Atomic, since a test may change it while other threads read or write files.
std::atomic<std::size_t> maximumFileSizeInForce{NSPropertyListSerialization::kMaximumFileSize};

using Failure = NSPropertyListReadStatus::Failure;

// The result is false whatever happens, so a caller can set the message and return in one
// statement. A null error drops the message.
bool fail(std::string* error, const std::string& what)
{
    if (error) *error = what;
    return false;
}

// The code comes in by value: errno is copied at the call, before building the message can change
// it.
bool failWithErrno(std::string* error, const char* step, const std::string& path, int code)
{
    return fail(error, std::string(step) + " '" + path + "': " + std::strerror(code));
}

// The file in pieces of this size: a large list is never wholly in memory as text beside what it
// reads to.
constexpr std::size_t kReadPiece = std::size_t{256} << 10;

// Closes the file however reading ends.
struct FileCloser {
    // Shares ownership, so the file system that opened fd still exists to close it even if the
    // default one is replaced meanwhile.
    std::shared_ptr<NSFileSystem> fs;
    int fd;
    ~FileCloser() { fs->close(fd); }
};

// Reads the file through the replaceable file system and parses it as it comes in (binary
// property lists, which refer back and forth, once they are whole). The root array's elements go
// to elements when it is given. Throws std::bad_alloc when memory runs out.
std::optional<NSPropertyListValue> readPropertyList(const std::string& path, NSPropertyListReadStatus& result,
                                                    const NSPropertyListXML::Reader::ElementHandler& elements,
                                                    NSPropertyListXML::ElementSink* sink, bool plainFirst = true)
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
    FileCloser closer{fs, fd};
    result.failure = Failure::inaccessible;  // until the bytes are in
    struct stat status {};
    if (fs->fstat(fd, &status) != 0) {
        failWithErrno(error, "examine", path, errno);
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        fail(error, "read '" + path + "': not a regular file");
        return std::nullopt;
    }
    auto tooLarge = [&] {
        result.failure = Failure::unreadable;
        fail(error, "read '" + path + "': file too large");
        return std::nullopt;
    };
    if (static_cast<std::size_t>(status.st_size) > limit) return tooLarge();
    result.fileBytes = static_cast<std::size_t>(status.st_size);

    // The first bytes tell the binary form from XML; a binary file is gathered whole. XML in the
    // plain form is read by the fast reader; anything else is read again by the general one.
    const bool tryPlain = plainFirst && !elements;
    bool isXml = false, notPlain = false;
    std::optional<NSPropertyListXML::Reader> xml;
    std::optional<NSPropertyListXML::PlainReader> plain;
    auto readAgainInGeneral = [&] {
        plain.reset();
        if (sink) sink->restart();
        return readPropertyList(path, result, elements, sink, false);
    };
    std::string whole;
    std::string piece(kReadPiece, '\0');
    std::size_t total = 0;
    bool malformed = false;
    for (;;) {
        ssize_t got = fs->read(fd, piece.data(), piece.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            failWithErrno(error, "read", path, errno);
            return std::nullopt;
        }
        // The file may have grown since it was examined.
        total += static_cast<std::size_t>(got);
        if (total > limit) return tooLarge();
        std::string_view bytes(piece.data(), static_cast<std::size_t>(got));
        if (!isXml) {
            whole.append(bytes);
            if (got != 0 && (whole.size() < 8 || NSPropertyListBinary::looksBinary(whole))) continue;
            if (!NSPropertyListBinary::looksBinary(whole)) {
                isXml = true;
                if (tryPlain && sink) plain.emplace(*sink);
                else if (tryPlain) plain.emplace();
                else if (sink) xml.emplace(*sink);
                else xml.emplace(elements);
                bytes = whole;
            }
        }
        if (plain) notPlain = !plain->feed(bytes);
        else if (xml && !malformed) malformed = !xml->feed(bytes);
        if (got == 0 || malformed || notPlain) break;
    }
    if (notPlain) return readAgainInGeneral();
    result.failure = Failure::none;
    if (plain) {
        whole = std::string();
        if (auto value = plain->finish(&result.unreadableValues)) return value;
        return readAgainInGeneral();
    }
    if (isXml) {
        whole = std::string();
        return malformed ? std::nullopt : xml->finish(&result.unreadableValues);
    }
    auto value = NSPropertyListBinary::parse(whole, &result.unreadableValues);
    whole = std::string();
    if (value && (elements || sink)) {
        if (auto* array = value->get<NSPropertyListArray>()) {
            NSPropertyListArray gathered = std::move(*array);
            for (auto& element : gathered) {
                if (sink) sink->deliver(std::move(element));
                else elements(std::move(element));
            }
            return NSPropertyListValue(NSPropertyListArray());
        }
    }
    return value;
}

// The file's value with its status: a value only when the file was read and parsed.
std::optional<NSPropertyListValue> readContents(const NSURL& url, NSPropertyListReadStatus& status,
                                                const NSPropertyListXML::Reader::ElementHandler& elements,
                                                NSPropertyListXML::ElementSink* sink = nullptr)
{
    status = NSPropertyListReadStatus();
    std::optional<NSPropertyListValue> value;
    bool exhausted = false;
    try {
        value = readPropertyList(url.path(), status, elements, sink);
        if (!value && status.failure != Failure::none) return std::nullopt;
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

bool notAnArray(const NSURL& url, NSPropertyListReadStatus& status)
{
    status.failure = Failure::unreadable;
    return fail(&status.error, "read '" + url.path() + "': the property list is not rooted in an array");
}

}  // namespace

std::size_t NSPropertyListSerialization::maximumFileSize() { return maximumFileSizeInForce.load(); }

void NSPropertyListSerialization::setMaximumFileSizeForTesting(std::optional<std::size_t> limit)
{
    // No limit given restores the default.
    maximumFileSizeInForce.store(limit.value_or(kMaximumFileSize));
}

std::optional<NSPropertyListValue> NSPropertyListSerialization::propertyListWithData(std::string_view bytes,
                                                                                    std::size_t* unreadableValues)
{
    // A reader that runs out of memory is a reader that failed: the bytes are no property list it
    // can hold, and the process goes on.
    try {
        if (NSPropertyListBinary::looksBinary(bytes)) return NSPropertyListBinary::parse(bytes, unreadableValues);
        return NSPropertyListXML::parse(bytes, unreadableValues);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::string NSPropertyListSerialization::dataWithPropertyList(const NSPropertyListValue& value)
{
    std::string out;
    // A failed write leaves the header and part of the tree in out, hence the clearing.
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
    // With an empty handler the readers gather the root array's elements into the value.
    return readContents(url, status, {});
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
        notAnArray(url, status);
        return std::nullopt;
    }
    return std::move(*array);
}

bool NSPropertyListSerialization::enumerateArrayWithContentsOfURL(const NSURL& url, NSPropertyListReadStatus& status,
                                                                  const ElementHandler& element)
{
    auto value = readContents(url, status, element);
    if (!value) return false;
    // An array root comes back empty, its elements having gone to element. Another root comes back
    // whole, without element having been called, and is refused here.
    return value->is<NSPropertyListArray>() || notAnArray(url, status);
}

bool NSPropertyListSerialization::enumerateArrayWithContentsOfURL(const NSURL& url, NSPropertyListReadStatus& status,
                                                                  NSPropertyListXML::ElementSink& sink)
{
    auto value = readContents(url, status, {}, &sink);
    if (!value) return false;
    return value->is<NSPropertyListArray>() || notAnArray(url, status);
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
    return writeToURL(
        [&array](NSPropertyListXML::Writer& writer) {
            writer.beginArray();
            for (const auto& element : array) {
                if (writer.failed()) break;
                writer.value(element);
            }
            writer.endArray();
        },
        256 + array.size() * 256, url, error);  // a saved event takes about 200 bytes
}

bool NSPropertyListSerialization::writeToURL(const std::function<void(NSPropertyListXML::Writer&)>& body,
                                             std::size_t expectedSize, const NSURL& url, std::string* error,
                                             const std::optional<NSURL>& attributesFrom)
{
    // The writer stops as soon as the document passes the limit: one that could not be read back
    // is never built whole.
    const std::size_t limit = maximumFileSize();
    std::string data;
    try {
        data.reserve(std::min(expectedSize, limit + 1));
        NSPropertyListXML::Writer writer(data, limit);
        body(writer);
        if (!writer.finish()) {
            if (writer.exceededLimit()) {
                errno = EFBIG;
                return fail(error, "write '" + url.path() + "': the property list would exceed the " +
                                       std::to_string(limit) + " bytes a property list may have to be read back");
            }
            errno = EINVAL;
            return fail(error, "write '" + url.path() + "': property list nested too deeply");
        }
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return fail(error, "write '" + url.path() + "': not enough memory");
    }
    return NSAtomicFileWriter::writeData(data, url.path(), error,
                                         attributesFrom ? std::optional<std::string>(attributesFrom->path()) : std::nullopt);
}

int NSPropertyListSerialization::removeStaleTemporaryFiles(const NSURL& target)
{
    return NSAtomicFileWriter::removeStaleTemporaryFiles(target.path());
}
