// The system font reaches every script people write their events in: where DejaVu has no glyph,
// fontconfig's fallback finds one (tools/setup.sh installs the CJK fonts), so no text is drawn
// as boxes.

#include "TextEngine.h"

#include <gtest/gtest.h>
#include <pango/pango.h>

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
}  // namespace
