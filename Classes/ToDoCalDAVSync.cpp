#include "ToDoCalDAVSync.h"

#include "NSLocalizedString.h"
#include "NSLog.h"
#include "NSPathUtilities.h"
#include "ToDoEventICalendar.h"
#include "ToDoEventStore.h"
#include "ToDoHTTPClient.h"
#include "ToDoSyncState.h"
#include "ToDoWebDAV.h"

#include <libical/ical.h>
#include <uuid/uuid.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <unordered_set>

namespace {

constexpr const char* kCalendarName = "Mirelda";
constexpr const char* kXMLType = "Content-Type: application/xml; charset=utf-8";
constexpr const char* kCalendarType = "Content-Type: text/calendar; charset=utf-8";
// How many items one calendar-multiget asks for.
constexpr std::size_t kMultigetBatch = 250;
// How often one item is merged again after a 412 before the round gives up on it.
constexpr int kMergeAttempts = 4;

ToDoHTTPClient::Limits limitsOf(const ToDoCalDAVSync::Options& options)
{
    ToDoHTTPClient::Limits limits;
    limits.connectTimeout = options.connectTimeout;
    limits.stallTimeout = options.stallTimeout;
    limits.maximumResponseBytes = options.maximumResponseBytes;
    return limits;
}

std::string statusWords(const ToDoHTTPResponse& response, const std::string& what)
{
    if (response.error) return *response.error;
    if (response.status == 401) {
        if (response.credentialsWithheld)
            return "the server sent Mirelda to another host (" + response.url + "), which is not given the password";
        return "the server refused the user name or password";
    }
    if (response.status == 403) return "the server does not allow " + what;
    if (response.status == 404) return "the server has nothing at " + response.url;
    return "the server answered " + std::to_string(response.status) + " to " + what;
}

bool isMultistatus(const ToDoHTTPResponse& response)
{
    return response.status == 207 &&
           (response.contentType == "application/xml" || response.contentType == "text/xml" ||
            response.contentType.empty());
}

std::string wrongAnswer(const ToDoHTTPResponse& response, const std::string& what)
{
    if (response.status == 207)
        return "the server answered " + what + " with " +
               (response.contentType.empty() ? std::string("no content type") : response.contentType) +
               " instead of XML";
    return statusWords(response, what);
}

// A multistatus answer read, or none with `error` saying why (its status, its content type or its XML).
std::optional<ToDoWebDAVMultistatus> multistatusOf(const ToDoHTTPResponse& response, const std::string& what,
                                                   std::string& error)
{
    if (!isMultistatus(response)) {
        error = wrongAnswer(response, what);
        return std::nullopt;
    }
    return ToDoWebDAV::parseMultistatus(response.body, &error);
}

std::string pathOfHref(const std::string& base, const std::string& href)
{
    auto absolute = ToDoHTTPClient::resolve(base, href);
    if (!absolute) return href;
    return ToDoHTTPClient::pathOf(*absolute).value_or(href);
}

bool isSafeFileName(const std::string& uid)
{
    if (uid.empty() || uid.size() > 200 || uid[0] == '.') return false;
    return std::all_of(uid.begin(), uid.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '@';
    });
}

std::string nameBasedUUID(const std::string& name)
{
    // A namespace of Mirelda's own for names it derives from UIDs.
    static const uuid_t kNamespace = {0x6d, 0x69, 0x72, 0x65, 0x6c, 0x64, 0x61, 0x2d,
                                      0x73, 0x79, 0x6e, 0x63, 0x2d, 0x75, 0x69, 0x64};
    uuid_t made;
    uuid_generate_sha1(made, kNamespace, name.data(), name.size());
    char text[37];
    uuid_unparse_lower(made, text);
    return text;
}

std::optional<NSDate> timeOfProperty(const std::string& properties, const char* name)
{
    std::string key = std::string("\n") + name + ":";
    auto at = properties.find(key);
    if (at == std::string::npos) return std::nullopt;
    auto start = at + key.size();
    auto end = properties.find('\n', start);
    std::string value = properties.substr(start, end == std::string::npos ? std::string::npos : end - start);
    icaltimetype time = icaltime_from_string(value.c_str());
    if (icaltime_is_null_time(time)) return std::nullopt;
    return NSDate::dateWithTimeIntervalSince1970(static_cast<double>(icaltime_as_timet_with_zone(time, icaltimezone_get_utc_timezone())));
}

std::string utcStamp(NSDate date)
{
    icaltimetype time = icaltime_from_timet_with_zone(static_cast<time_t>(std::floor(date.timeIntervalSince1970())), 0,
                                                      icaltimezone_get_utc_timezone());
    return icaltime_as_ical_string(time);
}

// The properties with LAST-MODIFIED set to when.
std::string withLastModified(const std::string& properties, NSDate when)
{
    std::string text = properties.empty() ? std::string("BEGIN:VTODO\nEND:VTODO\n") : properties;
    std::string kept;
    bool skipping = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        bool continuation = !line.empty() && (line[0] == ' ' || line[0] == '\t');
        if (!continuation) skipping = line.rfind("LAST-MODIFIED", 0) == 0;
        if (!skipping) {
            if (line == "END:VTODO" && !continuation) kept += "LAST-MODIFIED:" + utcStamp(when) + "\n";
            kept.append(line);
            kept.push_back('\n');
        }
        start = end + 1;
    }
    return kept;
}

// A calendar item as the server holds it.
struct RemoteItem {
    std::string path;
    std::optional<std::string> etag;
    ToDoEventValues values;
    NSDate changed;  // its LAST-MODIFIED (else DTSTAMP, else when it was fetched)
    bool hasDue = true;
    bool readOnly = false;  // holds what the app cannot write back (a recurrence's instances)
};

std::optional<RemoteItem> remoteItemOf(const std::string& path, const std::optional<std::string>& etag,
                                       const std::string& calendarData)
{
    auto reading = ToDoEventICalendar::eventsFromICalendarData(calendarData);
    if (reading.refusal || reading.events.empty()) return std::nullopt;
    RemoteItem item;
    item.path = path;
    item.etag = etag;
    item.values = reading.events.front()->values();
    item.values.uid = reading.events.front()->uid();
    item.readOnly = reading.events.size() > 1 || reading.skipped > 0;
    auto changed = timeOfProperty(item.values.iCalendarProperties, "LAST-MODIFIED");
    if (!changed) changed = timeOfProperty(item.values.iCalendarProperties, "DTSTAMP");
    item.changed = changed.value_or(NSDate::date());
    // Unfolded, a property starts a line: a to-do without DUE reads as due now, which is no change.
    item.hasDue = calendarData.find("\nDUE:") != std::string::npos || calendarData.find("\nDUE;") != std::string::npos;
    return item;
}

struct Merge {
    ToDoEventValues merged;
    bool conflict = false;
    bool localContributed = false;
    bool localWon = false;
};

// Field by field: a field changed on one side takes that side's value; changed on both to
// different values, the later side's (without a base every differing field is such a field).
Merge mergeValues(const std::optional<ToDoEventValues>& base, const ToDoEventValues& local, const ToDoEventValues& remote,
                  NSDate localTime, NSDate remoteTime)
{
    Merge result;
    bool localLater = localTime.timeIntervalSince1970() > remoteTime.timeIntervalSince1970();
    result.merged = remote;
    result.merged.uid = local.uid;
    auto field = [&](auto same, auto take) {
        bool localChanged = !base || !same(local, *base);
        bool remoteChanged = !base || !same(remote, *base);
        if (same(local, remote)) return;  // agreed, whoever changed it (remote's value kept)
        if (localChanged && remoteChanged) {
            result.conflict = true;
            if (localLater) {
                take(result.merged, local);
                result.localContributed = true;
                result.localWon = true;
            }
        } else if (localChanged) {
            take(result.merged, local);
            result.localContributed = true;
        }
    };
    field(ToDoSyncState::sameTitle, [](ToDoEventValues& into, const ToDoEventValues& from) { into.title = from.title; });
    field(ToDoSyncState::sameCategory,
          [](ToDoEventValues& into, const ToDoEventValues& from) { into.category = from.category; });
    field(ToDoSyncState::sameDueDate, [](ToDoEventValues& into, const ToDoEventValues& from) { into.dueDate = from.dueDate; });
    field([](const ToDoEventValues& a, const ToDoEventValues& b) { return a.completed == b.completed; },
          [](ToDoEventValues& into, const ToDoEventValues& from) { into.completed = from.completed; });
    field(ToDoSyncState::samePriority,
          [](ToDoEventValues& into, const ToDoEventValues& from) { into.priority = from.priority; });
    field(ToDoSyncState::sameProperties, [](ToDoEventValues& into, const ToDoEventValues& from) {
        into.iCalendarProperties = from.iCalendarProperties;
    });
    return result;
}

std::string calendarTextFor(const ToDoEventValues& values, NSDate lastModified)
{
    auto event = ToDoEvent::initWithTitle(values.title, values.dueDate);
    ToDoEventValues written = values;
    written.iCalendarProperties = withLastModified(values.iCalendarProperties, lastModified);
    event->setValues(written);
    if (!values.dueDate) event->setDueDate(std::nullopt);
    event->setUid(values.uid);
    return ToDoEventICalendar::iCalendarDataForEvents({event});
}

}  // namespace

struct ToDoSyncRound::PendingState {
    std::string calendarURL;
    std::vector<std::pair<std::string, std::optional<ToDoSyncItemState>>> items;
    bool advance = false;
    std::optional<std::string> syncToken;
    std::optional<std::string> ctag;
    std::vector<std::string> settledLocal;
};

struct ToDoCalDAVSync::Engine {
    ToDoSyncAccount account;
    std::optional<std::string> password;
    Options options;
    ToDoSyncState state;
    bool loaded = false;
    std::unique_ptr<ToDoHTTPClient> http;
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
    // The local events as the snapshots so far tell them, by UID.
    std::unordered_map<std::string, ToDoEventValues> localEvents;
    bool hasLocal = false;
    // Changed here and not yet part of a round that completed: looked at again until one does.
    std::unordered_set<std::string> unsettledLocal;

    Engine(ToDoSyncAccount a, std::optional<std::string> p, std::string folder, Options o)
        : account(std::move(a)), password(std::move(p)), options(o), state(std::move(folder))
    {
    }

    ToDoHTTPClient& client()
    {
        if (!http) {
            http = std::make_unique<ToDoHTTPClient>(limitsOf(options), account.userName, password,
                                                    account.calendarURL.value_or(account.serverURL));
            http->setCancelFlag(cancelled);
        }
        return *http;
    }

    const std::string& calendarURL() const { return *account.calendarURL; }

    std::string urlOfPath(const std::string& path) const
    {
        return ToDoHTTPClient::resolve(calendarURL(), path).value_or(path);
    }

    struct Listing {
        std::optional<std::string> error;
        std::vector<std::pair<std::string, std::optional<std::string>>> changed;  // path, etag
        std::vector<std::string> removed;                                          // paths
        std::optional<std::string> syncToken;
        std::optional<std::string> ctag;
        bool unchanged = false;
    };

    // Every item of the collection with its ETag; what the state holds and the listing lacks is removed.
    Listing fullListing()
    {
        Listing listing;
        auto response = client().send("PROPFIND", calendarURL(), ToDoWebDAV::etagsQuery(), {kXMLType, "Depth: 1"});
        std::string why;
        auto multistatus = multistatusOf(response, "the listing of the task list", why);
        if (!multistatus) {
            listing.error = why;
            return listing;
        }
        std::string collectionPath = ToDoHTTPClient::pathOf(calendarURL()).value_or("/");
        std::unordered_set<std::string> present;
        for (const auto& resource : multistatus->resources) {
            std::string path = pathOfHref(response.url, resource.href);
            if (path == collectionPath || resource.isCollection || (resource.status && resource.status != 200)) continue;
            present.insert(path);
            listing.changed.emplace_back(path, resource.etag);
        }
        state.forEachItem([&](const std::string&, const ToDoSyncItemState& item) {
            if (!present.count(item.href)) listing.removed.push_back(item.href);
        });
        return listing;
    }

    Listing listChanges()
    {
        Listing listing;
        // The collection's own properties: what it offers, its ctag.
        auto about = client().send("PROPFIND", calendarURL(), ToDoWebDAV::collectionsQuery(), {kXMLType, "Depth: 0"});
        std::string why;
        auto properties = multistatusOf(about, "a question about the task list", why);
        if (!properties) {
            listing.error = why;
            return listing;
        }
        std::optional<std::string> ctag;
        bool offers = false;
        for (const auto& resource : properties->resources) {
            if (resource.ctag) ctag = resource.ctag;
            offers = offers || resource.offersSyncCollection;
        }
        if (options.useSyncCollection && offers) {
            auto token = state.syncToken();
            for (int attempt = 0; attempt < 2; ++attempt) {
                auto response = client().send("REPORT", calendarURL(), ToDoWebDAV::syncCollectionQuery(token),
                                              {kXMLType, "Depth: 1"});
                if ((response.status == 403 || response.status == 409 || response.status == 400) && token) {
                    token.reset();  // the token is no longer valid: list everything
                    continue;
                }
                auto report = multistatusOf(response, "the task list's changes", why);
                if (!report) {
                    listing.error = why;
                    return listing;
                }
                std::string collectionPath = ToDoHTTPClient::pathOf(calendarURL()).value_or("/");
                std::unordered_set<std::string> present;
                for (const auto& resource : report->resources) {
                    std::string path = pathOfHref(response.url, resource.href);
                    if (path == collectionPath) continue;
                    if (resource.status == 404) {
                        listing.removed.push_back(path);
                    } else if (!resource.isCollection) {
                        present.insert(path);
                        listing.changed.emplace_back(path, resource.etag);
                    }
                }
                if (!token) {  // a first report lists everything there is
                    state.forEachItem([&](const std::string&, const ToDoSyncItemState& item) {
                        if (!present.count(item.href)) listing.removed.push_back(item.href);
                    });
                }
                listing.syncToken = report->syncToken;
                listing.ctag = ctag;
                return listing;
            }
        }
        if (ctag && state.ctag() == ctag && state.itemCount() > 0) {
            listing.unchanged = true;
            listing.ctag = ctag;
            return listing;
        }
        listing = fullListing();
        listing.ctag = ctag;
        return listing;
    }

    // The items at paths, by calendar-multiget; those the server did not give are left out.
    std::optional<std::string> fetch(const std::vector<std::pair<std::string, std::optional<std::string>>>& paths,
                                     std::map<std::string, RemoteItem>& into, std::set<std::string>& nonTasks)
    {
        for (std::size_t start = 0; start < paths.size(); start += kMultigetBatch) {
            std::vector<std::string> batch;
            for (std::size_t i = start; i < std::min(paths.size(), start + kMultigetBatch); ++i)
                batch.push_back(paths[i].first);
            auto response =
                client().send("REPORT", calendarURL(), ToDoWebDAV::multigetQuery(batch), {kXMLType, "Depth: 1"});
            std::string why;
            auto report = multistatusOf(response, "a request for the changed items", why);
            if (!report) return why;
            for (const auto& resource : report->resources) {
                if (!resource.calendarData) continue;
                std::string path = pathOfHref(response.url, resource.href);
                if (auto item = remoteItemOf(path, resource.etag, *resource.calendarData)) {
                    into[path] = std::move(*item);
                } else {
                    nonTasks.insert(path);
                }
            }
        }
        return std::nullopt;
    }

    // One item fetched again (after a 412); none when it is gone, an error when it could not be asked.
    std::optional<std::string> refetch(const std::string& path, std::optional<RemoteItem>& item, bool& gone)
    {
        auto response = client().send("GET", urlOfPath(path));
        gone = false;
        item.reset();
        if (response.status == 404 || response.status == 410) {
            gone = true;
            return std::nullopt;
        }
        if (!response.isSuccess()) return statusWords(response, "a request for an item");
        item = remoteItemOf(path, response.etag, response.body);
        if (!item) return "the server's item " + path + " holds no to-do";
        return std::nullopt;
    }

    std::string pathForNewItem(const std::string& uid) const
    {
        std::string collectionPath = ToDoHTTPClient::pathOf(calendarURL()).value_or("/");
        if (collectionPath.empty() || collectionPath.back() != '/') collectionPath += '/';
        return collectionPath + (isSafeFileName(uid) ? uid : nameBasedUUID(uid)) + ".ics";
    }

    enum class WriteOutcome { written, conflict, gone, failed };
    WriteOutcome put(const std::string& path, const ToDoEventValues& values, NSDate lastModified,
                     const std::optional<std::string>& ifMatch, std::optional<std::string>& etag, std::string& error)
    {
        std::vector<std::string> headers = {kCalendarType};
        headers.push_back(ifMatch ? "If-Match: " + *ifMatch : std::string("If-None-Match: *"));
        auto response = client().send("PUT", urlOfPath(path), calendarTextFor(values, lastModified), headers, false);
        if (response.isSuccess()) {
            etag = response.etag;
            return WriteOutcome::written;
        }
        if (response.status == 412) return WriteOutcome::conflict;
        if (response.status == 404 || response.status == 410) return WriteOutcome::gone;
        error = statusWords(response, "writing an item");
        return WriteOutcome::failed;
    }

    WriteOutcome remove(const std::string& path, const std::optional<std::string>& etag, std::string& error)
    {
        std::vector<std::string> headers;
        if (etag) headers.push_back("If-Match: " + *etag);
        auto response = client().send("DELETE", urlOfPath(path), {}, headers, false);
        if (response.isSuccess()) return WriteOutcome::written;
        if (response.status == 404 || response.status == 410) return WriteOutcome::gone;
        if (response.status == 412) return WriteOutcome::conflict;
        error = statusWords(response, "deleting an item");
        return WriteOutcome::failed;
    }

    ToDoSyncRound sync(const ToDoSyncSnapshot& snapshot);
};

ToDoSyncRound ToDoCalDAVSync::Engine::sync(const ToDoSyncSnapshot& snapshot)
{
    ToDoSyncRound round;
    round.pending = std::make_shared<ToDoSyncRound::PendingState>();
    auto& pending = *round.pending;
    if (!account.calendarURL) {
        round.message = "the account has no task list yet";
        return round;
    }
    if (auto refusal = ToDoHTTPClient::refusalForURL(calendarURL())) {
        round.message = *refusal;
        return round;
    }
    if (!loaded) {
        std::string error;
        if (!state.load(&error)) NSLog("Sync: some of the sync state could not be read (" + error + "); merging those events afresh");
        loaded = true;
    }
    if (state.calendarURL() != calendarURL()) state.resetForCalendar(calendarURL());
    pending.calendarURL = calendarURL();

    // The local side: the snapshot's events over what the earlier ones told.
    std::vector<std::string> changedHere;
    if (snapshot.complete || !hasLocal) {
        localEvents.clear();
        localEvents.reserve(snapshot.events.size());
    }
    for (const auto& values : snapshot.events) {
        if (values.uid.empty()) continue;
        localEvents[values.uid] = values;
        changedHere.push_back(values.uid);
    }
    for (const auto& uid : snapshot.removedUids) {
        localEvents.erase(uid);
        changedHere.push_back(uid);
    }
    bool everything = snapshot.complete || !hasLocal;
    hasLocal = true;
    auto localOf = [&](const std::string& uid) -> const ToDoEventValues* {
        auto found = localEvents.find(uid);
        return found == localEvents.end() ? nullptr : &found->second;
    };

    auto changedSinceBase = [&](const std::string& uid) {
        const ToDoEventValues* values = localOf(uid);
        const ToDoSyncItemState* known = state.item(uid);
        if (!values) return known != nullptr;
        return !known || !ToDoSyncState::sameValues(*values, known->base);
    };
    // What changed here: looked at until a round that completes has settled it.
    if (everything) {
        unsettledLocal.clear();
        for (const auto& [uid, values] : localEvents)
            if (changedSinceBase(uid)) unsettledLocal.insert(uid);
        state.forEachItem([&](const std::string& uid, const ToDoSyncItemState&) {
            if (!localEvents.count(uid)) unsettledLocal.insert(uid);
        });
    } else {
        for (const auto& uid : changedHere)
            if (changedSinceBase(uid)) unsettledLocal.insert(uid);
    }
    pending.settledLocal.assign(unsettledLocal.begin(), unsettledLocal.end());

    Listing listing = listChanges();
    if (listing.error) {
        round.message = *listing.error;
        return round;
    }

    // What changed on the server, fetched; items whose ETag the state already has are ours.
    std::vector<std::pair<std::string, std::optional<std::string>>> wanted;
    for (const auto& [path, etag] : listing.changed) {
        auto uid = state.uidForHref(path);
        const ToDoSyncItemState* known = uid ? state.item(*uid) : nullptr;
        if (known && etag && known->etag == etag) continue;
        wanted.emplace_back(path, etag);
    }
    std::map<std::string, RemoteItem> fetched;
    std::set<std::string> nonTasks;
    if (auto error = fetch(wanted, fetched, nonTasks)) {
        round.message = *error;
        return round;
    }
    std::vector<std::string> problems;
    bool complete = true;
    for (const auto& [path, etag] : wanted) {
        if (fetched.count(path) || nonTasks.count(path)) continue;
        // Listed but not given: asked alone; gone by now is a removal like any other.
        std::optional<RemoteItem> item;
        bool gone = false;
        if (auto error = refetch(path, item, gone)) {
            problems.push_back(*error);
            complete = false;
            continue;
        }
        if (gone) {
            // Listed a moment ago: a server that loses items is not taken at its word.
            problems.push_back("the server listed " + path + " but then had nothing there");
            complete = false;
            continue;
        }
        if (item) {
            fetched[path] = std::move(*item);
        }
    }
    round.downloaded = fetched.size();

    std::unordered_map<std::string, RemoteItem> remoteByUid;
    for (auto& [path, item] : fetched) {
        std::string uid = item.values.uid;
        remoteByUid[uid] = std::move(item);
    }
    std::unordered_set<std::string> removedUids;
    for (const auto& path : listing.removed) {
        if (auto uid = state.uidForHref(path); uid && !remoteByUid.count(*uid)) removedUids.insert(*uid);
    }

    // The events to settle: changed on the server, removed there, or changed or removed here.
    std::vector<std::string> candidates;
    std::unordered_set<std::string> seen;
    auto consider = [&](const std::string& uid) {
        if (seen.insert(uid).second) candidates.push_back(uid);
    };
    for (const auto& [uid, item] : remoteByUid) consider(uid);
    for (const auto& uid : removedUids) consider(uid);
    for (const auto& uid : unsettledLocal)
        if (changedSinceBase(uid)) consider(uid);
    std::sort(candidates.begin(), candidates.end());

    auto localTimeOf = [&](const std::string& uid) {
        auto found = snapshot.changeTimes.find(uid);
        return found == snapshot.changeTimes.end() ? snapshot.defaultChangeTime : found->second;
    };
    auto record = [&](const std::string& uid, const std::string& path, const std::optional<std::string>& etag,
                      const ToDoEventValues& values) {
        ToDoSyncItemState item;
        item.href = path;
        item.etag = etag;
        item.base = ToDoSyncState::syncForm(values);
        item.base.uid = uid;
        pending.items.emplace_back(uid, std::move(item));
    };
    auto forget = [&](const std::string& uid) { pending.items.emplace_back(uid, std::nullopt); };
    auto changeLocally = [&](ToDoSyncLocalChange::Kind kind, const std::string& uid, const ToDoEventValues& values,
                             const ToDoEventValues* snapshotValues) {
        ToDoSyncLocalChange change;
        change.kind = kind;
        change.uid = uid;
        change.values = values;
        change.values.uid = uid;
        if (snapshotValues) change.snapshotValues = *snapshotValues;
        round.localChanges.push_back(std::move(change));
    };
    std::vector<ToDoEventValues> copies;
    std::optional<std::string> failure;

    for (const auto& uid : candidates) {
        if (failure) break;
        const ToDoSyncItemState* known = state.item(uid);
        std::optional<ToDoEventValues> base;
        if (known) base = known->base;
        const ToDoEventValues* local = localOf(uid);
        std::optional<RemoteItem> remote;
        if (auto found = remoteByUid.find(uid); found != remoteByUid.end()) remote = found->second;
        bool remoteGone = removedUids.count(uid) > 0;
        std::string path = remote ? remote->path : known ? known->href : pathForNewItem(uid);
        std::optional<std::string> etag = remote ? remote->etag : known ? known->etag : std::nullopt;
        bool settled = false;
        for (int attempt = 0; attempt < kMergeAttempts && !settled && !failure; ++attempt) {
            std::string error;
            if (remote && !remote->hasDue) remote->values.dueDate = base ? base->dueDate : local ? local->dueDate : remote->values.dueDate;
            if (remote && remote->readOnly) {
                // Written back it would lose what the app cannot hold: the server's version stands.
                if (!local) changeLocally(ToDoSyncLocalChange::Kind::insert, uid, remote->values, nullptr);
                else if (!ToDoSyncState::sameValues(*local, remote->values))
                    changeLocally(ToDoSyncLocalChange::Kind::update, uid, remote->values, local);
                record(uid, path, etag, remote->values);
                settled = true;
                break;
            }
            if (!local && !remote) {
                // Deleted here; on the server gone too, or as the base left it.
                if (remoteGone || !known) {
                    if (known) forget(uid);
                    settled = true;
                    break;
                }
                auto outcome = remove(path, etag, error);
                if (outcome == WriteOutcome::written || outcome == WriteOutcome::gone) {
                    forget(uid);
                    ++round.deletedRemotely;
                    settled = true;
                } else if (outcome == WriteOutcome::conflict) {
                    bool gone = false;
                    if (auto why = refetch(path, remote, gone)) failure = *why;
                    if (gone) remoteGone = true;
                    if (remote) etag = remote->etag;
                } else {
                    failure = error;
                }
                continue;
            }
            if (!local && remote) {
                // Deleted here: an edit on the server outweighs it; otherwise the deletion travels.
                bool editedThere = !base || !ToDoSyncState::sameValues(remote->values, *base);
                if (editedThere) {
                    changeLocally(ToDoSyncLocalChange::Kind::insert, uid, remote->values, nullptr);
                    record(uid, path, etag, remote->values);
                    settled = true;
                    continue;
                }
                remote.reset();
                continue;  // the deletion, against the item as it is
            }
            // Here on this side.
            if (remoteGone && !remote) {
                bool editedHere = !base || !ToDoSyncState::sameValues(*local, *base);
                if (!editedHere) {
                    changeLocally(ToDoSyncLocalChange::Kind::remove, uid, *local, local);
                    forget(uid);
                    settled = true;
                    continue;
                }
                // Edited here, deleted there: the edit outweighs the deletion, written anew.
                std::optional<std::string> newEtag;
                std::string newPath = known ? known->href : path;
                auto outcome = put(newPath, *local, localTimeOf(uid), std::nullopt, newEtag, error);
                if (outcome == WriteOutcome::written) {
                    record(uid, newPath, newEtag, *local);
                    ++round.uploaded;
                    settled = true;
                } else if (outcome == WriteOutcome::conflict) {
                    bool gone = false;
                    if (auto why = refetch(newPath, remote, gone)) failure = *why;
                    if (remote) {
                        etag = remote->etag;
                        path = newPath;
                        remoteGone = false;
                    }
                } else {
                    failure = error;
                }
                continue;
            }
            if (!remote) {
                if (known && ToDoSyncState::sameValues(*local, known->base)) {
                    settled = true;  // nothing to do (a listed deletion already handled above)
                    continue;
                }
                // New here, or changed here with the server's item as the base left it.
                std::optional<std::string> newEtag;
                auto outcome = put(path, *local, localTimeOf(uid), known ? etag : std::nullopt, newEtag, error);
                if (outcome == WriteOutcome::written) {
                    record(uid, path, newEtag, *local);
                    ++round.uploaded;
                    settled = true;
                } else if (outcome == WriteOutcome::conflict) {
                    bool gone = false;
                    if (auto why = refetch(path, remote, gone)) failure = *why;
                    if (gone) remoteGone = true;
                    if (remote) etag = remote->etag;
                } else if (outcome == WriteOutcome::gone) {
                    remoteGone = true;
                } else {
                    failure = error;
                }
                continue;
            }
            // On both sides: merged field by field.
            Merge merge = mergeValues(base, *local, remote->values, localTimeOf(uid), remote->changed);
            if (merge.conflict) {
                // The side that lost is kept whole as a copy of its own.
                ToDoEventValues lost = merge.localWon ? remote->values : *local;
                lost.uid = nameBasedUUID(uid + "\n" + ToDoSyncState::syncForm(lost).title + "\n" +
                                         std::to_string(std::floor(lost.dueDate ? lost.dueDate->timeIntervalSince1970() : 0)) +
                                         (lost.completed ? "1" : "0") + std::to_string(lost.priority) +
                                         lost.category.value_or(""));
                lost.title = titleOfCopy(lost.title);
                copies.push_back(std::move(lost));
            }
            bool serverNeedsIt = !ToDoSyncState::sameValues(merge.merged, remote->values);
            if (serverNeedsIt) {
                NSDate stamp = merge.localContributed ? localTimeOf(uid) : remote->changed;
                if (remote->changed.timeIntervalSince1970() > stamp.timeIntervalSince1970()) stamp = remote->changed;
                std::optional<std::string> newEtag;
                auto outcome = put(path, merge.merged, stamp, etag, newEtag, error);
                if (outcome == WriteOutcome::conflict) {
                    if (merge.conflict) copies.pop_back();
                    bool gone = false;
                    if (auto why = refetch(path, remote, gone)) failure = *why;
                    if (gone) remoteGone = true;
                    if (remote) etag = remote->etag;
                    continue;
                }
                if (outcome == WriteOutcome::gone) {
                    if (merge.conflict) copies.pop_back();
                    remote.reset();
                    remoteGone = true;
                    continue;
                }
                if (outcome == WriteOutcome::failed) {
                    if (merge.conflict) copies.pop_back();
                    failure = error;
                    continue;
                }
                etag = newEtag;
                ++round.uploaded;
            }
            if (!ToDoSyncState::sameValues(merge.merged, *local))
                changeLocally(ToDoSyncLocalChange::Kind::update, uid, merge.merged, local);
            record(uid, path, etag, merge.merged);
            settled = true;
        }
        if (!settled && !failure) {
            problems.push_back("an item kept changing on the server while Mirelda merged it");
            complete = false;
        }
    }

    // The copies of what lost a conflict: made here and sent, once (their UIDs follow from what they hold).
    for (auto& copy : copies) {
        if (failure) break;
        if (localEvents.count(copy.uid) || remoteByUid.count(copy.uid) || state.item(copy.uid)) continue;
        std::optional<std::string> newEtag;
        std::string error;
        std::string path = pathForNewItem(copy.uid);
        auto outcome = put(path, copy, NSDate::date(), std::nullopt, newEtag, error);
        if (outcome == WriteOutcome::failed) {
            failure = error;
            break;
        }
        changeLocally(ToDoSyncLocalChange::Kind::insert, copy.uid, copy, nullptr);
        if (outcome == WriteOutcome::written) {
            record(copy.uid, path, newEtag, copy);
            ++round.uploaded;
        }
        ++round.copies;
    }

    if (failure) {
        round.message = *failure;
        return round;
    }
    if (!complete) {
        round.message = problems.front();
        return round;
    }
    pending.advance = true;
    pending.syncToken = listing.syncToken;
    pending.ctag = listing.ctag;
    round.succeeded = true;
    if (round.localChanges.empty() && round.uploaded == 0 && round.deletedRemotely == 0) {
        round.message = NSLocalizedString("Synced: nothing changed");
    } else {
        std::string parts;
        auto add = [&](std::string part) { parts += (parts.empty() ? "" : ", ") + part; };
        if (!round.localChanges.empty())
            add(NSLocalizedPluralString("%d change here", "%d changes here", round.localChanges.size()));
        if (round.uploaded + round.deletedRemotely > 0)
            add(NSLocalizedPluralString("%d change on the server", "%d changes on the server",
                                        round.uploaded + round.deletedRemotely));
        if (round.copies) add(NSLocalizedPluralString("%d copy kept", "%d copies kept", round.copies));
        round.message = NSLocalizedStringWithArgument("Synced: %s", parts);
    }
    return round;
}

ToDoCalDAVSync::ToDoCalDAVSync(ToDoSyncAccount account, std::optional<std::string> password, std::string stateFolder,
                               Options options)
    : engine_(std::make_unique<Engine>(std::move(account), std::move(password), std::move(stateFolder), options))
{
}

ToDoCalDAVSync::ToDoCalDAVSync(ToDoSyncAccount account, std::optional<std::string> password, std::string stateFolder)
    : ToDoCalDAVSync(std::move(account), std::move(password), std::move(stateFolder), Options{})
{
}

ToDoCalDAVSync::~ToDoCalDAVSync() = default;

const ToDoSyncAccount& ToDoCalDAVSync::account() const { return engine_->account; }

bool ToDoCalDAVSync::hasLocalEvents() const { return engine_->hasLocal; }

void ToDoCalDAVSync::cancel() { engine_->cancelled->store(true); }

void ToDoCalDAVSync::setPassword(std::optional<std::string> password)
{
    if (password == engine_->password) return;
    engine_->password = std::move(password);
    engine_->http.reset();
}

ToDoSyncRound ToDoCalDAVSync::sync(const ToDoSyncSnapshot& local) { return engine_->sync(local); }

bool ToDoCalDAVSync::commit(const ToDoSyncRound& round, std::string* error)
{
    if (!round.pending) return true;
    auto& state = engine_->state;
    if (state.calendarURL() != round.pending->calendarURL) state.resetForCalendar(round.pending->calendarURL);
    for (const auto& [uid, item] : round.pending->items) {
        if (item) state.setItem(uid, *item);
        else state.removeItem(uid);
    }
    if (round.pending->advance) {
        state.setSyncToken(round.pending->syncToken);
        state.setCtag(round.pending->ctag);
        for (const auto& uid : round.pending->settledLocal) engine_->unsettledLocal.erase(uid);
    }
    return state.save(error);
}

ToDoEventValues ToDoCalDAVSync::rebaseValues(const ToDoEventValues& current, const ToDoEventValues& snapshot,
                                             const ToDoEventValues& change)
{
    ToDoEventValues result = current;
    if (ToDoSyncState::sameTitle(current, snapshot)) result.title = change.title;
    if (ToDoSyncState::sameCategory(current, snapshot)) result.category = change.category;
    if (ToDoSyncState::sameDueDate(current, snapshot)) result.dueDate = change.dueDate;
    if (current.completed == snapshot.completed) result.completed = change.completed;
    if (ToDoSyncState::samePriority(current, snapshot)) result.priority = change.priority;
    if (ToDoSyncState::sameProperties(current, snapshot)) result.iCalendarProperties = change.iCalendarProperties;
    return result;
}

std::string ToDoCalDAVSync::titleOfCopy(const std::string& title)
{
    return NSLocalizedStringWithArgument("%s (changed elsewhere)", title);
}

std::string ToDoCalDAVSync::defaultStateFolder()
{
    auto documents = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
    return stringByAppendingPathComponent(documents.empty() ? std::string(".") : documents.front(), "sync");
}

ToDoCalDAVDiscovery ToDoCalDAVSync::discover(const ToDoSyncAccount& account, const std::optional<std::string>& password)
{
    return discover(account, password, Options{});
}

ToDoCalDAVDiscovery ToDoCalDAVSync::discover(const ToDoSyncAccount& account, const std::optional<std::string>& password,
                                             const Options& options)
{
    ToDoCalDAVDiscovery discovery;
    if (auto refusal = ToDoHTTPClient::refusalForURL(account.serverURL)) {
        discovery.error = *refusal;
        return discovery;
    }
    ToDoHTTPClient client(limitsOf(options), account.userName, password, account.serverURL);
    auto propfind = [&](const std::string& url, const std::string& body, const char* depth) {
        return client.send("PROPFIND", url, body, {kXMLType, std::string("Depth: ") + depth});
    };

    // The principal: the well-known address first, then the address as typed.
    std::optional<std::string> home;
    std::optional<std::string> principal;
    std::string contextURL = account.serverURL;
    std::vector<std::string> starts;
    if (auto wellKnown = ToDoHTTPClient::resolve(account.serverURL, "/.well-known/caldav")) starts.push_back(*wellKnown);
    starts.push_back(account.serverURL);
    std::string lastError;
    for (const auto& start : starts) {
        auto response = propfind(start, ToDoWebDAV::principalQuery(), "0");
        if (response.error) {
            discovery.error = *response.error;
            return discovery;
        }
        if (response.status == 401) {
            if (!account.userName) {
                home = account.serverURL;  // no authentication: the address itself is the home
                break;
            }
            discovery.error = statusWords(response, "the principal lookup");
            return discovery;
        }
        std::string why;
        auto multistatus = multistatusOf(response, "the principal lookup", why);
        if (!multistatus) {
            lastError = why;
            continue;
        }
        for (const auto& resource : multistatus->resources) {
            if (!resource.principalHrefs.empty()) {
                principal = ToDoHTTPClient::resolve(response.url, resource.principalHrefs.front());
                break;
            }
        }
        contextURL = response.url;
        if (principal) break;
        if (start == account.serverURL) home = account.serverURL;
    }
    if (principal) {
        auto response = propfind(*principal, ToDoWebDAV::homeSetQuery(), "0");
        if (response.status == 401) {
            discovery.error = statusWords(response, "the calendar home lookup");
            return discovery;
        }
        if (isMultistatus(response)) {
            if (auto multistatus = ToDoWebDAV::parseMultistatus(response.body)) {
                for (const auto& resource : multistatus->resources) {
                    if (!resource.homeSetHrefs.empty()) {
                        home = ToDoHTTPClient::resolve(response.url, resource.homeSetHrefs.front());
                        break;
                    }
                }
            }
        }
        if (!home) home = principal;
    }
    if (!home) {
        discovery.error = lastError.empty() ? "the server is no CalDAV server" : lastError;
        return discovery;
    }
    if (!home->empty() && home->back() != '/') *home += '/';

    // The first task list under the home, or one made there.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto response = propfind(*home, ToDoWebDAV::collectionsQuery(), "1");
        std::string why;
        auto multistatus = multistatusOf(response, "the listing of the calendars", why);
        if (!multistatus) {
            discovery.error = why;
            return discovery;
        }
        std::vector<std::pair<std::string, std::string>> lists;  // url, name
        std::string homePath = ToDoHTTPClient::pathOf(*home).value_or("/");
        for (const auto& resource : multistatus->resources) {
            if (!resource.isCalendar) continue;
            bool tasks = !resource.componentsGiven ||
                         std::find(resource.components.begin(), resource.components.end(), "VTODO") != resource.components.end();
            if (!tasks) continue;
            auto url = ToDoHTTPClient::resolve(response.url, resource.href);
            if (!url) continue;
            if (ToDoHTTPClient::pathOf(*url) == homePath) {
                lists.clear();  // the address typed is a task list itself
                lists.emplace_back(*url, resource.displayName.value_or(""));
                break;
            }
            lists.emplace_back(*url, resource.displayName.value_or(""));
        }
        std::sort(lists.begin(), lists.end());
        if (!lists.empty()) {
            ToDoSyncAccount found = account;
            found.calendarURL = lists.front().first;
            for (const auto& [url, name] : lists) {
                if (name == kCalendarName) {
                    found.calendarURL = url;
                    break;
                }
            }
            discovery.account = found;
            return discovery;
        }
        if (attempt > 0) break;
        auto made = client.send("MKCALENDAR", *home + "mirelda/", ToDoWebDAV::makeCalendarBody(kCalendarName),
                                {kXMLType}, false);
        if (!made.isSuccess() && made.status != 405) {  // 405: made meanwhile by another device
            discovery.error = statusWords(made, "making the task list \"Mirelda\"");
            return discovery;
        }
    }
    discovery.error = "the server made the task list \"Mirelda\" but does not list it";
    return discovery;
}

ToDoSyncSnapshot ToDoCalDAVSync::snapshotOfStore(const ToDoEventStore& store,
                                                 const std::unordered_map<std::string, NSDate>& changeTimes,
                                                 NSDate defaultChangeTime)
{
    ToDoSyncSnapshot snapshot;
    snapshot.events.reserve(store.events().size());
    for (const auto& event : store.events()) snapshot.events.push_back(event->values());
    snapshot.changeTimes = changeTimes;
    snapshot.defaultChangeTime = defaultChangeTime;
    return snapshot;
}

std::size_t ToDoCalDAVSync::applyLocalChanges(const ToDoSyncRound& round, ToDoEventStore& store)
{
    if (round.localChanges.empty()) return 0;
    std::unordered_map<std::string, std::shared_ptr<ToDoEvent>> byUid;
    byUid.reserve(store.events().size());
    for (const auto& event : store.events()) byUid.emplace(event->uid(), event);
    const std::string actionName = NSLocalizedString("Sync");
    auto undo = store.undoManager();
    if (undo) undo->beginUndoGrouping();
    std::size_t changed = 0;
    for (const auto& change : round.localChanges) {
        auto found = byUid.find(change.uid);
        std::shared_ptr<ToDoEvent> event = found == byUid.end() ? nullptr : found->second;
        bool movedOn = event && change.snapshotValues && !ToDoSyncState::sameValues(event->values(), *change.snapshotValues);
        switch (change.kind) {
        case ToDoSyncLocalChange::Kind::insert:
        case ToDoSyncLocalChange::Kind::update: {
            if (!event) {
                if (change.kind == ToDoSyncLocalChange::Kind::update) break;  // deleted here since
                auto made = ToDoEvent::initWithTitle(change.values.title, change.values.dueDate);
                made->setValues(change.values);
                if (!change.values.dueDate) made->setDueDate(std::nullopt);
                made->setUid(change.uid);
                store.insertEvent(made, actionName);
                byUid[change.uid] = made;
                ++changed;
                break;
            }
            ToDoEventValues values = movedOn ? rebaseValues(event->values(), *change.snapshotValues, change.values)
                                             : change.values;
            if (ToDoSyncState::sameValues(values, event->values()) &&
                values.iCalendarProperties == event->iCalendarProperties())
                break;
            store.updateEvent(event, values, actionName);
            ++changed;
            break;
        }
        case ToDoSyncLocalChange::Kind::remove:
            if (!event || movedOn) break;  // an edit made since outweighs the deletion
            store.deleteEvent(event, actionName);
            byUid.erase(change.uid);
            ++changed;
            break;
        }
    }
    if (undo) {
        if (changed) undo->setActionName(actionName);
        undo->endUndoGrouping();
    }
    return changed;
}
