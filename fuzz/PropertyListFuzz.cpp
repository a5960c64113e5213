// libFuzzer target for the property-list readers: XML, and binary for input that starts with
// "bplist00". Beyond "never crash", it checks that whatever a reader accepts, the writer writes
// in a form the reader reads back, and that writing what was read back gives the same document
// again. (The first rewrite may differ from the second: text the writer had to replace with
// U+FFFD can change the order of dictionary keys.)

#include "NSPropertyListSerialization.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto value = NSPropertyListSerialization::propertyListWithData(bytes);
    if (!value) return 0;
    std::string first = NSPropertyListSerialization::dataWithPropertyList(*value);
    auto reread = NSPropertyListSerialization::propertyListWithData(first);
    if (!reread) {
        std::fprintf(stderr, "written document does not read back:\n%s\n", first.c_str());
        std::abort();
    }
    std::string second = NSPropertyListSerialization::dataWithPropertyList(*reread);
    auto again = NSPropertyListSerialization::propertyListWithData(second);
    if (!again || NSPropertyListSerialization::dataWithPropertyList(*again) != second) {
        std::fprintf(stderr, "rewritten document changes when read and written again:\n%s\n", second.c_str());
        std::abort();
    }
    return 0;
}
