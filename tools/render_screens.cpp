// Renders named screens of the app to PNG files, headless, for the README and for looking at
// what the toolkit draws: `render_screens --out docs/screenshots [--scale 2] [name...]`.
// The app runs on its sample events: its documents folder is a scratch folder for the run, so
// the user's own saved events are neither shown nor touched.

#include "HeadlessHarness.h"
#include "NSLog.h"
#include "UIApplication.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

struct Screen {
    std::string name;
    std::string description;
    // Brings the launched app to the screen; false when it cannot.
    std::function<bool(HeadlessHarness&)> show;
};

const std::vector<Screen>& screens()
{
    static const std::vector<Screen> all{
        {"categories", "the root screen in its navigation bar", [](HeadlessHarness&) { return true; }},
    };
    return all;
}

int usage()
{
    std::fprintf(stderr, "usage: render_screens --out DIR [--scale N] [screen...]\nscreens:\n");
    for (auto& screen : screens()) std::fprintf(stderr, "  %-12s %s\n", screen.name.c_str(), screen.description.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string out;
    double scale = 2;
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else if (arg == "--scale" && i + 1 < argc) {
            scale = std::atof(argv[++i]);
        } else if (arg.rfind("--", 0) == 0) {
            return usage();
        } else {
            names.push_back(arg);
        }
    }
    if (out.empty() || scale <= 0) return usage();
    if (names.empty())
        for (auto& screen : screens()) names.push_back(screen.name);

    std::error_code error;
    std::filesystem::create_directories(out, error);
    auto scratch = std::filesystem::temp_directory_path() / ("mirelda-render-" + std::to_string(getpid()));
    std::filesystem::create_directories(scratch, error);
    setenv("XDG_DATA_HOME", scratch.c_str(), 1);

    int failures = 0;
    for (auto& name : names) {
        auto it = std::find_if(screens().begin(), screens().end(), [&](const Screen& s) { return s.name == name; });
        if (it == screens().end()) {
            std::fprintf(stderr, "render_screens: unknown screen \"%s\"\n", name.c_str());
            ++failures;
            continue;
        }
        // Each screen from a fresh launch, so that one's state cannot leak into the next.
        HeadlessHarness harness;
        if (!harness.launchWithMainNib() || !it->show(harness)) {
            std::fprintf(stderr, "render_screens: could not show \"%s\"\n", name.c_str());
            ++failures;
            continue;
        }
        harness.finishAnimations();
        std::string path = out + "/" + name + ".png";
        if (!harness.renderPNG(path, scale)) {
            std::fprintf(stderr, "render_screens: could not write %s\n", path.c_str());
            ++failures;
            continue;
        }
        std::printf("%s\n", path.c_str());
        // Dropped without terminating: nothing of this run is saved anywhere.
    }
    std::filesystem::remove_all(scratch, error);
    return failures ? 1 : 0;
}
