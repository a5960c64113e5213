// The app in the user's language: every text a person reads on the screens, as a screen reader
// reads them (names, descriptions, values of the whole window), is translated. A text still equal
// to an English message the catalogue translates otherwise (or built from one: "Due %s") fails.

#include "LaunchedAppFixture.h"

#include "NSLocalizedString.h"
#include "UIAccessibility.h"
#include "UIMenuView.h"
#include "UIWindow.h"

#include <fstream>
#include <map>
#include <regex>
#include <set>

using namespace mirelda::test;

namespace {

std::string unescaped(std::string text)
{
    for (std::size_t at = 0; (at = text.find("\\\"", at)) != std::string::npos;) text.replace(at, 2, "\"");
    return text;
}

// A catalogue's messages, id to translation (a plural's first form; empty: not translated). The
// template (mirelda.pot) has every id.
std::map<std::string, std::string> catalogue(const std::string& name)
{
    std::ifstream in(std::string(MIRELDA_SOURCE_DIR) + "/po/" + name);
    std::map<std::string, std::string> messages;
    std::regex id(R"re(^msgid "(.*)"$)re"), translation(R"re(^msgstr(\[0\])? "(.*)"$)re");
    std::smatch match;
    std::string line, current;
    while (std::getline(in, line)) {
        if (std::regex_match(line, match, id)) current = unescaped(match[1]);
        else if (std::regex_match(line, match, translation) && !current.empty()) messages[current] = unescaped(match[2]);
    }
    return messages;
}

void collectTexts(const std::shared_ptr<UIView>& view, std::set<std::string>& texts)
{
    if (!view || view->isHidden()) return;
    auto description = view->accessibilityDescription();
    for (const std::string* text : {&description.name, &description.description})
        if (!text->empty()) texts.insert(*text);
    if (description.value && !description.value->text.empty()) texts.insert(description.value->text);
    for (const auto& child : view->accessibilityChildren()) collectTexts(child, texts);
}

class TranslationTest : public LaunchedAppFixture, public ::testing::WithParamInterface<const char*> {
protected:
    // The language's messages must be read from the start: the environment is set before launch.
    ScopedEnvironment language{"LANGUAGE", std::string(GetParam())};
    ScopedEnvironment messages{"LC_ALL", std::string("C.UTF-8")};

    // The shown texts still in English: an id the catalogue leaves untranslated, or one it
    // translates to something else.
    std::vector<std::string> untranslated(const std::string& screen)
    {
        std::set<std::string> texts;
        collectTexts(harness.window(), texts);
        std::vector<std::string> found;
        auto translations = catalogue(std::string(GetParam()) + ".po");
        for (const auto& [id, unused] : catalogue("mirelda.pot")) {
            auto translation = translations.find(id);
            if (translation != translations.end() && translation->second == id) continue;  // the same word
            auto hole = id.find("%s");
            for (const auto& text : texts) {
                bool english = hole == std::string::npos
                                   ? text == id
                                   : text.size() > id.size() - 2 && text.starts_with(id.substr(0, hole)) &&
                                         text.ends_with(id.substr(hole + 2));
                if (english) found.push_back(screen + ": \"" + text + "\"");
            }
        }
        return found;
    }
};

}  // namespace

TEST_P(TranslationTest, EveryShownTextIsTranslated)
{
    ASSERT_FALSE(NSLocalizedStringCatalogueDirectory().empty()) << "no catalogues beside the build";
    launchWithEvents({{"Pay rent", "Home", fixtureDay(-1, 9), 2},
                      {"Send the report", "Work", fixtureDay(1, 10), 1},
                      {"Read a book", std::nullopt, fixtureDay(2, 20), 3, true}});
    std::vector<std::string> found = untranslated("categories");
    // The catalogue is in use at all: the root's first row.
    EXPECT_NE(cellTitled(*topTable(), NSLocalizedString("All Events")), nullptr);
    EXPECT_NE(NSLocalizedString("All Events"), "All Events");

    openAllEvents();
    for (const auto& text : untranslated("list by date")) found.push_back(text);
    press(controlKey("2"));
    for (const auto& text : untranslated("list by priority")) found.push_back(text);
    press(UIKey::Menu);
    ASSERT_TRUE(UIMenuView::menuInWindow(*harness.window()));
    for (const auto& text : untranslated("context menu")) found.push_back(text);
    press(UIKey::Escape);
    press(UIKey::Delete);
    for (const auto& text : untranslated("deletion notice")) found.push_back(text);

    press(controlKey("e"));
    for (const auto& text : untranslated("editing list")) found.push_back(text);
    press(controlKey("n"));
    ASSERT_TRUE(editor()) << ::testing::PrintToString(found);
    for (const auto& text : untranslated("new event")) found.push_back(text);
    type("Water the plants");
    press(controlKey("q"));
    for (const auto& text : untranslated("quit question")) found.push_back(text);
    press(UIKey::Escape);
    EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

INSTANTIATE_TEST_SUITE_P(Languages, TranslationTest, ::testing::Values("de", "es", "fr", "ja"));
