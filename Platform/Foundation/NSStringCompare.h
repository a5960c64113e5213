#pragma once
// The platform's string additions for ordering text: localizedCompare: orders two strings as the
// user's collation locale does (LC_ALL, LC_COLLATE, LANG), with ICU's collation.

#include "NSDate.h"  // NSComparisonResult

#include <string>
#include <string_view>
#include <vector>

// NSOrderedAscending when a sorts first. Text that is not valid UTF-8 compares as if each bad
// byte were U+FFFD.
NSComparisonResult localizedCompare(std::string_view a, std::string_view b);

// The bytes that order as localizedCompare orders the text: comparing two keys (as std::string
// does, byte by byte) gives localizedCompare's answer. Made once per text, they make sorting
// many texts cheap.
std::string localizedSortKey(std::string_view text);
// The keys of many texts in the collation of the moment, looked up once.
std::vector<std::string> localizedSortKeys(const std::vector<std::string_view>& texts);
