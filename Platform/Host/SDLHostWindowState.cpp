// The window's size and place between runs: a property list of five values in the state folder.
// A missing, unreadable or nonsensical file is no state: the window opens as a first one does.

#include "SDLHost.h"

#include "NSAtomicFileWriter.h"
#include "NSPropertyListSerialization.h"

#include <cmath>
#include <fstream>
#include <iterator>

namespace {
// A file this big is not the window's: it is not read.
constexpr std::streamoff kMaximumStateFileSize = 64 * 1024;
// Places and sizes beyond any screen: a damaged file.
constexpr double kLargestCoordinate = 1 << 20;

std::optional<double> numberFor(const NSPropertyListDictionary& values, const char* key)
{
    auto found = values.find(key);
    if (found == values.end()) return std::nullopt;
    auto number = found->second.numberValue();
    if (!number || !std::isfinite(*number) || std::fabs(*number) > kLargestCoordinate) return std::nullopt;
    return number;
}
}  // namespace

std::optional<SDLHostWindowState> SDLHostReadWindowState(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size <= 0 || size > kMaximumStateFileSize) return std::nullopt;
    in.seekg(0);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto value = NSPropertyListSerialization::propertyListWithData(bytes);
    const auto* values = value ? value->get<NSPropertyListDictionary>() : nullptr;
    if (!values) return std::nullopt;
    auto x = numberFor(*values, "x"), y = numberFor(*values, "y");
    auto width = numberFor(*values, "width"), height = numberFor(*values, "height");
    if (!x || !y || !width || !height || *width < 1 || *height < 1) return std::nullopt;
    SDLHostWindowState state;
    state.x = static_cast<int>(std::lround(*x));
    state.y = static_cast<int>(std::lround(*y));
    state.width = *width;
    state.height = *height;
    if (auto maximized = values->find("maximized"); maximized != values->end())
        if (const bool* flag = maximized->second.get<bool>()) state.maximized = *flag;
    return state;
}

bool SDLHostWriteWindowState(const std::string& path, const SDLHostWindowState& state)
{
    NSPropertyListDictionary values;
    values.emplace("x", state.x);
    values.emplace("y", state.y);
    values.emplace("width", state.width);
    values.emplace("height", state.height);
    values.emplace("maximized", state.maximized);
    return NSAtomicFileWriter::writeData(NSPropertyListSerialization::dataWithPropertyList(values), path);
}
