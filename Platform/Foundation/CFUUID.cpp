#include "CFUUID.h"

#include <uuid/uuid.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <sys/random.h>

namespace {

// Random bytes drawn from the kernel a page at a time: one getrandom call per 256 UUIDs
// instead of libuuid's several system calls per UUID, which dominated reading a large file.
// A forked child must not hand out its parent's remaining bytes, so fork empties the pool.
struct RandomPool {
    std::array<std::uint8_t, 4096> bytes{};
    std::size_t used = bytes.size();
    unsigned forkGeneration = 0;
};

std::atomic<unsigned> forkGeneration{0};

void noteFork()
{
    forkGeneration.fetch_add(1, std::memory_order_relaxed);
}

bool fillFromKernel(std::uint8_t* out, std::size_t size)
{
    std::size_t filled = 0;
    while (filled < size) {
        ssize_t got = getrandom(out + filled, size - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

void randomBytes(std::uint8_t* out, std::size_t size)
{
    static std::once_flag atforkOnce;
    std::call_once(atforkOnce, [] { pthread_atfork(nullptr, nullptr, noteFork); });
    thread_local RandomPool pool;
    unsigned generation = forkGeneration.load(std::memory_order_relaxed);
    if (pool.forkGeneration != generation) {
        pool.used = pool.bytes.size();
        pool.forkGeneration = generation;
    }
    if (pool.bytes.size() - pool.used < size) {
        if (!fillFromKernel(pool.bytes.data(), pool.bytes.size())) {
            // No kernel randomness (a very old kernel or a seccomp jail): libuuid finds another source.
            uuid_t raw;
            uuid_generate_random(raw);
            std::memcpy(out, raw, size < sizeof raw ? size : sizeof raw);
            return;
        }
        pool.used = 0;
    }
    std::memcpy(out, pool.bytes.data() + pool.used, size);
    pool.used += size;
}

}  // namespace

CFUUIDRef CFUUIDCreate(CFAllocatorRef)
{
    CFUUIDBytes bytes;
    randomBytes(bytes.bytes.data(), bytes.bytes.size());
    // RFC 4122 version 4 (random) with the standard variant bits.
    bytes.bytes[6] = static_cast<std::uint8_t>((bytes.bytes[6] & 0x0F) | 0x40);
    bytes.bytes[8] = static_cast<std::uint8_t>((bytes.bytes[8] & 0x3F) | 0x80);
    return std::make_shared<const CFUUID>(bytes);
}

CFUUIDBytes CFUUIDGetUUIDBytes(const CFUUIDRef& uuid)
{
    return uuid ? uuid->bytes() : CFUUIDBytes{};
}

std::string CFUUIDCreateString(CFAllocatorRef, const CFUUIDRef& uuid)
{
    // 8-4-4-4-12 upper-case hexadecimal digits, as uuid_unparse_upper writes them, without its
    // formatted printing: every event read from a file is given one.
    constexpr char kDigits[] = "0123456789ABCDEF";
    CFUUIDBytes bytes = CFUUIDGetUUIDBytes(uuid);
    std::string text(36, '-');
    std::size_t at = 0;
    for (std::size_t i = 0; i < bytes.bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) ++at;
        text[at++] = kDigits[bytes.bytes[i] >> 4];
        text[at++] = kDigits[bytes.bytes[i] & 0x0F];
    }
    return text;
}
