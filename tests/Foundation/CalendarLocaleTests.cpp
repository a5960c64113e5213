// The user's locale from the POSIX environment, and ordering text in the collation locale.

#include "NSLocale.h"
#include "NSStringCompare.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using mirelda::test::ScopedEnvironment;

TEST(Locale, posixNamesBecomeICULocaleIdentifiers)
{
    // Each pair is a POSIX name and the identifier expected for it. The encoding after the dot and
    // the modifier after the @ are both dropped, so "de_DE.UTF-8@euro" gives "de_DE". The C and
    // POSIX names, an empty name and malformed text all give "en_US".
    const std::pair<const char*, const char*> cases[] = {
        {"de_DE.UTF-8", "de_DE"}, {"ja_JP.eucJP", "ja_JP"}, {"ca_ES@valencia", "ca_ES"},
        {"de_DE.UTF-8@euro", "de_DE"}, {"en", "en"}, {"C", "en_US"}, {"POSIX", "en_US"},
        {"C.UTF-8", "en_US"}, {"", "en_US"}, {"de DE; rm -rf", "en_US"},
    };
    for (const auto& [posix, icu] : cases) EXPECT_EQ(NSLocale::localeIdentifierFromPOSIXName(posix), icu) << posix;
}

// In the four variables nullopt stands for unset, which is kept apart from a variable set to "".
// The rows fill the fields by position, so reordering fields of the same type would change what a
// row means without a compile error.
struct LocaleEnvironmentCase {
    std::optional<std::string> lcAll, lcTime, lcCollate, lang;
    std::string dateLocale, collationLocale;
};

TEST(Locale, LC_ALLThenTheCategoryThenLANGDecide)
{
    // The second row gives the two categories different values, so a locale read from the wrong
    // category fails. In the last row "POSIX" in LC_ALL settles the answer as en_US; the search
    // does not go on to the German LANG.
    const LocaleEnvironmentCase cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, "de_DE.UTF-8", "de_DE", "de_DE"},
        {std::nullopt, "ja_JP.UTF-8", "sv_SE.UTF-8", "de_DE.UTF-8", "ja_JP", "sv_SE"},
        {"fr_FR.UTF-8", "ja_JP.UTF-8", "sv_SE.UTF-8", "de_DE.UTF-8", "fr_FR", "fr_FR"},
        {"", "", "", "de_DE.UTF-8", "de_DE", "de_DE"},  // empty counts as unset
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "en_US", "en_US"},
        {std::nullopt, std::nullopt, std::nullopt, "C.UTF-8", "en_US", "en_US"},
        {"POSIX", std::nullopt, std::nullopt, "de_DE.UTF-8", "en_US", "en_US"},
    };
    for (const auto& c : cases) {
        ScopedEnvironment all("LC_ALL", c.lcAll), time("LC_TIME", c.lcTime), collate("LC_COLLATE", c.lcCollate),
            lang("LANG", c.lang);
        // The rows run in one process and expect different locales, so both calls must follow the
        // environment as it is now, not an answer kept from an earlier row.
        EXPECT_EQ(NSLocale::currentLocale().localeIdentifier(), c.dateLocale) << c.lang.value_or("-");
        EXPECT_EQ(NSLocale::currentCollationLocale().localeIdentifier(), c.collationLocale) << c.lang.value_or("-");
    }
}

TEST(LocalizedCompare, ordersTextAsTheCollationLocaleDoes)
{
    // LC_ALL has to be out of the way, or it would override the LC_COLLATE values set below.
    ScopedEnvironment all("LC_ALL", std::nullopt), lang("LANG", "en_US.UTF-8");
    {
        ScopedEnvironment collate("LC_COLLATE", "de_DE.UTF-8");
        EXPECT_EQ(localizedCompare("Äpfel", "Birnen"), NSOrderedAscending);  // umlaut beside its vowel
        // Byte order would fail both German checks, since Ä starts with byte 0xC3, above every
        // ASCII letter.
        EXPECT_EQ(localizedCompare("Zucker", "Äpfel"), NSOrderedDescending);
    }
    {
        ScopedEnvironment collate("LC_COLLATE", "sv_SE.UTF-8");
        EXPECT_EQ(localizedCompare("Zucker", "Äpfel"), NSOrderedAscending);  // Swedish: Ä after Z
    }
    EXPECT_EQ(localizedCompare("home", "Home"), NSOrderedAscending);  // case differs last
    EXPECT_EQ(localizedCompare("Home", "Work"), NSOrderedAscending);
    EXPECT_EQ(localizedCompare("Work", "Work"), NSOrderedSame);
    EXPECT_EQ(localizedCompare("apple", "Banana"), NSOrderedAscending);  // by bytes it would be the other way
}

TEST(LocalizedCompare, SortKeysOrderAsTheComparisonDoes)
{
    // Every pair of a small set, in two collations: comparing the keys gives the comparison's
    // answer, equal text included (bad UTF-8 compares as U+FFFD in both).
    const std::vector<std::string> texts = {"", "a", "A", "apple", "Banana", "Äpfel", "Zucker", "Birnen", "home",
                                            "Home", "e\xCC\x81", "\xC3\xA9", "bad \xFF byte", "bad \xFE byte"};
    ScopedEnvironment all("LC_ALL", std::nullopt), lang("LANG", "en_US.UTF-8");
    for (const char* collation : {"de_DE.UTF-8", "sv_SE.UTF-8"}) {
        ScopedEnvironment collate("LC_COLLATE", collation);
        // The 14 texts give 196 ordered pairs per collation, so each text also meets itself and
        // each pair is tried both ways round.
        for (const auto& a : texts)
            for (const auto& b : texts) {
                // Both keys and the comparison are made under the same collation setting; keys
                // from different collations have no meaningful order between them.
                int byKeys = localizedSortKey(a).compare(localizedSortKey(b));
                auto expected = localizedCompare(a, b);
                // compare() promises only the sign of its result, so the sign is mapped to an
                // ordering before the check.
                EXPECT_EQ(byKeys < 0 ? NSOrderedAscending : byKeys > 0 ? NSOrderedDescending : NSOrderedSame, expected)
                    << collation << ": \"" << a << "\" against \"" << b << "\"";
            }
    }
}

TEST(LocalizedCompare, LC_ALLOverridesTheCollationVariable)
{
    ScopedEnvironment all("LC_ALL", "sv_SE.UTF-8"), collate("LC_COLLATE", "de_DE.UTF-8");
    // The German LC_COLLATE alone would give NSOrderedDescending here, so this result can only
    // come from LC_ALL.
    EXPECT_EQ(localizedCompare("Zucker", "Äpfel"), NSOrderedAscending);
}

TEST(LocalizedCompare, textThatIsNotUTF8StillHasAConsistentOrder)
{
    ScopedEnvironment all("LC_ALL", "en_US.UTF-8");
    std::string bad = "ab\xff\xfe";
    EXPECT_EQ(localizedCompare(bad, bad), NSOrderedSame);
    // Swapping the arguments must flip the sign, whichever side the malformed text falls on.
    EXPECT_EQ(localizedCompare(bad, "zz"), -localizedCompare("zz", bad));
    // If the malformed bytes were simply skipped, both sides would be "ab" and compare as equal.
    EXPECT_NE(localizedCompare(bad, "ab"), NSOrderedSame);
}

TEST(LocalizedStandardContains, FindsTextWhateverItsCaseAndAccentsInTheUsersCollation)
{
    ScopedEnvironment all("LC_ALL", std::nullopt), lang("LANG", "en_US.UTF-8");
    const struct {
        const char* text;
        const char* part;
        bool found;
    } cases[] = {
        {"Café crème", "cafe", true},        {"Café crème", "CRÈME", true},   {"café", "e\xCC\x81", true},
        {"e\xCC\x81tude", "Étu", true},      {"Straße", "STRASSE", true},     {"Pay rent", "rent", true},
        {"Pay rent", "tner", false},         {"Pay rent", "", true},          {"", "a", false},
        {"Ölwechsel", "olw", true},          {"Résumé", "resumes", false},    {"bad \xFF byte", "byte", true},
    };
    for (const auto& c : cases) EXPECT_EQ(localizedStandardContains(c.text, c.part), c.found) << c.text << " / " << c.part;
    // In Swedish, Ö is a letter of its own, not an accented O.
    ScopedEnvironment collate("LC_COLLATE", "sv_SE.UTF-8");
    EXPECT_FALSE(localizedStandardContains("Ölwechsel", "olw"));
    EXPECT_TRUE(localizedStandardContains("Ölwechsel", "ÖLW"));
}
