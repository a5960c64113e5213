// Draws the completion-state images of the app's resources, at 1x and 2x, with the painter:
// `draw_completion_images DIR` writes CompletionState-Complete.png, CompletionState-Incomplete.png
// and their @2x variants into DIR. The marks are drawn in points on a 24 x 24 box, so both
// scales come from one drawing and the 2x files are as crisp as their pixels allow.
//
// - Complete: a green disc with a darker rim and a white tick.
// - Incomplete: an empty white disc in a grey ring.

#include "Canvas.h"
#include "Painter.h"

#include <cstdio>
#include <functional>
#include <string>

namespace {

constexpr CGFloat kSide = 24;

void drawComplete(Painter& painter)
{
    painter.fillEllipse(CGRectMake(1, 1, 22, 22), Color{0.14, 0.50, 0.20, 1});
    painter.fillEllipseWithVerticalGradient(CGRectMake(2, 2, 20, 20), Color{0.42, 0.82, 0.40, 1}, Color{0.18, 0.62, 0.24, 1});
    painter.strokePath({PathElement::moveTo({7, 12.5f}), PathElement::lineTo({10.5f, 16}), PathElement::lineTo({17, 8.5f})},
                       Color::white(1), 2.6f);
}

void drawIncomplete(Painter& painter)
{
    painter.fillEllipse(CGRectMake(1, 1, 22, 22), Color{0.56, 0.58, 0.62, 1});
    painter.fillEllipseWithVerticalGradient(CGRectMake(2.5f, 2.5f, 19, 19), Color::white(1), Color{0.91, 0.92, 0.94, 1});
}

bool write(const std::string& dir, const std::string& name, const std::function<void(Painter&)>& draw)
{
    for (double scale : {1.0, 2.0}) {
        Canvas canvas(CGSizeMake(kSide, kSide), scale);
        canvas.clear();
        {
            Painter painter(canvas);
            draw(painter);
        }
        std::string path = dir + "/" + name + (scale == 2 ? "@2x.png" : ".png");
        if (!canvas.writePNG(path)) {
            std::fprintf(stderr, "draw_completion_images: could not write %s\n", path.c_str());
            return false;
        }
        std::printf("%s\n", path.c_str());
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: draw_completion_images DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    bool ok = write(dir, "CompletionState-Complete", drawComplete);
    ok = write(dir, "CompletionState-Incomplete", drawIncomplete) && ok;
    return ok ? 0 : 1;
}
