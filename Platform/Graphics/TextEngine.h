#pragma once
// Pango contexts and cached layouts behind Font and Painter (not part of the painter's API).

#include "Font.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

typedef struct _PangoLayout PangoLayout;
typedef struct _PangoContext PangoContext;

struct TextLayoutRequest {
    Font font;
    CGFloat width = 0;  // 0: unbounded
    int numberOfLines = 1;
    LineBreak lineBreak = LineBreak::TailTruncation;
    TextAlignment alignment = TextAlignment::Left;
};

class TextEngine {
public:
    static TextEngine& shared();

    // A layout of the text on the context for the device scale: glyphs are hinted and placed
    // for that pixel size, while every extent stays in points. Owned by the cache; valid until
    // the next call.
    PangoLayout* layout(const std::string& utf8, const TextLayoutRequest& request, double scale);
    // The same, uncached and the caller's to g_object_unref (a layout that will be given attributes).
    PangoLayout* createLayout(const std::string& utf8, const TextLayoutRequest& request, double scale);
    FontMetrics metrics(const Font& font);
    // Finds and opens the fonts on the calling thread, whichever it is (Pango gives each thread a
    // font map of its own): the font configuration and the font files it loads are the process's,
    // so that the first text laid out afterwards on any thread, however the fonts given are
    // scaled, needn't wait for them. A launch does this beside its other work.
    static void warmUp(const std::vector<Font>& fonts);
    // One line of text, unbounded: the caret's x for a byte index, and the byte index (on a
    // character boundary) nearest to an x.
    CGFloat offsetOfIndex(const std::string& utf8, const Font& font, std::size_t byteIndex);
    std::size_t indexAtOffset(const std::string& utf8, const Font& font, CGFloat x);
    // The logical size in points of a layout.
    static CGSize logicalSize(PangoLayout* layout);

private:
    TextEngine();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
