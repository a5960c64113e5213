// The painter: pixel sizes, colours where they were drawn, view alpha, clipping, images, and
// text rasterised at the device's pixel size.

#include "Canvas.h"
#include "Font.h"
#include "Painter.h"
#include "PixelTestSupport.h"
#include "TestSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numbers>
#include <cstdlib>
#include <vector>

using mirelda::test::near;
using mirelda::test::PixelBox;
using mirelda::test::pixelAt;

namespace {

// The box of pixels darker than the white background.
PixelBox inkBox(const Canvas& canvas)
{
    // Only the red channel is looked at, so this suits dark ink on white: red shapes would not
    // count. Antialiased edge pixels of 128 and above are left out too, so the box can be a little
    // tighter than the glyphs.
    return mirelda::test::inkBox(canvas, [](PixelRGBA p) { return p.r < 128; });
}

// The text rect is the whole canvas in points, so canvases of equal point size get the same layout
// at different scales and their ink boxes can be compared. The style sets no colour and relies on
// the default being dark enough for inkBox.
void drawSample(Canvas& canvas, const std::string& text, TextAlignment alignment = TextAlignment::Left)
{
    // A new canvas is transparent, not white, and inkBox tells ink from background by brightness,
    // so the white has to be laid down before the text.
    canvas.clear(Color{1, 1, 1, 1});
    Painter painter(canvas);
    TextStyle style;
    style.font = Font::system(17);
    style.alignment = alignment;
    painter.drawText(text, CGRectMake(0, 0, canvas.pointSize().width, canvas.pointSize().height), style);
}

}  // namespace

// Sizes go from points to pixels by multiplying and then rounding to the nearest: 10.3 becomes 10
// and 10.7 becomes 11, while a zero size is raised to one pixel. The second half checks when a
// resize replaces the pixels.
TEST(PainterTest, CanvasPixelSizeIsPointsTimesScaleRounded)
{
    struct Case {
        CGSize points;
        double scale;
        int width, height;
    } cases[] = {
        {{320, 480}, 1, 320, 480},
        {{320, 480}, 2, 640, 960},
        {{320, 480}, 1.5, 480, 720},
        {{10.3f, 10.7f}, 1, 10, 11},
        {{0, 0}, 2, 1, 1},  // never an empty surface
    };
    for (const Case& c : cases) {
        Canvas canvas(c.points, c.scale);
        EXPECT_EQ(canvas.pixelWidth(), c.width) << c.points.width << " at " << c.scale;
        EXPECT_EQ(canvas.pixelHeight(), c.height) << c.points.height << " at " << c.scale;
        // Four bytes a pixel is only the lower bound, since a row may be padded. Code that walks
        // the data has to step by the stride, not by width times four.
        EXPECT_GE(canvas.stride(), canvas.pixelWidth() * 4);
    }
    Canvas canvas(CGSizeMake(10, 10), 1);
    auto generation = canvas.generation();
    canvas.resize(CGSizeMake(10, 10), 1);
    EXPECT_EQ(canvas.generation(), generation) << "same pixels, no reallocation";
    // 20 points at scale 2 make 40 pixels, so the old pixels cannot be kept and the generation has
    // to differ. Whoever holds on to something derived from the pixels can compare generations to
    // notice.
    canvas.resize(CGSizeMake(20, 10), 2);
    EXPECT_EQ(canvas.pixelWidth(), 40);
    EXPECT_NE(canvas.generation(), generation);
}

// A window's framebuffer, drawn into in place: its rows as long as it says, what it held kept
// until drawn over, and nothing of it touched once the canvas has pixels of its own again.
TEST(PainterTest, ACanvasDrawsIntoPixelsItIsGivenUntilItHasItsOwnAgain)
{
    // 12 x 10 pixels at 2x, each row padded to 16 pixels.
    constexpr int width = 12, height = 10, stride = 16 * 4;
    std::vector<unsigned char> framebuffer(static_cast<std::size_t>(stride) * height, 0xab);
    const std::vector<unsigned char> untouched = framebuffer;
    Canvas canvas(CGSizeMake(6, 5), 2);
    auto generation = canvas.generation();

    // Refused, the canvas as it was: no pixels, a row too short for the width, one Cairo cannot align, upwards rows.
    for (int badStride : {stride, width * 4 - 4, width * 4 + 2, -stride}) {
        unsigned char* pixels = badStride == stride ? nullptr : framebuffer.data();
        EXPECT_FALSE(canvas.drawIntoPixels(pixels, width, height, badStride, CGSizeMake(6, 5), 2)) << badStride;
        EXPECT_TRUE(canvas.ownsPixels()) << badStride;
        EXPECT_EQ(canvas.generation(), generation) << badStride;
    }

    ASSERT_TRUE(canvas.drawIntoPixels(framebuffer.data(), width, height, stride, CGSizeMake(6, 5), 2));
    EXPECT_FALSE(canvas.ownsPixels());
    EXPECT_EQ(canvas.data(), framebuffer.data());
    EXPECT_EQ(canvas.stride(), stride);
    EXPECT_EQ(canvas.pixelWidth(), width);
    EXPECT_EQ(canvas.pixelHeight(), height);
    EXPECT_NE(canvas.generation(), generation) << "a window would not know to draw all of it";
    EXPECT_EQ(framebuffer, untouched) << "taking the pixels changed them";

    {
        Painter painter(canvas);
        painter.fillRect(CGRectMake(1, 1, 5, 2), Color{1, 0, 0, 1});
    }
    canvas.data();
    auto word = [&](int x, int y) {
        std::uint32_t value;
        std::memcpy(&value, framebuffer.data() + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4, 4);
        return value;
    };
    EXPECT_EQ(word(2, 2), 0xffff0000u) << "premultiplied ARGB, native-endian";
    EXPECT_EQ(word(width - 1, 5), 0xffff0000u) << "the last pixel of a row";
    EXPECT_EQ(word(1, 2), 0xababababu) << "outside the rectangle";
    EXPECT_EQ(word(2, 6), 0xababababu) << "outside the rectangle";
    for (int y = 0; y < height; ++y)
        for (int x = width; x < stride / 4; ++x) ASSERT_EQ(word(x, y), 0xababababu) << "the padding of row " << y;
    canvas.movePixels(0, 0, width, height, 0, 4);
    EXPECT_EQ(word(2, 6), 0xffff0000u) << "moved within the framebuffer's rows";

    // Resized, even to the same size, it draws into pixels of its own: the framebuffer may be gone.
    const std::vector<unsigned char> drawn = framebuffer;
    generation = canvas.generation();
    canvas.resize(CGSizeMake(6, 5), 2);
    EXPECT_TRUE(canvas.ownsPixels());
    EXPECT_NE(canvas.data(), framebuffer.data());
    EXPECT_NE(canvas.generation(), generation);
    canvas.clear(Color{0, 0, 1, 1});
    EXPECT_TRUE(near(pixelAt(canvas, 3, 3), 0, 0, 255));
    EXPECT_EQ(framebuffer, drawn);
}

TEST(PainterTest, ShapesLandWherePointsSayAtEveryScale)
{
    // At 1.5 the edges used here still fall on whole pixels (10 points are 15 pixels, 30 are 45),
    // so no probe meets a blended edge.
    for (double scale : {1.0, 1.5, 2.0, 3.0}) {
        Canvas canvas(CGSizeMake(100, 100), scale);
        canvas.clear(Color{1, 1, 1, 1});
        {
            Painter painter(canvas);
            // The translation applies to the clip as well as to the fills. Red covers 10 to 30
            // both ways, the clip is x 50 to 60 and y 10 to 20, and the blue rect starts at x =
            // 40, which is why (45, 15) lies in the blue rect and yet stays white.
            painter.translate(10, 10);
            painter.fillRect(CGRectMake(0, 0, 20, 20), Color{1, 0, 0, 1});
            // Declared after the painter, so it is destroyed first, while the painter it refers to
            // still exists.
            PainterStateSaver saver(painter);
            painter.clipToRect(CGRectMake(40, 0, 10, 10));
            painter.fillRect(CGRectMake(30, 0, 40, 40), Color{0, 0, 1, 1});  // only the clip shows
        }
        // Takes points of the canvas itself, without the painter's translation, hence the added 10
        // in the coordinates below.
        auto at = [&](CGFloat x, CGFloat y) { return pixelAt(canvas, x, y); };
        EXPECT_TRUE(near(at(10.5, 10.5), 255, 0, 0)) << scale;
        EXPECT_TRUE(near(at(29.5, 29.5), 255, 0, 0)) << scale;
        EXPECT_TRUE(near(at(30.5, 30.5), 255, 255, 255)) << "outside the rect, " << scale;
        EXPECT_TRUE(near(at(55, 15), 0, 0, 255)) << scale;
        EXPECT_TRUE(near(at(45, 15), 255, 255, 255)) << "clipped away, " << scale;
        EXPECT_TRUE(near(at(55, 25), 255, 255, 255)) << "clipped away, " << scale;
    }
}

TEST(PainterTest, CurvesArcsAndGradientFillsCoverWhatTheirGeometrySays)
{
    using E = PathElement;
    const double pi = std::numbers::pi;
    const Color red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    // A place in points and the colour expected there. Points let the same probes serve both
    // scales.
    struct Probe {
        CGFloat x, y;
        int r, g, b;
    };
    struct Case {
        std::string name;
        std::function<void(Painter&)> draw;
        std::vector<Probe> probes;
    };
    // In the first case the y axis points down, so angle pi / 2 is the disc's lowest point, (20,
    // 30). A probe at y = 26 is therefore inside the half disc, y = 14 is in the unfilled half,
    // and y = 31 is just outside the radius.
    const std::vector<Case> cases{
        {"an arc's growing angles turn clockwise on screen: the lower half of the disc",
         [&](Painter& p) { p.fillPath({E::arcTo({20, 20}, 10, 0, pi), E::close()}, red); },
         {{20, 26, 255, 0, 0}, {20, 14, 255, 255, 255}, {20, 31, 255, 255, 255}}},
        {"counterclockwise: the upper half",
         [&](Painter& p) { p.fillPath({E::arcTo({20, 20}, 10, 0, pi, true), E::close()}, red); },
         {{20, 14, 255, 0, 0}, {20, 26, 255, 255, 255}}},
        {"an arc joins the current point with a line: a pie slice from the centre",
         [&](Painter& p) { p.fillPath({E::moveTo({20, 20}), E::arcTo({20, 20}, 10, 0, pi / 2), E::close()}, red); },
         {{23, 23, 255, 0, 0}, {17, 23, 255, 255, 255}, {23, 17, 255, 255, 255}}},
        {"a curve bulges towards its control points, unlike a line to its end",
         [&](Painter& p) { p.fillPath({E::moveTo({0, 40}), E::curveTo({0, 0}, {40, 0}, {40, 40}), E::close()}, red); },
         // Half way the curve is at y = 10: filled below, not above.
         {{20, 12, 255, 0, 0}, {20, 38, 255, 0, 0}, {20, 8, 255, 255, 255}, {2, 12, 255, 255, 255}}},
        {"a vertical gradient over a path: the start colour at the top, the end's at the bottom",
         [&](Painter& p) {
             // The colour follows the distance along the axis: at y = 0.5 it is 0.5 / 40 of the
             // way, so red is 255 * 0.9875, about 252, and blue about 3. The probe at x = 0.5
             // shows that x has no influence.
             p.fillPath({E::moveTo({0, 0}), E::lineTo({40, 0}), E::lineTo({40, 40}), E::lineTo({0, 40}), E::close()},
                        LinearGradient{{0, 0}, {0, 40}, red, blue});
         },
         {{20, 0.5f, 252, 0, 3}, {20, 20, 128, 0, 128}, {20, 39.5f, 3, 0, 252}, {0.5f, 20, 128, 0, 128}}},
        {"a horizontal gradient runs along its own axis; beyond its ends the end colours extend",
         [&](Painter& p) {
             // The axis spans only x 10 to 30 of a path 40 wide. x = 20 is half way and mixes both
             // colours equally; 5 and 35 lie beyond the ends and show the plain end colours.
             p.fillPath({E::moveTo({0, 0}), E::lineTo({40, 0}), E::lineTo({40, 40}), E::lineTo({0, 40}), E::close()},
                        LinearGradient{{10, 0}, {30, 0}, red, blue});
         },
         {{5, 20, 255, 0, 0}, {20, 5, 128, 0, 128}, {20, 35, 128, 0, 128}, {35, 20, 0, 0, 255}}},
        {"a mitred stroke reaches the corner's point, a round one stops short of it",
         [&](Painter& p) {
             // Half the stroke's width is 3. The sides lean 1 across for 2 down, so the mitre's
             // tip lies about 6.7 above the corner, near y = 3.3, and covers (20, 6). The round
             // join below reaches only 3 above its corner at y = 50, to 47, so 46 is white and
             // 48.5 blue.
             p.strokePath({E::moveTo({10, 30}), E::lineTo({20, 10}), E::lineTo({30, 30})}, red, 6, LineJoin::Miter);
             p.strokePath({E::moveTo({10, 70}), E::lineTo({20, 50}), E::lineTo({30, 70})}, blue, 6, LineJoin::Round);
         },
         {{20, 6, 255, 0, 0}, {20, 46, 255, 255, 255}, {20, 48.5f, 0, 0, 255}}},
    };
    for (const auto& c : cases)
        for (double scale : {1.0, 2.0}) {
            // Each case and scale gets a canvas of its own, so nothing drawn earlier can satisfy a
            // probe. The height of 80 is for the stroke case, whose second path goes down to y =
            // 70.
            Canvas canvas(CGSizeMake(40, 80), scale);
            canvas.clear(Color{1, 1, 1, 1});
            {
                // The painter's scope ends before any pixel is read.
                Painter painter(canvas);
                c.draw(painter);
            }
            for (const auto& probe : c.probes) {
                PixelRGBA p = pixelAt(canvas, probe.x, probe.y);
                // The tolerance of 12 allows for the colour being sampled at a pixel's centre,
                // which can be half a point from the probe. On the 20 point gradient that alone
                // shifts a channel by about 6.
                EXPECT_TRUE(near(p, probe.r, probe.g, probe.b, 12))
                    << c.name << " at (" << probe.x << ", " << probe.y << "), scale " << scale << ": "
                    << mirelda::test::describe(p);
            }
        }
}

TEST(PainterTest, TransparencyLayerCompositesOverlapsOnce)
{
    Canvas canvas(CGSizeMake(40, 20), 2);
    canvas.clear(Color{1, 1, 1, 1});
    {
        Painter painter(canvas);
        // Until the matching end call the fills are collected at full strength; the 0.5 is applied
        // once to the combined result.
        painter.beginTransparencyLayer(0.5);
        painter.fillRect(CGRectMake(0, 0, 30, 20), Color{1, 0, 0, 1});
        painter.fillRect(CGRectMake(10, 0, 30, 20), Color{1, 0, 0, 1});  // overlaps the first
        painter.endTransparencyLayer();
    }
    // Half-transparent red over white, the same in the overlap: the layer, not each shape, has the alpha.
    EXPECT_TRUE(near(canvas.pixel(10, 20), 255, 128, 128));
    // Pixel 40 is point 20, inside both rects (x 0 to 30 and 10 to 40). Had each fill been half
    // transparent by itself, green and blue would be about 64 here instead of 128.
    EXPECT_TRUE(near(canvas.pixel(40, 20), 255, 128, 128));
    EXPECT_TRUE(near(canvas.pixel(70, 20), 255, 128, 128));
}

TEST(PainterTest, ImagesScaleIntoTheirRectAndPNGsRoundTrip)
{
    mirelda::test::TemporaryDirectory dir;
    // A 4x4 image: left half green, right half blue.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0, 1, 0);
    cairo_rectangle(cr, 0, 0, 2, 4);
    cairo_fill(cr);
    // cairo_fill clears the path it filled, so the next rectangle starts a new path and the green
    // half is not painted over.
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_rectangle(cr, 2, 0, 2, 4);
    cairo_fill(cr);
    cairo_destroy(cr);
    ASSERT_EQ(cairo_surface_write_to_png(s, dir.file("split.png").c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(s);

    auto bitmap = Bitmap::fromPNG(dir.file("split.png"));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->pixelWidth(), 4);
    // A file that does not exist and one that is not a PNG are both reported through an empty
    // result, which callers have to test before use.
    EXPECT_FALSE(Bitmap::fromPNG(dir.file("missing.png")));
    mirelda::test::writeFile(dir.file("garbage.png"), "not a png at all");
    EXPECT_FALSE(Bitmap::fromPNG(dir.file("garbage.png")));

    Canvas canvas(CGSizeMake(40, 40), 2);
    canvas.clear(Color{1, 1, 1, 1});
    {
        Painter painter(canvas);
        // The 4x4 pixels are stretched unevenly, to 80x40 device pixels. The seam between the
        // colours falls at pixel 40, and the probes at 5 and 75 stay far from it, so smoothing
        // across the seam does not matter.
        painter.drawImage(*bitmap, CGRectMake(0, 0, 40, 20));
    }
    EXPECT_TRUE(near(canvas.pixel(5, 10), 0, 255, 0));
    EXPECT_TRUE(near(canvas.pixel(75, 10), 0, 0, 255));
    EXPECT_TRUE(near(canvas.pixel(40, 60), 255, 255, 255)) << "nothing below the rect";

    // The file holds device pixels, not points: 40 points at scale 2 come back as an 80 pixel
    // bitmap.
    ASSERT_TRUE(canvas.writePNG(dir.file("out.png")));
    auto back = Bitmap::fromPNG(dir.file("out.png"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixelWidth(), 80);
    EXPECT_EQ(back->pixelHeight(), 80);
    // Writing does not create missing folders; the failure comes back as false.
    EXPECT_FALSE(canvas.writePNG(dir.file("no/such/folder/out.png")));
}

TEST(PainterTest, TextAtTwiceTheScaleIsRasterisedAtThePixelSizeNotScaledUp)
{
    const std::string text = "Hamburgefonstiv 0123";
    Canvas one(CGSizeMake(220, 30), 1);
    Canvas two(CGSizeMake(220, 30), 2);
    drawSample(one, text);
    drawSample(two, text);

    PixelBox ink1 = inkBox(one), ink2 = inkBox(two);
    // Stops here if hardly anything was drawn, since the comparisons below would say nothing about
    // nearly blank pictures.
    ASSERT_GT(ink1.width(), 100);
    // The same layout in points: the ink is twice as wide and tall in pixels, give or take the
    // pixel rounding at each edge.
    EXPECT_NEAR(ink2.width(), 2 * ink1.width(), 4);
    EXPECT_NEAR(ink2.height(), 2 * ink1.height(), 4);

    // Upscaling the 1x pixels (nearest, and smoothed) does not give the 2x picture: the glyphs
    // were rasterised again at 34 pixels, with their own edges.
    long nearestDiff = 0, smoothDiff = 0, inkPixels = 0;
    // For each 2x pixel, compares the real 2x picture with two guesses made from the 1x picture:
    // the nearest pixel and a bilinear blend. Red alone serves as the brightness, as the text is
    // dark on white.
    for (int y = 0; y < two.pixelHeight(); ++y)
        for (int x = 0; x < two.pixelWidth(); ++x) {
            int v2 = two.pixel(x, y).r;
            // Integer division maps each 2x2 block of the large picture to one pixel of the small
            // one.
            int vn = one.pixel(x / 2, y / 2).r;
            // Bilinear sample of the 1x picture at this 2x pixel's centre.
            double fx = (x + 0.5) / 2 - 0.5, fy = (y + 0.5) / 2 - 0.5;
            // Has to be floor, not a plain cast: at x = 0, fx is -0.25, which must give x0 = -1
            // and ax = 0.75. A cast would give 0 and a negative weight.
            int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
            double ax = fx - x0, ay = fy - y0;
            auto v = [&](int px, int py) {
                // The blend reaches one pixel outside the picture at its borders: x0 is -1 at the
                // left, and x0 + 1 is 220 at the right of a 220 pixel row. Clamping repeats the
                // border pixel.
                px = std::clamp(px, 0, one.pixelWidth() - 1);
                py = std::clamp(py, 0, one.pixelHeight() - 1);
                return double(one.pixel(px, py).r);
            };
            double vs = (1 - ay) * ((1 - ax) * v(x0, y0) + ax * v(x0 + 1, y0)) +
                        ay * ((1 - ax) * v(x0, y0 + 1) + ax * v(x0 + 1, y0 + 1));
            // Pixels that are almost white in both pictures are left out, or the large empty
            // background would dilute the shares checked below.
            if (v2 < 250 || vn < 250) ++inkPixels;
            if (std::abs(v2 - vn) > 48) ++nearestDiff;
            if (std::abs(v2 - vs) > 48) ++smoothDiff;
        }
    // Guards the divisions that follow.
    ASSERT_GT(inkPixels, 0);
    EXPECT_GT(double(nearestDiff) / inkPixels, 0.05);
    EXPECT_GT(double(smoothDiff) / inkPixels, 0.05);

    // Sharp edges: at 2x a larger share of the ink is solid (fully dark) than in the
    // smoothed 1x picture, whose edges blur over two pixels.
    long solid2 = 0, ink2count = 0;
    for (int y = 0; y < two.pixelHeight(); ++y)
        for (int x = 0; x < two.pixelWidth(); ++x) {
            int v2 = two.pixel(x, y).r;
            if (v2 < 250) {
                ++ink2count;
                // Below 250 counts as ink of some kind, below 40 as solid. Edge pixels fall in
                // between.
                if (v2 < 40) ++solid2;
            }
        }
    long solid1 = 0, ink1count = 0;
    for (int y = 0; y < one.pixelHeight(); ++y)
        for (int x = 0; x < one.pixelWidth(); ++x) {
            int v1 = one.pixel(x, y).r;
            if (v1 < 250) {
                ++ink1count;
                if (v1 < 40) ++solid1;
            }
        }
    // Strokes are twice as many pixels wide at 2x while their soft edges stay about as thin, so
    // the solid share grows.
    EXPECT_GT(double(solid2) / ink2count, double(solid1) / ink1count);
}

TEST(PainterTest, TextIsMeasuredInPointsAndTruncatedAtTheTail)
{
    Font font = Font::system(17);
    CGSize shortSize = font.sizeOfText("Buy milk");
    CGSize longSize = font.sizeOfText("Buy milk and bread and eggs and cheese");
    EXPECT_GT(shortSize.width, 40);
    EXPECT_GT(longSize.width, shortSize.width);
    EXPECT_EQ(shortSize.height, longSize.height) << "one line either way";
    // A line's height is rounded up to a whole point, so labels sized from it do not cut off the
    // last fraction.
    EXPECT_EQ(shortSize.height, std::ceil(font.metrics().lineHeight));
    EXPECT_GT(Font::boldSystem(17).sizeOfText("Buy milk").width, shortSize.width);
    EXPECT_NEAR(Font::system(34).sizeOfText("Buy milk").width, 2 * shortSize.width, 3);

    // Wrapped to a width: several lines, never wider than allowed.
    CGSize wrapped = font.sizeOfText("Buy milk and bread and eggs and cheese", 100, 0);
    EXPECT_LE(wrapped.width, 100);
    // A line limit of 0 means no limit. The one point of slack is there because the single line's
    // height was rounded up before being multiplied by three.
    EXPECT_GE(wrapped.height, 3 * shortSize.height - 1);
    CGSize twoLines = font.sizeOfText("Buy milk and bread and eggs and cheese", 100, 2);
    EXPECT_NEAR(twoLines.height, 2 * shortSize.height, 2);

    // Drawn into a rect narrower than the text: the ink stops inside it, with an ellipsis.
    Canvas canvas(CGSizeMake(200, 30), 2);
    canvas.clear(Color{1, 1, 1, 1});
    {
        Painter painter(canvas);
        TextStyle style;
        style.font = font;
        painter.drawText("Buy milk and bread and eggs and cheese", CGRectMake(10, 0, 120, 30), style);
    }
    PixelBox ink = inkBox(canvas);
    // Ink is in pixels and the rect in points: x 10 to 130 at scale 2 is pixel 20 to 260.
    EXPECT_GE(ink.minX, 20);
    EXPECT_LE(ink.maxX, 2 * 130);
    EXPECT_GT(ink.maxX, 2 * 100) << "the rect is used up to its end";
}

TEST(PainterTest, AlignmentPlacesTheTextInTheRect)
{
    struct Case {
        TextAlignment alignment;
        const char* name;
    } cases[] = {{TextAlignment::Left, "left"}, {TextAlignment::Center, "center"}, {TextAlignment::Right, "right"}};
    // Set by the first case and reused by the others, so the ink has to be equally wide under each
    // alignment. Zero means not measured yet.
    int width = 0;
    for (const Case& c : cases) {
        Canvas canvas(CGSizeMake(200, 30), 1);
        drawSample(canvas, "Milk", c.alignment);
        PixelBox ink = inkBox(canvas);
        if (!width) width = ink.width();
        EXPECT_NEAR(ink.width(), width, 1) << c.name;
        // The scale is 1, so points and pixels agree. Ink 32 wide, for example, would start at 0,
        // 84 or 168. The tolerance below leaves room for the blank space beside the glyphs.
        int expectedLeft = c.alignment == TextAlignment::Left     ? 0
                           : c.alignment == TextAlignment::Center ? (200 - width) / 2
                                                                  : 200 - width;
        EXPECT_NEAR(ink.minX, expectedLeft, 3) << c.name;
        // Centred vertically in the rect, as labels draw.
        EXPECT_NEAR((ink.minY + ink.maxY) / 2.0, 15, 4) << c.name;
    }
}

TEST(PainterTest, CaretPositionsFollowTheCharacters)
{
    Font font = Font::system(17);
    // Indices count bytes: the accented letter takes bytes 3 and 4, so 3 is the boundary before it
    // and 5 the one after. Index 4 is inside the character, and the round trip below leaves it
    // out. The whole text is 10 bytes.
    const std::string text = "Caf\xc3\xa9 list";  // a two-byte character inside
    EXPECT_EQ(font.offsetOfIndex(text, 0), 0);
    EXPECT_NEAR(font.offsetOfIndex(text, text.size()), font.sizeOfText(text).width, 1);
    EXPECT_NEAR(font.offsetOfIndex(text, 1000), font.offsetOfIndex(text, text.size()), 0.01) << "past the end is the end";
    CGFloat afterE = font.offsetOfIndex(text, 5);
    EXPECT_GT(afterE, font.offsetOfIndex(text, 3));
    // A click maps back to the nearest boundary, never into the middle of a character.
    for (std::size_t index : {std::size_t(0), std::size_t(3), std::size_t(5), std::size_t(6), text.size()})
        EXPECT_EQ(font.indexAtOffset(text, font.offsetOfIndex(text, index) + 0.5f), index) << index;
    // Clicks left of the text or far to its right give the first and last boundary rather than an
    // error.
    EXPECT_EQ(font.indexAtOffset(text, -10), 0u);
    EXPECT_EQ(font.indexAtOffset(text, 1e6f), text.size());
}

TEST(PainterTest, BadInputGivesAUsableResult)
{
    // Sizes no surface can have give the smallest canvas, not a canvas without pixels.
    for (CGSize size : {CGSizeMake(-5, 10), CGSizeMake(NAN, NAN), CGSizeMake(INFINITY, 1)}) {
        Canvas canvas(size, 2);
        EXPECT_GE(canvas.pixelWidth(), 1);
        EXPECT_TRUE(canvas.data());
        // A canvas nobody has drawn on is fully transparent.
        EXPECT_EQ(canvas.pixel(0, 0).a, 0);
        // Reading outside the canvas returns an all-zero pixel instead of touching memory beyond
        // the buffer.
        EXPECT_EQ(canvas.pixel(-1, 99999), PixelRGBA{});
    }
    Canvas huge(CGSizeMake(1e9f, 1), 1);
    // An oversized request is cut down to a width that can be allocated, so the canvas still has
    // pixels.
    EXPECT_LE(huge.pixelWidth(), 32767);
    EXPECT_TRUE(huge.data());

    // Text that is not UTF-8 is drawn and measured with replacement characters.
    Font font = Font::system(17);
    // The space after \xfe ends the escape. Written without it, the letters c and d would be read
    // as further hex digits.
    const std::string broken = "ab\xff\xfe cd";
    // The valid characters are the same in both strings, so the extra width can only come from
    // what stands in for the two bad bytes.
    EXPECT_GT(font.sizeOfText(broken).width, font.sizeOfText("ab cd").width);
    Canvas canvas(CGSizeMake(100, 30), 1);
    Painter painter(canvas);
    TextStyle style;
    painter.drawText(broken, CGRectMake(0, 0, 100, 30), style);
    // Nothing is checked about the pixels; what matters is that a rect without a usable width is
    // survived.
    painter.drawText("x", CGRectMake(0, 0, NAN, 30), style);
    EXPECT_GT(Font::system(NAN).sizeOfText("x").width, 0);
}
