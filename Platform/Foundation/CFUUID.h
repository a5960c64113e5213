#pragma once
// Random (version 4) UUIDs, with CoreFoundation's create / get-bytes / release shape.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The 16 bytes in their standard order, byte 0 first.
struct CFUUIDBytes {
    std::array<std::uint8_t, 16> bytes{};
    std::uint8_t operator[](std::size_t i) const { return bytes[i]; }
    bool operator==(const CFUUIDBytes&) const = default;
};

class CFUUID {
public:
    explicit CFUUID(const CFUUIDBytes& bytes) : bytes_(bytes) {}
    const CFUUIDBytes& bytes() const { return bytes_; }

private:
    CFUUIDBytes bytes_;
};

using CFUUIDRef = std::shared_ptr<const CFUUID>;
using CFAllocatorRef = std::nullptr_t;
inline constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;

// A fresh random (version 4) UUID from the kernel's randomness. Never null.
CFUUIDRef CFUUIDCreate(CFAllocatorRef allocator = kCFAllocatorDefault);
// A null reference gives all-zero bytes.
CFUUIDBytes CFUUIDGetUUIDBytes(const CFUUIDRef& uuid);
// "68753A44-4D6F-1226-9C60-0050E4C00067", upper case as the platform writes it.
std::string CFUUIDCreateString(CFAllocatorRef allocator, const CFUUIDRef& uuid);

// Drops the caller's reference; the object goes when its last reference does.
template <typename T>
void CFRelease(std::shared_ptr<T>& reference)
{
    reference.reset();
}
