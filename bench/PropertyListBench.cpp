// Reading and writing a saved-events file of 100,000 events. Reads are measured in a fair loop
// of their own (below): the store's read beside libplist's parse, libxml2's SAX pass with empty
// handlers and a memchr scan of the same file, each side reading the file itself, interleaved.
// Writes are Google Benchmark runs: the store to a file on disk, values to a file and to memory,
// and libplist's bare write.

#include "BenchReporter.h"
#include "BenchEvents.h"
#include "NSPropertyListSerialization.h"
#include "ToDoEvent.h"
#include "ToDoEventStore.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#ifdef MIRELDA_HAVE_LIBPLIST
#include <plist/plist.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <unistd.h>
#include <vector>
#include <fstream>
#include <malloc.h>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

namespace {

using mirelda::bench::kEventCount;

// One instance serves all the benchmarks. Both files lie in the one folder, so the destructor also
// clears away what the write runs leave there.
struct Fixture {
    std::string folder;
    std::string savedPath;  // read by the read benchmarks
    std::string writePath;  // replaced by the write benchmarks
    // The saved file's whole content, from which ValueSerialise and the libplist runs work without
    // touching the disk while timed.
    std::string bytes;

    Fixture()
    {
        // mkdtemp writes the name it chose over the Xs in this very array, so it has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/mirelda-bench-XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        folder = pattern;
        savedPath = folder + "/SavedEvents.plist";
        writePath = folder + "/Written.plist";
        NSPropertyListArray events = mirelda::bench::benchEvents();
        if (!NSPropertyListSerialization::writeToURL(events, NSURL::fileURLWithPath(savedPath), true)) std::abort();
        // Read back from the file, so that libplist gets exactly the bytes that the store and
        // value reads find on disk.
        std::ifstream in(savedPath, std::ios::binary);
        std::stringstream contents;
        contents << in.rdbuf();
        bytes = contents.str();
    }
    ~Fixture() { std::filesystem::remove_all(folder); }
};

Fixture& fixture()
{
    // Built by the first call and destroyed after main returns, which is when the folder goes.
    // main makes that first call before the runs, so creating the file falls into no timing.
    static Fixture f;
    return f;
}

void StoreWrite(benchmark::State& state)
{
    // Loaded ahead of the loop and so not timed. Google Benchmark may call the function several
    // times while it settles the iteration count, and each call loads the store again.
    auto store = ToDoEventStore::eventStoreFromPlist(NSURL::fileURLWithPath(fixture().savedPath));
    NSURL url = NSURL::fileURLWithPath(fixture().writePath);
    for (auto _ : state)
        if (!store->writeToURL(url)) state.SkipWithError("store did not write");
}

void ValueWrite(benchmark::State& state)
{
    auto array = NSPropertyListSerialization::arrayWithContentsOfURL(NSURL::fileURLWithPath(fixture().savedPath));
    NSURL url = NSURL::fileURLWithPath(fixture().writePath);
    for (auto _ : state)
        if (!NSPropertyListSerialization::writeToURL(*array, url, true)) state.SkipWithError("file did not write");
}

// The in-memory half of the write, without the file and its flushes to disk.
void ValueSerialise(benchmark::State& state)
{
    auto value = NSPropertyListSerialization::propertyListWithData(fixture().bytes);
    for (auto _ : state) benchmark::DoNotOptimize(NSPropertyListSerialization::dataWithPropertyList(*value));
}

#ifdef MIRELDA_HAVE_LIBPLIST
void LibplistWrite(benchmark::State& state)
{
    const std::string& bytes = fixture().bytes;
    plist_t root = nullptr;
    plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    for (auto _ : state) {
        char* xml = nullptr;
        uint32_t length = 0;
        plist_to_xml(root, &xml, &length);
        benchmark::DoNotOptimize(xml);
        state.PauseTiming();
        plist_to_xml_free(xml);
        state.ResumeTiming();
    }
    plist_free(root);
}
#endif

// ---- The fair read loop -------------------------------------------------------------------
//
// Each side reads the file from disk itself (warm in the page cache) and parses it; what it made
// is freed outside the timing, and the heap is then settled, also outside it (malloc_trim: what
// was freed is consolidated and handed back). Otherwise the allocator sorts what a large free left
// in the next side's allocations: libplist's free of its tree cost whichever side came after it
// some 80 ms. Each side so also pays for the memory it takes, as a fresh process would. The sides
// run interleaved, one run each per round in an order rotated every round, so the allocator, the
// caches and the machine's load are the same for all of them; one warm-up round is not counted,
// and each side's figure is its median.

std::string readWholeFile(const std::string& path)
{
    std::string bytes;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) std::abort();
    bytes.resize(static_cast<std::size_t>(std::filesystem::file_size(path)));
    std::size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        if (n <= 0) std::abort();
        got += static_cast<std::size_t>(n);
    }
    close(fd);
    return bytes;
}

struct ReadSide {
    const char* name;
    std::function<void()> timed;    // reads and parses
    std::function<void()> cleanup;  // frees what it made, untimed
    std::vector<double> seconds;
};

// libxml2's push parser fed the file in the pieces Mirelda's reader uses, with handlers that do
// nothing: the floor under any reader built on it.
void saxPassWithEmptyHandlers(const std::string& path)
{
    xmlSAXHandler sax{};
    sax.initialized = 1;
    sax.startElement = [](void*, const xmlChar*, const xmlChar**) {};
    sax.endElement = [](void*, const xmlChar*) {};
    sax.characters = [](void*, const xmlChar*, int) {};
    xmlParserCtxtPtr parser = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr);
    xmlCtxtUseOptions(parser, XML_PARSE_NONET | XML_PARSE_HUGE);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::string piece(std::size_t{256} << 10, '\0');
    for (;;) {
        ssize_t n = read(fd, piece.data(), piece.size());
        if (n < 0) std::abort();
        xmlParseChunk(parser, piece.data(), static_cast<int>(n), n == 0);
        if (n == 0) break;
    }
    close(fd);
    if (!parser->wellFormed) std::abort();
    xmlFreeParserCtxt(parser);
}

void runFairReadLoop(int rounds)
{
    const std::string path = fixture().savedPath;
    const NSURL url = NSURL::fileURLWithPath(path);
    std::shared_ptr<ToDoEventStore> store;
    std::optional<NSPropertyListArray> array;
    std::size_t marks = 0;
    std::vector<ReadSide> sides;
    sides.push_back({"store-read",
                     [&] {
                         store = ToDoEventStore::eventStoreFromPlist(url);
                         if (!store || store->events().size() != kEventCount) std::abort();
                     },
                     [&] { store.reset(); }, {}});
    sides.push_back({"value-read",
                     [&] {
                         array = NSPropertyListSerialization::arrayWithContentsOfURL(url);
                         if (!array || array->size() != kEventCount) std::abort();
                     },
                     [&] { array.reset(); }, {}});
#ifdef MIRELDA_HAVE_LIBPLIST
    plist_t root = nullptr;
    sides.push_back({"libplist-parse",
                     [&] {
                         std::string bytes = readWholeFile(path);
                         plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
                         if (!root || plist_array_get_size(root) != kEventCount) std::abort();
                     },
                     [&] { plist_free(std::exchange(root, nullptr)); }, {}});
#endif
    sides.push_back({"libxml2-sax-empty", [&] { saxPassWithEmptyHandlers(path); }, [] {}, {}});
    sides.push_back({"memchr-scan",
                     [&] {
                         std::string bytes = readWholeFile(path);
                         marks = 0;
                         for (const char* p = bytes.data(); (p = static_cast<const char*>(
                                                                 std::memchr(p, '<', bytes.data() + bytes.size() - p)));
                              ++p)
                             ++marks;
                         benchmark::DoNotOptimize(marks);
                     },
                     [] {}, {}});

    for (int round = 0; round <= rounds; ++round) {
        for (std::size_t k = 0; k < sides.size(); ++k) {
            ReadSide& side = sides[(k + static_cast<std::size_t>(round)) % sides.size()];
            auto start = std::chrono::steady_clock::now();
            side.timed();
            auto end = std::chrono::steady_clock::now();
            side.cleanup();
            malloc_trim(0);
            if (round > 0) side.seconds.push_back(std::chrono::duration<double>(end - start).count());
        }
    }
    std::map<std::string, double> median;
    std::printf("\nreads in a fair loop: each side reads the file from disk (warm in the page cache) and parses\n"
                "it, frees what it made and settles the heap (malloc_trim) outside the timing; sides interleaved\n"
                "in an order rotated every round, %d rounds after one warm-up round; medians\n",
                rounds);
    for (auto& side : sides) {
        std::sort(side.seconds.begin(), side.seconds.end());
        median[side.name] = side.seconds[side.seconds.size() / 2];
        std::printf("  %-20s %8.1f ms  (fastest %.1f ms)\n", side.name, median[side.name] * 1e3, side.seconds.front() * 1e3);
    }
    auto ratio = [&](const char* ours, const char* theirs) {
        if (median.count(ours) && median.count(theirs))
            std::printf("%s-vs-%s: %.2f\n", ours, theirs, median[ours] / median[theirs]);
    };
    ratio("store-read", "libplist-parse");
    ratio("store-read", "libxml2-sax-empty");
    ratio("store-read", "memchr-scan");
    ratio("value-read", "libplist-parse");
    ratio("libxml2-sax-empty", "libplist-parse");
}

// Keeps each benchmark's mean time per iteration for the ratios.
class RatioReporter : public BenchConsoleReporter {
public:
    // Keyed by the bare function name, without suffixes such as the minimum time, so main can look
    // up "StoreRead" as it stands.
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // A later entry replaces an earlier one of the same name. With repetitions the single runs
        // are stored first and the median, reported after them, takes their place.
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                seconds[run.run_name.function_name] = run.GetAdjustedRealTime() / 1e3;  // reported in ms
    }
};

}  // namespace

BENCHMARK(StoreWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(ValueWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(ValueSerialise)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
#ifdef MIRELDA_HAVE_LIBPLIST
BENCHMARK(LibplistWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
#endif

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::printf("saved-events file: %d events, %zu bytes\n", kEventCount, fixture().bytes.size());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* ours, const char* theirs, const char* what) {
        if (!reporter.seconds.count(ours) || !reporter.seconds.count(theirs)) return;
        std::printf("%-52s %6.2f  (%s %.1f ms / %s %.1f ms)\n", what, reporter.seconds[ours] / reporter.seconds[theirs],
                    ours, reporter.seconds[ours] * 1e3, theirs, reporter.seconds[theirs] * 1e3);
    };
    std::printf("\nwrite ratios (below 1.00: faster than libplist)\n");
    ratio("StoreWrite", "LibplistWrite", "write, store to file on disk / libplist bare write");
    ratio("ValueWrite", "LibplistWrite", "write, values to file on disk / libplist bare write");
    ratio("ValueSerialise", "LibplistWrite", "write, values to memory / libplist bare write");
    runFairReadLoop(15);
    benchmark::Shutdown();
    return 0;
}
