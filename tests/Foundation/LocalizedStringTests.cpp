// The placeholders of a text in the user's language: numbered ones in whatever order the
// translation puts them, plain ones in turn, and a translation's stray or broken placeholder
// read as nothing rather than as something that is not there. (Texts no catalogue has read as
// their English, which these are.)

#include "NSLocalizedString.h"

#include <gtest/gtest.h>

TEST(LocalizedStringTest, PlaceholdersAreFilledByNumberOrInTurn)
{
    struct Case {
        const char* text;
        std::vector<std::string> arguments;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"%1$s was kept in %2$s", {"a.plist", "b.plist"}, "a.plist was kept in b.plist"},
        {"in %2$s lies %1$s", {"a.plist", "b.plist"}, "in b.plist lies a.plist"},
        {"%1$s, and %1$s again", {"x"}, "x, and x again"},
        {"%s then %s", {"first", "second"}, "first then second"},
        {"100%% of %s", {"it"}, "100% of it"},
        // Placeholders without their argument are left out; other percent signs stay.
        {"%3$s and %s and %s", {"one"}, " and one and "},
        {"%0$s|%99999999999999999999$s|%d|%", {"one"}, "|%99999999999999999999$s|%d|%"},
        // An argument's own percent signs are not read again.
        {"%s", {"%1$s %%"}, "%1$s %%"},
    };
    for (const auto& c : cases) EXPECT_EQ(NSLocalizedStringWithArguments(c.text, c.arguments), c.expected) << c.text;
    EXPECT_EQ(NSLocalizedPluralStringWithArguments("%d file in %s", "%d files in %s", 1, {"docs"}), "1 file in docs");
    EXPECT_EQ(NSLocalizedPluralStringWithArguments("%d file in %s", "%d files in %s", 3, {"docs"}), "3 files in docs");
}
