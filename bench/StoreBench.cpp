// What launch and termination cost as the list grows: reading the saved events into a store,
// writing the store back (atomically, with fsync), and one add/remove pair with its notifications.

#include "BenchBuild.h"
#include "NSNotificationCenter.h"
#include "ToDoEventStore.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// mkdtemp replaces the X's in place, so it gets the string's own buffer. The folder is new for
// each call, and the returned path names a file in it that does not exist yet; callers delete the
// whole folder when done.
std::string scratchFile()
{
    std::string folder = (std::filesystem::temp_directory_path() / "mirelda-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) std::abort();
    return folder + "/SavedEvents.plist";
}

std::shared_ptr<ToDoEventStore> storeOf(std::int64_t count)
{
    ToDoEventSet events;
    const char* categories[] = {"Home", "Work", "Errands", "Health", ""};
    // The index drives title, date and the other fields, so each run builds the same list. For i =
    // 7 the event is dated seven hours after the base time, with category "Errands" (7 % 5 = 2),
    // priority 3.5 (7 % 4 = 3, plus 0.5) and not completed (7 % 3 = 1).
    for (std::int64_t i = 0; i < count; ++i) {
        auto event = ToDoEvent::initWithTitle("Event number " + std::to_string(i),
                                              NSDate::dateWithTimeIntervalSince1970(1798000000.0 + 3600.0 * double(i)));
        event->setCategory(categories[i % 5]);
        event->setPriority(float(i % 4) + 0.5f);
        event->setCompleted(i % 3 == 0);
        events.insert(event);
    }
    auto store = std::make_shared<ToDoEventStore>();
    store->setEvents(events);
    return store;
}

void BM_ReadSavedEvents(benchmark::State& state)
{
    std::string path = scratchFile();
    NSURL url = NSURL::fileURLWithPath(path);
    // Written outside the timed loop, so that only reading is measured; without a file the numbers
    // would mean nothing, hence the abort.
    if (!storeOf(state.range(0))->writeToURL(url)) std::abort();
    for (auto _ : state) {
        auto store = ToDoEventStore::eventStoreFromPlist(url);
        benchmark::DoNotOptimize(store);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["file_bytes"] = double(std::filesystem::file_size(path));
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK(BM_ReadSavedEvents)->Arg(13)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_WriteSavedEvents(benchmark::State& state)
{
    std::string path = scratchFile();
    NSURL url = NSURL::fileURLWithPath(path);
    auto store = storeOf(state.range(0));
    for (auto _ : state)
        if (!store->writeToURL(url)) state.SkipWithError("write failed");
    state.SetItemsProcessed(state.iterations() * state.range(0));
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK(BM_WriteSavedEvents)->Arg(13)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_RemoveAndAddWithObservers(benchmark::State& state)
{
    auto store = storeOf(state.range(0));
    auto listener = std::make_shared<NSObject>();
    // The callbacks hold a reference to this local, so they must be unregistered before the
    // function returns.
    int calls = 0;
    for (int i = 0; i < 3; ++i)
        NSNotificationCenter::defaultCenter().addObserver(listener, [&](const NSNotification&) { ++calls; },
                                                          std::string(ToDoEventStoreDidChangeNotification), store);
    // A copy of the set's element, which stays usable while the event is out of the store. Adding
    // it back gives each iteration the same list size.
    auto event = *store->events().begin();
    for (auto _ : state) {
        store->removeEvent(event);
        store->addEvent(event);
    }
    benchmark::DoNotOptimize(calls);
    NSNotificationCenter::defaultCenter().removeObserver(listener.get());
}
BENCHMARK(BM_RemoveAndAddWithObservers)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
