// The app in the user's language: every text a person reads on the screens, as a screen reader
// reads them (names, descriptions, values of the whole window), is translated. A text still equal
// to an English message the catalogue translates otherwise (or built from one: "Due %s") fails.
// And the translations fit: drawn at 1x, 1.5x and 2x in the window's default and minimum sizes,
// none of the app's own texts is cut (an ellipsis, a clip), and no two texts of one layer overlap.

#include "FakeSyncSource.h"
#include "LaunchedAppFixture.h"

#include "AccountsViewController.h"
#include "CategoriesViewController.h"
#include "NSLocalizedString.h"
#include "HeadlessHarness.h"
#include "UIAlertView.h"
#include "UIBarButtonItem.h"
#include "UINavigationItem.h"
#include "UIAccessibility.h"
#include "UIMenuView.h"
#include "UINavigationBar.h"
#include "UINavigationItem.h"
#include "UISegmentedControl.h"
#include "UITableViewCell.h"
#include "UITextField.h"
#include "EventDetailViewController.h"
#include "ToDoListViewController.h"
#include "UIWindow.h"

#include <filesystem>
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

// Whether a drawn text is one of the app's own: a translation, or one with its "%s" or "%d" filled.
bool isOwnText(const std::string& text, const std::map<std::string, std::string>& translations)
{
    for (const auto& [id, translation] : translations) {
        const std::string& own = translation.empty() ? id : translation;
        if (text == own) return true;
        for (const char* hole : {"%s", "%d"}) {
            auto at = own.find(hole);
            if (at != std::string::npos && text.size() > own.size() - 2 && text.starts_with(own.substr(0, at)) &&
                text.ends_with(own.substr(at + 2)) && own.size() > 4)
                return true;
        }
    }
    return false;
}

std::string describe(const Canvas::DrawnText& text)
{
    return "\"" + text.text + "\" at " + std::to_string(text.box.origin.x) + "," + std::to_string(text.box.origin.y) +
           " " + std::to_string(text.box.size.width) + "x" + std::to_string(text.box.size.height);
}

enum class WindowSize { Default, Minimum };

class TranslationTest : public LaunchedAppFixture,
                        public ::testing::WithParamInterface<std::tuple<const char*, WindowSize>> {
protected:
    const char* languageName() const { return std::get<0>(GetParam()); }
    // The language's messages must be read from the start: the environment is set before launch.
    ScopedEnvironment language{"LANGUAGE", std::string(std::get<0>(GetParam()))};
    ScopedEnvironment messages{"LC_ALL", std::string("C.UTF-8")};

    // The shown texts still in English: an id the catalogue leaves untranslated, or one it
    // translates to something else.
    std::vector<std::string> untranslated(const std::string& screen)
    {
        std::set<std::string> texts;
        collectTexts(harness.window(), texts);
        std::vector<std::string> found;
        auto translations = catalogue(std::string(languageName()) + ".po");
        // A text that is this language's translation of something is no English left over (the
        // Spanish for "Done" is "OK", which is an English message of its own).
        std::set<std::string> translated;
        for (const auto& [id, translation] : translations) translated.insert(translation);
        for (const auto& [id, unused] : catalogue("mirelda.pot")) {
            auto translation = translations.find(id);
            if (translation != translations.end() && translation->second == id) continue;  // the same word
            auto hole = id.find("%s");
            for (const auto& text : texts) {
                if (translated.count(text)) continue;
                bool english = hole == std::string::npos
                                   ? text == id
                                   : text.size() > id.size() - 2 && text.starts_with(id.substr(0, hole)) &&
                                         text.ends_with(id.substr(hole + 2));
                if (english) found.push_back(screen + ": \"" + text + "\"");
            }
        }
        for (const auto& problem : layoutProblems(screen)) found.push_back(problem);
        return found;
    }

    // The window's top subview a view belongs to: texts of one layer are laid out together, and
    // one above (a menu, a notice, a question) may cover another's.
    const void* layerOf(const void* source) const
    {
        auto window = harness.window();
        for (const auto& top : window->subviews()) {
            std::vector<std::shared_ptr<UIView>> pending{top};
            while (!pending.empty()) {
                auto view = pending.back();
                pending.pop_back();
                if (view.get() == source) return top.get();
                for (const auto& child : view->subviews()) pending.push_back(child);
            }
        }
        return source;
    }

    // The app's own texts cut, and texts over one another, at each scale.
    std::vector<std::string> layoutProblems(const std::string& screen)
    {
        std::vector<std::string> found;
        auto translations = catalogue(std::string(languageName()) + ".po");
        for (auto& [id, translation] : catalogue("mirelda.pot"))
            if (!translations.count(id)) translations[id] = "";
        CGSize size = harness.window()->bounds().size;
        std::string where = screen + " (" + std::to_string(static_cast<int>(size.width)) + "x" +
                            std::to_string(static_cast<int>(size.height));
        for (double scale : {1.0, 1.5, 2.0}) {
            std::vector<Canvas::DrawnText> texts;
            harness.renderFromScratch(scale, &texts);
            std::string at = where + " at " + std::to_string(scale).substr(0, 3) + "x): ";
            for (const auto& text : texts)
                if (text.cut && isOwnText(text.text, translations)) found.push_back(at + "cut " + describe(text));
            for (std::size_t i = 0; i < texts.size(); ++i)
                for (std::size_t j = i + 1; j < texts.size(); ++j) {
                    const auto &a = texts[i], &b = texts[j];
                    CGRect both = CGRectIntersection(a.box, b.box);
                    if (CGRectIsEmpty(both) || both.size.width < 1 || both.size.height < 1) continue;
                    // A text's own shadow lies a point from it.
                    if (a.text == b.text && std::abs(a.box.origin.x - b.box.origin.x) <= 1.5 &&
                        std::abs(a.box.origin.y - b.box.origin.y) <= 1.5)
                        continue;
                    if (layerOf(a.source) != layerOf(b.source)) continue;
                    found.push_back(at + describe(a) + " overlaps " + describe(b));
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
    auto window = harness.window();
    CGSize size = std::get<1>(GetParam()) == WindowSize::Default ? window->preferredSize() : window->minimumSize();
    ASSERT_GT(size.width, 0);
    harness.resizeWindow(size);
    harness.finishAnimations();
    std::vector<std::string> found = untranslated("categories");
    // The catalogue is in use at all: the root's first row.
    EXPECT_NE(cellTitled(*topTable(), NSLocalizedString("All Events")), nullptr);
    EXPECT_NE(NSLocalizedString("All Events"), "All Events");

    press(UIKey::F1);
    for (const auto& text : untranslated("keyboard shortcuts")) found.push_back(text);
    press(UIKey::Escape);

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

// The sync's screens: the root's state line, the Accounts screen's form, its account with a
// failure and the password asked for, and the question before removing it.
TEST_P(TranslationTest, TheSyncsScreensAreTranslated)
{
    TemporaryDirectory configHome;
    ScopedEnvironment config{"XDG_CONFIG_HOME", configHome.path()};
    launchWithEvents({{"Pay rent", "Home", fixtureDay(-1, 9), 2}});
    auto window = harness.window();
    harness.resizeWindow(std::get<1>(GetParam()) == WindowSize::Default ? window->preferredSize() : window->minimumSize());
    harness.finishAnimations();
    auto sync = std::make_shared<FakeSyncSource>();
    auto root = std::dynamic_pointer_cast<CategoriesViewController>(navigation->topViewController());
    ASSERT_TRUE(root);
    root->setSyncSource(sync);
    sync->status.account = ToDoSyncAccount{"https://dav.example.org/", std::string("ada"), std::nullopt};
    sync->status.lastSyncDate = NSDate::date().dateByAddingTimeInterval(-125);
    sync->changed();
    std::vector<std::string> found = untranslated("root with an account");
    sync->status = {};
    sync->changed();
    ASSERT_TRUE(harness.tapBarButtonItem(navigation, root->navigationItem()->rightBarButtonItem()));
    harness.finishAnimations();
    auto accounts = std::dynamic_pointer_cast<AccountsViewController>(navigation->topViewController());
    ASSERT_TRUE(accounts);
    for (const auto& text : untranslated("accounts form")) found.push_back(text);
    sync->status.account = ToDoSyncAccount{"https://dav.example.org/", std::string("ada"), std::nullopt};
    sync->status.lastError = "x";
    sync->status.passwordNeededBecause = "x";
    sync->changed();
    accounts->syncNowAction();
    for (const auto& text : untranslated("account without a secret store")) found.push_back(text);
    accounts->removeAccountAction();
    ASSERT_TRUE(UIAlertView::alertInWindow(*harness.window()));
    for (const auto& text : untranslated("remove question")) found.push_back(text);
    EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

INSTANTIATE_TEST_SUITE_P(Languages, TranslationTest,
                         ::testing::Combine(::testing::Values("de", "es", "fr", "he", "ja"),
                                            ::testing::Values(WindowSize::Default, WindowSize::Minimum)),
                         [](const auto& param) {
                             return std::string(std::get<0>(param.param)) +
                                    (std::get<1>(param.param) == WindowSize::Default ? "AtTheDefaultSize" : "AtTheMinimumSize");
                         });

namespace {

// In a language written right to left the screens are mirrored.
class RightToLeftLanguageTest : public LaunchedAppFixture {
protected:
    ScopedEnvironment language{"LANGUAGE", std::string("he")};
    ScopedEnvironment messages{"LC_ALL", std::string("C.UTF-8")};

    CGRect inWindow(const std::shared_ptr<UIView>& view) const { return HeadlessHarness::frameInWindow(view); }
};

}  // namespace

TEST_F(RightToLeftLanguageTest, TheScreensMirror)
{
    ASSERT_TRUE(NSLocalizedStringIsRightToLeft());
    launchWithEvents({{"Pay rent", "Home", fixtureDay(-1, 9), 2}, {"Send the report", "Work", fixtureDay(1, 10), 1}});
    auto window = harness.window();
    CGFloat width = window->bounds().size.width;
    EXPECT_TRUE(window->isLaidOutRightToLeft());

    // The root's rows: the text at the right, the chevron at the left.
    auto allEvents = cellTitled(*topTable(), NSLocalizedString("All Events"));
    ASSERT_TRUE(allEvents);
    EXPECT_LT(CGRectGetMaxX(inWindow(allEvents->accessoryView())), CGRectGetMinX(inWindow(allEvents->textLabel())));
    auto drawn = allEvents->textLabel()->accessibilityTextRects(0, allEvents->textLabel()->text().size());
    ASSERT_FALSE(drawn.empty());
    EXPECT_GT(CGRectGetMinX(allEvents->textLabel()->convertRectToView(drawn.front(), nullptr)), width / 2);

    // The list: the back button at the right, Edit at the left, By Date the right segment.
    openAllEvents();
    auto back = navigation->navigationBar()->backButtonView();
    ASSERT_TRUE(back);
    EXPECT_GT(CGRectGetMinX(inWindow(back)), width / 2);
    auto switcher = std::dynamic_pointer_cast<UISegmentedControl>(list()->navigationItem()->titleView());
    ASSERT_TRUE(switcher);
    EXPECT_GT(CGRectGetMinX(switcher->rectForSegmentAtIndex(0)), CGRectGetMinX(switcher->rectForSegmentAtIndex(1)));
    EXPECT_LT(CGRectGetMinX(inWindow(switcher)), CGRectGetMinX(inWindow(back)));

    // The editor: each label at the right over its field, whose text is at the right too, the
    // clear button at the left; the priorities from High at the right.
    press(controlKey("e"));
    press(controlKey("n"));
    ASSERT_TRUE(editor());
    type("Water the plants");
    auto title = editor()->titleField();
    auto label = title->accessibilityLabelledBy();
    ASSERT_TRUE(label);
    CGRect field = inWindow(title);
    EXPECT_NEAR(CGRectGetMaxX(inWindow(label)), CGRectGetMaxX(field), 2);
    CGRect clear = title->convertRectToView(title->clearButtonRectForBounds(title->bounds()), nullptr);
    EXPECT_LT(CGRectGetMaxX(clear), CGRectGetMidX(field));
    auto caret = title->convertRectToView(title->caretRect(), nullptr);
    EXPECT_GT(CGRectGetMinX(caret), CGRectGetMidX(field)) << "the text typed ends at the right";
    auto priority = editor()->priorityControl();
    EXPECT_GT(CGRectGetMinX(priority->rectForSegmentAtIndex(0)), CGRectGetMinX(priority->rectForSegmentAtIndex(2)));
    press(UIKey::Escape);
}

// Every text the code hands to gettext (the first literal of each NSLocalized... call, both forms
// of a plural) is in the template and translated in every language of po/LINGUAS.
TEST(TranslationCatalogues, EveryTextTheCodeTranslatesIsInTheTemplateAndTranslatedInEveryLanguage)
{
    namespace fs = std::filesystem;
    std::set<std::string> used, plurals;
    std::regex call(R"re(NSLocalized\w*\(\s*((?:"(?:[^"\\]|\\.)*"\s*)+)(?:,\s*((?:"(?:[^"\\]|\\.)*"\s*)+))?)re");
    std::regex piece(R"re("((?:[^"\\]|\\.)*)")re");
    // The literals as the catalogues write them: a "\\u201c" escape is the character itself.
    auto joined = [&](const std::string& literals) {
        std::string text;
        for (std::sregex_iterator it(literals.begin(), literals.end(), piece), end; it != end; ++it) text += (*it)[1];
        for (std::size_t at; (at = text.find("\\u")) != std::string::npos;) {
            unsigned code = static_cast<unsigned>(std::stoul(text.substr(at + 2, 4), nullptr, 16));
            std::string utf8 = code < 0x800 ? std::string{static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F))}
                                            : std::string{static_cast<char>(0xE0 | (code >> 12)),
                                                          static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
                                                          static_cast<char>(0x80 | (code & 0x3F))};
            text.replace(at, 6, utf8);
        }
        return text;
    };
    std::string root = MIRELDA_SOURCE_DIR;
    std::vector<fs::path> sources{root + "/main.cpp"};
    for (const char* folder : {"/Classes", "/Platform"})
        for (const auto& entry : fs::recursive_directory_iterator(root + folder))
            if (entry.path().extension() == ".cpp") sources.push_back(entry.path());
    for (const auto& source : sources) {
        std::ifstream in(source);
        std::string text(std::istreambuf_iterator<char>(in), {});
        for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) {
            used.insert(joined((*it)[1]));
            // A plural's second form; another function's second argument is no text of its own.
            if ((*it)[2].matched && it->str().find("Plural") != std::string::npos) plurals.insert(joined((*it)[2]));
        }
    }
    ASSERT_GT(used.size(), 50u) << "the sources were not found";
    auto poText = [](const std::string& name) {
        std::ifstream in(std::string(MIRELDA_SOURCE_DIR) + "/po/" + name);
        std::string text(std::istreambuf_iterator<char>(in), {});
        // One line a message: a text broken over lines in the file is joined.
        return std::regex_replace(text, std::regex("\"\n\""), "");
    };
    auto ids = catalogue("mirelda.pot");
    std::vector<std::string> languages;
    std::ifstream list(std::string(MIRELDA_SOURCE_DIR) + "/po/LINGUAS");
    for (std::string word; list >> word;)
        if (!word.starts_with("#")) languages.push_back(word);
    std::vector<std::string> missing;
    std::string pot = poText("mirelda.pot");
    for (const auto& id : used)
        if (pot.find("msgid \"" + id + "\"\n") == std::string::npos) missing.push_back("mirelda.pot: \"" + id + "\"");
    for (const auto& form : plurals)
        if (pot.find("msgid_plural \"" + form + "\"\n") == std::string::npos)
            missing.push_back("mirelda.pot: plural \"" + form + "\"");
    for (const auto& language : languages) {
        std::string po = poText(language + ".po");
        for (const auto& id : used) {
            auto at = po.find("msgid \"" + id + "\"\n");
            auto translation = at == std::string::npos ? std::string::npos : po.find("msgstr", at);
            if (at == std::string::npos || po.compare(po.find('"', translation), 3, "\"\"\n") == 0)
                missing.push_back(language + ".po: \"" + id + "\"");
        }
    }
    EXPECT_TRUE(missing.empty()) << ::testing::PrintToString(missing);
}
