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
    // Finding and opening fonts on another thread while the one that draws does other work (a
    // launch reading its files): beginWarmUp on the drawing thread, then warmUp on the other,
    // which finds the fonts given, opens them, draws their common glyphs once at the scale and
    // ends the warm-up (also with none given). The shared engine's users wait meanwhile, so that
    // it is never used by two threads at once.
    static void beginWarmUp();
    static void warmUp(const std::vector<Font>& fonts, double scale = 1);
    // One line of text, unbounded: the caret's x for a byte index, and the byte index (on a
    // character boundary) nearest to an x.
    CGFloat offsetOfIndex(const std::string& utf8, const Font& font, std::size_t byteIndex);
    std::size_t indexAtOffset(const std::string& utf8, const Font& font, CGFloat x);
    // The logical size in points of a layout.
    static CGSize logicalSize(PangoLayout* layout);

private:
    TextEngine();
    ~TextEngine();
    // The engine, without waiting for a warm-up.
    static TextEngine& instance();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
