#pragma once
// The platform's string additions for ordering text: localizedCompare: orders two strings as the
// user's collation locale does (LC_ALL, LC_COLLATE, LANG), with ICU's collation.

#include "NSDate.h"  // NSComparisonResult

#include <string_view>

// NSOrderedAscending when a sorts first. Text that is not valid UTF-8 compares as if each bad
// byte were U+FFFD.
NSComparisonResult localizedCompare(std::string_view a, std::string_view b);
