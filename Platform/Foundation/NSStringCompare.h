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

// Finding text as its reader sees it, as the platform's localizedStandardContainsString: does:
// case- and accent-insensitively, in the user's collation locale. A search key is what a text
// is made of at its collation's primary level (the base letters: "É" and "e" alike, "ß" as
// "ss", characters of no weight left out); a text contains another when its key contains the
// other's. Keys made once per text make finding in many texts cheap.
std::u16string localizedSearchKey(std::string_view text);
std::vector<std::u16string> localizedSearchKeys(const std::vector<std::string_view>& texts);
// An empty part is in every key.
bool localizedSearchKeyContains(const std::u16string& key, const std::u16string& part);
bool localizedStandardContains(std::string_view text, std::string_view part);
