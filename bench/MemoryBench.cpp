// Memory of a loaded saved-events file of 100,000 events: the resident set after the store has
// been read and the peak while reading, beside Python's plistlib reading the same file, as ratios.
// Each side runs in a fresh process of its own (this program again, with --load), so that
// neither sees the other's memory. The aim: resident below half of plistlib's, peak below it.

#include "BenchEvents.h"
#include "NSPropertyListSerialization.h"
#include "ToDoEventStore.h"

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
    return 0;
}
