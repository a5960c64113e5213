// The system font reaches every script people write their events in: where DejaVu has no glyph,
// fontconfig's fallback finds one (tools/setup.sh installs the CJK fonts and the colour emoji
// font), so no text is drawn as boxes, and emoji come in their colours.

#include "Canvas.h"
#include "Painter.h"
#include "PixelTestSupport.h"
#include "TestSupport.h"
#include "TextEngine.h"

#include <gtest/gtest.h>
#include <pango/pango.h>

#include <algorithm>

using namespace mirelda::test;

namespace {
TEST(FontCoverage, EveryScriptHasGlyphsInTheSystemFonts)
{
    struct Case {
        const char* script;
        const char* text;
    } cases[] = {
        {"Latin with accents", "Grüße, café, Ærøskøbing"},
        {"Greek", "Ημερολόγιο"},
        {"Cyrillic", "Календарь"},
        {"Hebrew", "לוח שנה"},
        {"Arabic", "تقويم"},
        {"Chinese", "日历 事件 提醒"},
        {"Japanese kana and kanji", "カレンダー ひらがな 日本語"},
        {"Korean", "달력"},
        {"a Japanese date", "2026年2月10日 9:05"},
    };
    for (const Font& font : {Font::system(17), Font::boldSystem(17)})
        for (const Case& c : cases) {
            PangoLayout* layout = TextEngine::shared().layout(c.text, TextLayoutRequest{font}, 1);
            ASSERT_NE(layout, nullptr);
            EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout), 0)
                << c.script << (font.bold ? " (bold)" : "") << ": drawn as boxes";
        }
}

bool isColourful(PixelRGBA p)
{
    return std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) >= 80;
}

TEST(FontCoverage, EmojiInATitleAreDrawnInColour)
{
    const char* emojiFont = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
    if (!fileExists(emojiFont))
        GTEST_SKIP() << "no colour emoji font (" << emojiFont << "; tools/setup.sh installs fonts-noto-color-emoji)";
    struct Case {
        const char* what;
        const char* text;
    } cases[] = {
        {"a single emoji after words", "Picnic \U0001F349"},
        {"a sequence joined by ZWJ", "Code review \U0001F469\u200D\U0001F4BB"},
        {"a flag", "Trip \U0001F1EF\U0001F1F5"},
        {"a skin tone", "Call \U0001F44B\U0001F3FD"},
        // DejaVu has black glyphs of its own for these two: the emoji presentation must win.
        {"a heart the selector makes an emoji", "Love \u2764\uFE0F"},
        {"a bolt, an emoji by default", "Power \u26A1"},
    };
    for (double scale : {1.0, 2.0})
        for (const Font& font : {Font::system(17), Font::boldSystem(17)})
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.what) + (font.bold ? ", bold" : "") + " at " + std::to_string(scale) + "x");
                PangoLayout* layout = TextEngine::shared().layout(c.text, TextLayoutRequest{font}, scale);
                ASSERT_NE(layout, nullptr);
                EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout), 0) << "drawn as boxes";

                Canvas canvas(CGSizeMake(240, 40), scale);
                canvas.clear(Color::white(1));
                Painter painter(canvas);
                painter.drawText(c.text, CGRectMake(4, 4, 232, 32), TextStyle{font});
                CGRect whole = CGRectMake(0, 0, 240, 40);
                // The words stay black; the emoji bring colour, about a glyph's area of it.
                EXPECT_GT(countPixels(canvas, whole, [](PixelRGBA p) { return p.r < 60 && p.g < 60 && p.b < 60; }), 0);
                int colourful = countPixels(canvas, whole, isColourful);
                EXPECT_GT(colourful, static_cast<int>(40 * scale * scale))
                    << "no colour: " << (canvas.writePNG(testing::TempDir() + "emoji.png") ? testing::TempDir() + "emoji.png" : "");
            }
}
}  // namespace
