// libFuzzer target for the WebDAV multistatus reader: whatever a server sends, the reader answers
// a multistatus or a refusal with its reason, never crashes, and every resource it gives has an
// address.

#include "ToDoWebDAV.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto read = ToDoWebDAV::parseMultistatus(bytes, &error);
    if (!read) {
        if (error.empty()) {
            std::fprintf(stderr, "a refusal without a reason\n");
            std::abort();
        }
        return 0;
    }
    for (const auto& resource : read->resources) {
        if (resource.href.empty()) {
            std::fprintf(stderr, "a resource without an address\n");
            std::abort();
        }
    }
    return 0;
}
