// Memory of a loaded saved-events file of 100,000 events: the resident set after the store has
// been read and the peak while reading, beside Python's plistlib reading the same file, as ratios.
// Each side runs in a fresh process of its own (this program again, with --load), so that
// neither sees the other's memory. The aim: resident below half of plistlib's, peak below it.
// With the app built, also what each event costs once the app shows "All Events" (the store, the
// root screen's observation of each event, the list's section data): the resident set of the app
// launched headless with the list open, 100,000 events against 1,000, over the 99,000 more
// (resident-list-open-per-event-bytes, under 350).

#include "BenchEvents.h"
#include "NSPropertyListSerialization.h"
#include "ToDoEventStore.h"

#if MIRELDA_BENCH_APP
#include "CategoriesViewController.h"
#include "HeadlessHarness.h"
#include "MireldaAppDelegate.h"
#include "UIApplication.h"
#include "UINavigationController.h"
#include "UIWindow.h"
#endif

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace {

// VmRSS and VmHWM of this process, in kB.
std::pair<long, long> residentAndPeak()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    long rss = 0, hwm = 0;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) rss = std::atol(line.c_str() + 6);
        if (line.rfind("VmHWM:", 0) == 0) hwm = std::atol(line.c_str() + 6);
    }
    return {rss, hwm};
}

int load(const char* path)
{
    auto [baseRss, baseHwm] = residentAndPeak();
    auto store = ToDoEventStore::eventStoreFromPlist(NSURL::fileURLWithPath(path));
    if (!store || store->events().size() != static_cast<std::size_t>(mirelda::bench::kEventCount)) return 1;
    auto [rss, hwm] = residentAndPeak();
    std::printf("%ld %ld %ld\n", rss, hwm, baseRss);
    return 0;
}

#if MIRELDA_BENCH_APP
constexpr int kFewEvents = 1000;

// Launches the app headless on the data folder's saved events, opens "All Events" and draws it,
// as the window would at 2x; prints the resident set.
int openList(const char* dataFolder)
{
    setenv("XDG_DATA_HOME", dataFolder, 1);
    setenv("XDG_CONFIG_HOME", dataFolder, 1);  // no sync account
    HeadlessHarness harness(CGSizeMake(320, 480));
    if (!harness.launchWithMainNib()) return 1;
    auto delegate = std::dynamic_pointer_cast<MireldaAppDelegate>(harness.application()->delegate());
    auto navigation = delegate ? delegate->navigationController() : nullptr;
    auto categories =
        navigation ? std::dynamic_pointer_cast<CategoriesViewController>(navigation->topViewController()) : nullptr;
    if (!categories) return 1;
    categories->didSelectRowAtIndexPath(*categories->tableView(), NSIndexPath(0, 0));
    harness.finishAnimations();
    auto frame = harness.render(2);
    if (!frame) return 1;
    std::printf("%ld 0 0\n", residentAndPeak().first);
    return 0;
}
#endif

struct Figures {
    long rss = 0, hwm = 0, base = 0;
};

std::optional<Figures> run(const std::string& command)
{
    FILE* out = popen(command.c_str(), "r");
    if (!out) return std::nullopt;
    Figures f;
    int got = std::fscanf(out, "%ld %ld %ld", &f.rss, &f.hwm, &f.base);
    if (pclose(out) != 0 || got != 3) return std::nullopt;
    return f;
}

const char* kPlistlib = R"(
import plistlib, sys
def status():
    fields = dict(line.split(':', 1) for line in open('/proc/self/status'))
    return int(fields['VmRSS'].split()[0]), int(fields['VmHWM'].split()[0])
base = status()[0]
with open(sys.argv[1], 'rb') as f:
    events = plistlib.load(f)
assert len(events) == 100000
rss, hwm = status()
print(rss, hwm, base)
)";

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--load") == 0) return load(argv[2]);
#if MIRELDA_BENCH_APP
    if (argc == 3 && std::strcmp(argv[1], "--open-list") == 0) return openList(argv[2]);
#endif

    char pattern[] = "/tmp/mirelda-memory-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    std::string folder = pattern, path = folder + "/SavedEvents.plist";
    if (!NSPropertyListSerialization::writeToURL(mirelda::bench::benchEvents(), NSURL::fileURLWithPath(path), true))
        return 1;
    std::printf("saved-events file: %d events, %ju bytes\n", mirelda::bench::kEventCount,
                static_cast<std::uintmax_t>(std::filesystem::file_size(path)));

    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    auto ours = run("'" + self + "' --load '" + path + "'");
    std::string script = folder + "/plistlib_load.py";
    std::ofstream(script) << kPlistlib;
    auto theirs = run("python3 '" + script + "' '" + path + "'");
#if MIRELDA_BENCH_APP
    // The app's data folders: the file above as it is, and its first kFewEvents events.
    std::string many = folder + "/many", few = folder + "/few";
    std::filesystem::create_directories(many + "/mirelda");
    std::filesystem::create_directories(few + "/mirelda");
    std::filesystem::rename(path, many + "/mirelda/SavedEvents.plist");
    NSPropertyListArray fewEvents = mirelda::bench::benchEvents();
    fewEvents.resize(kFewEvents);
    std::optional<Figures> listMany, listFew;
    if (NSPropertyListSerialization::writeToURL(fewEvents, NSURL::fileURLWithPath(few + "/mirelda/SavedEvents.plist"), true)) {
        listMany = run("'" + self + "' --open-list '" + many + "'");
        listFew = run("'" + self + "' --open-list '" + few + "'");
    }
#endif
    std::filesystem::remove_all(folder);
    if (!ours || !theirs) {
        std::fprintf(stderr, "a loading process failed\n");
        return 1;
    }
    auto mb = [](long kb) { return kb / 1024.0; };
    std::printf("%-30s %10s %10s %18s\n", "", "resident", "peak", "process at start");
    std::printf("%-30s %8.1f MB %8.1f MB %15.1f MB\n", "store read (this program)", mb(ours->rss), mb(ours->hwm), mb(ours->base));
    std::printf("%-30s %8.1f MB %8.1f MB %15.1f MB\n", "plistlib.load (python3)", mb(theirs->rss), mb(theirs->hwm), mb(theirs->base));
    std::printf("\nratios (ours / plistlib's; targets: resident at most 0.50, peak below 1.00)\n");
    std::printf("resident after loading %6.2f\n", static_cast<double>(ours->rss) / theirs->rss);
    std::printf("peak while loading     %6.2f\n", static_cast<double>(ours->hwm) / theirs->hwm);
#if MIRELDA_BENCH_APP
    if (!listMany || !listFew) {
        std::fprintf(stderr, "the app did not open its list\n");
        return 1;
    }
    double perEvent = static_cast<double>(listMany->rss - listFew->rss) * 1024 / (mirelda::bench::kEventCount - kFewEvents);
    std::printf("\n\"All Events\" open in the app (headless): %.1f MB resident with %d events, %.1f MB with %d\n",
                mb(listMany->rss), mirelda::bench::kEventCount, mb(listFew->rss), kFewEvents);
    std::printf("resident-list-open-per-event-bytes: %.0f (under 350: %s)\n", perEvent, perEvent < 350 ? "yes" : "NO");
#endif
    return 0;
}
