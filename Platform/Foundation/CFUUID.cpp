#include "CFUUID.h"

#include <uuid/uuid.h>

#include <cstring>

CFUUIDRef CFUUIDCreate(CFAllocatorRef)
{
    uuid_t raw;
    uuid_generate_random(raw);
    CFUUIDBytes bytes;
    static_assert(sizeof raw == sizeof bytes.bytes);
    std::memcpy(bytes.bytes.data(), raw, sizeof raw);
    return std::make_shared<const CFUUID>(bytes);
}

CFUUIDBytes CFUUIDGetUUIDBytes(const CFUUIDRef& uuid)
{
    return uuid ? uuid->bytes() : CFUUIDBytes{};
}

std::string CFUUIDCreateString(CFAllocatorRef, const CFUUIDRef& uuid)
{
    uuid_t raw;
    CFUUIDBytes bytes = CFUUIDGetUUIDBytes(uuid);
    std::memcpy(raw, bytes.bytes.data(), sizeof raw);
    char text[37];
    uuid_unparse_upper(raw, text);
    return text;
}
