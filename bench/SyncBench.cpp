// The CalDAV sync against a local server of the bench's own (in this process, on a loopback
// port, answering as a CalDAV server with sync-collection does): one change synced among 10,000
// events against the same among 100 (the cost should follow the change, not the list), and the
// first sync of 10,000 events, every one sent, against the store's own write of them.
// Each sync is the whole of what the app does: the snapshot of the store, the listing, the
// merge, the writes, the changes applied and the state recorded.

#include "BenchReporter.h"
#include "ToDoCalDAVSync.h"
#include "ToDoEventStore.h"
#include "ToDoSyncChangeTracker.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A task list at /cal/ held in memory: items by path, a log of changes for sync tokens.
class BenchCalDAVServer {
public:
    BenchCalDAVServer()
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 8) != 0)
            std::abort();
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~BenchCalDAVServer()
    {
        stopping_ = true;
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        thread_.join();
    }
    std::string calendarURL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/cal/"; }

private:
    struct Item {
        long etag = 0;
        std::string data;
    };

    static std::string between(const std::string& text, const std::string& open, const std::string& end,
                               std::size_t from = 0, std::size_t* next = nullptr)
    {
        auto start = text.find(open, from);
        if (start == std::string::npos) return {};
        start += open.size();
        auto stop = text.find(end, start);
        if (next) *next = stop;
        return text.substr(start, stop - start);
    }
    static std::string escaped(const std::string& text)
    {
        std::string out;
        for (char c : text) {
            if (c == '<') out += "&lt;";
            else if (c == '&') out += "&amp;";
            else if (c == '>') out += "&gt;";
            else out += c;
        }
        return out;
    }
    static std::string answer(int status, const std::string& body, const std::string& extra = {})
    {
        return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: application/xml\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body;
    }
    std::string etagOf(const Item& item) const { return "\"" + std::to_string(item.etag) + "\""; }
    std::string itemResponse(const std::string& path, const Item& item, bool withData) const
    {
        return "<d:response><d:href>" + path + "</d:href><d:propstat><d:prop><d:getetag>" + etagOf(item) +
               "</d:getetag>" + (withData ? "<c:calendar-data>" + escaped(item.data) + "</c:calendar-data>" : "") +
               "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
    }
    static std::string multistatus(const std::string& inside)
    {
        return "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\" "
               "xmlns:cs=\"http://calendarserver.org/ns/\">" +
               inside + "</d:multistatus>";
    }

    std::string handle(const std::string& method, const std::string& path, const std::map<std::string, std::string>& headers,
                       const std::string& body)
    {
        auto header = [&](const char* name) {
            auto found = headers.find(name);
            return found == headers.end() ? std::string() : found->second;
        };
        if (method == "PROPFIND" && header("depth") == "0") {
            return answer(207, multistatus("<d:response><d:href>/cal/</d:href><d:propstat><d:prop><d:resourcetype>"
                                           "<d:collection/><c:calendar/></d:resourcetype><cs:getctag>" +
                                           std::to_string(log_.size()) +
                                           "</cs:getctag><d:supported-report-set><d:supported-report><d:report>"
                                           "<d:sync-collection/></d:report></d:supported-report></d:supported-report-set>"
                                           "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>"));
        }
        if (method == "PROPFIND") {
            std::string inside;
            for (const auto& [itemPath, item] : items_) inside += itemResponse(itemPath, item, false);
            return answer(207, multistatus(inside));
        }
        if (method == "REPORT" && body.find("sync-collection") != std::string::npos) {
            std::string token = between(body, "<d:sync-token>", "</d:sync-token>");
            std::size_t since = token.empty() ? 0 : std::strtoul(token.c_str() + 1, nullptr, 10);
            std::map<std::string, bool> changed;
            if (token.empty()) {
                for (const auto& [itemPath, item] : items_) changed[itemPath] = true;
            } else {
                for (std::size_t i = since; i < log_.size(); ++i) changed[log_[i]] = items_.count(log_[i]) > 0;
            }
            std::string inside;
            for (const auto& [itemPath, present] : changed) {
                if (present) inside += itemResponse(itemPath, items_.at(itemPath), false);
                else inside += "<d:response><d:href>" + itemPath + "</d:href><d:status>HTTP/1.1 404 Not Found</d:status></d:response>";
            }
            return answer(207, multistatus(inside + "<d:sync-token>r" + std::to_string(log_.size()) + "</d:sync-token>"));
        }
        if (method == "REPORT") {
            std::string inside;
            std::size_t at = 0;
            while (true) {
                std::size_t next = 0;
                std::string href = between(body, "<d:href>", "</d:href>", at, &next);
                if (href.empty()) break;
                at = next;
                if (auto found = items_.find(href); found != items_.end()) inside += itemResponse(href, found->second, true);
            }
            return answer(207, multistatus(inside));
        }
        auto found = items_.find(path);
        std::string ifMatch = header("if-match");
        std::string ifNoneMatch = header("if-none-match");
        if (method == "GET") {
            if (found == items_.end()) return answer(404, "");
            return answer(200, found->second.data, "ETag: " + etagOf(found->second) + "\r\n");
        }
        if (method == "PUT") {
            if (!ifNoneMatch.empty() && found != items_.end()) return answer(412, "");
            if (!ifMatch.empty() && (found == items_.end() || etagOf(found->second) != ifMatch)) return answer(412, "");
            Item& item = items_[path];
            item.data = body;
            item.etag = ++etags_;
            log_.push_back(path);
            return answer(found == items_.end() ? 201 : 204, "", "ETag: " + etagOf(item) + "\r\n");
        }
        if (method == "DELETE") {
            if (found == items_.end()) return answer(404, "");
            items_.erase(found);
            log_.push_back(path);
            return answer(204, "");
        }
        return answer(405, "");
    }

    void serve()
    {
        while (!stopping_) {
            int connection = accept(listener_, nullptr, nullptr);
            if (connection < 0) return;
            int yes = 1;
            setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            std::string data;
            while (true) {
                auto end = data.find("\r\n\r\n");
                if (end == std::string::npos) {
                    char chunk[65536];
                    ssize_t got = read(connection, chunk, sizeof chunk);
                    if (got <= 0) break;
                    data.append(chunk, static_cast<std::size_t>(got));
                    continue;
                }
                std::string head = data.substr(0, end);
                std::string method = head.substr(0, head.find(' '));
                std::string path = head.substr(head.find(' ') + 1, head.find(' ', head.find(' ') + 1) - head.find(' ') - 1);
                std::map<std::string, std::string> headers;
                std::size_t length = 0;
                for (std::size_t at = head.find("\r\n"); at != std::string::npos && at < end;) {
                    std::size_t next = head.find("\r\n", at + 2);
                    std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
                    auto colon = line.find(':');
                    if (colon != std::string::npos) {
                        std::string name = line.substr(0, colon);
                        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                        std::string value = line.substr(colon + 1);
                        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
                        headers[name] = value;
                        if (name == "content-length") length = std::stoul(value);
                    }
                    at = next;
                }
                while (data.size() < end + 4 + length) {
                    char chunk[65536];
                    ssize_t got = read(connection, chunk, sizeof chunk);
                    if (got <= 0) break;
                    data.append(chunk, static_cast<std::size_t>(got));
                }
                std::string body = data.substr(end + 4, length);
                data.erase(0, end + 4 + length);
                std::string reply = handle(method, path, headers, body);
                for (std::size_t sent = 0; sent < reply.size();) {
                    ssize_t wrote = send(connection, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                    if (wrote <= 0) break;
                    sent += static_cast<std::size_t>(wrote);
                }
            }
            close(connection);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    std::map<std::string, Item> items_;
    std::vector<std::string> log_;
    long etags_ = 0;
};

// One device: a store of count events and its sync state, synced once at the start.
struct SyncedDevice {
    std::string folder;
    BenchCalDAVServer server;
    std::shared_ptr<ToDoEventStore> store = std::make_shared<ToDoEventStore>();
    std::unique_ptr<ToDoCalDAVSync> engine;
    std::shared_ptr<ToDoSyncChangeTracker> tracker = ToDoSyncChangeTracker::trackerForStore(store);

    explicit SyncedDevice(int count)
    {
        folder = (std::filesystem::temp_directory_path() / "mirelda-syncbench-XXXXXX").string();
        if (!mkdtemp(folder.data())) std::abort();
        for (int i = 0; i < count; ++i) {
            auto event = ToDoEvent::initWithTitle("Event number " + std::to_string(i),
                                                  NSDate::dateWithTimeIntervalSince1970(1798362000 + 60.0 * i));
            event->setCategory(i % 3 ? std::optional<std::string>("Work") : std::nullopt);
            store->addEvent(event);
        }
        ToDoSyncAccount account{server.calendarURL(), std::nullopt, server.calendarURL()};
        engine = std::make_unique<ToDoCalDAVSync>(account, std::nullopt, folder + "/sync");
    }
    ~SyncedDevice() { std::filesystem::remove_all(folder); }

    bool sync()
    {
        // As the window's runner does: every event the first time, what changed since afterwards.
        auto round = engine->sync(tracker->snapshot(!engine->hasLocalEvents(), NSDate::date()));
        tracker->setApplyingSync(true);
        ToDoCalDAVSync::applyLocalChanges(round, *store);
        tracker->setApplyingSync(false);
        return engine->commit(round) && round.succeeded;
    }
};

void syncOneChange(benchmark::State& state, int count)
{
    SyncedDevice device(count);
    if (!device.sync()) state.SkipWithError("the first sync failed");
    auto event = device.store->dateOrderedEvents()[static_cast<std::size_t>(count / 2)];
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ToDoEventValues values = event->values();
        values.title = "Changed " + std::to_string(++round);
        device.store->updateEvent(event, values, "Edit");
        state.ResumeTiming();
        if (!device.sync()) state.SkipWithError("a sync failed");
    }
}

void BM_SyncOneChange10000(benchmark::State& state) { syncOneChange(state, 10000); }
BENCHMARK(BM_SyncOneChange10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
void BM_SyncOneChange100(benchmark::State& state) { syncOneChange(state, 100); }
BENCHMARK(BM_SyncOneChange100)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

void BM_FirstSync10000(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto device = std::make_unique<SyncedDevice>(10000);
        state.ResumeTiming();
        if (!device->sync()) state.SkipWithError("the sync failed");
        state.PauseTiming();
        device.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstSync10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_StoreWrite10000(benchmark::State& state)
{
    SyncedDevice device(10000);
    NSURL out = NSURL::fileURLWithPath(device.folder + "/SavedEvents.plist");
    for (auto _ : state)
        if (!device.store->writeToURL(out)) state.SkipWithError("write failed");
}
BENCHMARK(BM_StoreWrite10000)->Unit(benchmark::kMillisecond)->UseRealTime();

class RatioReporter : public BenchTimesReporter {
public:
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        auto print = [&](const char* label, const char* numerator, const char* denominator, double limit) {
            auto n = realTime(numerator), d = realTime(denominator);
            if (!n || !d || *d <= 0) return;
            if (limit > 0)
                std::printf("%s: %.3f (under %.1f: %s)\n", label, *n / *d, limit, *n / *d < limit ? "yes" : "NO");
            else
                std::printf("%s: %.3f\n", label, *n / *d);
        };
        print("sync-one-change-10000-vs-100", "BM_SyncOneChange10000", "BM_SyncOneChange100", 2.0);
        print("first-sync-10000-vs-store-write", "BM_FirstSync10000", "BM_StoreWrite10000", 0);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
