#include "NSPropertyListValue.h"

std::optional<double> NSPropertyListValue::numberValue() const
{
    if (const auto* i = get<std::int64_t>()) return static_cast<double>(*i);
    if (const auto* d = get<double>()) return *d;
    return std::nullopt;
}
