#pragma once
// The WebDAV and CalDAV XML the sync speaks: the multistatus answers of PROPFIND and REPORT
// (RFC 4918, 4791, 6578) read into what the sync asks of them, and the request bodies it sends.
// A document with a DTD is refused (no entities to expand), as is anything that is not a
// multistatus.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One <response> of a multistatus.
struct ToDoWebDAVResource {
    std::string href;  // as the server wrote it (resolve against the request's URL)
    // The response's own status (sync-collection's 404 for a removed item); 0 when it gave properties.
    int status = 0;
    // Found with a 2xx propstat:
    std::optional<std::string> etag;
    std::optional<std::string> ctag;
    std::optional<std::string> displayName;
    std::optional<std::string> calendarData;
    bool isCollection = false;
    bool isCalendar = false;
    // supported-calendar-component-set's names ("VTODO", "VEVENT"); empty when not given (all).
    std::vector<std::string> components;
    bool componentsGiven = false;
    std::vector<std::string> principalHrefs;  // current-user-principal
    std::vector<std::string> homeSetHrefs;    // calendar-home-set
    bool offersSyncCollection = false;        // supported-report-set
};

struct ToDoWebDAVMultistatus {
    std::vector<ToDoWebDAVResource> resources;
    std::optional<std::string> syncToken;  // sync-collection's new token
};

class ToDoWebDAV {
public:
    // None with error (when given) for anything but a well-formed multistatus.
    static std::optional<ToDoWebDAVMultistatus> parseMultistatus(std::string_view xml, std::string* error = nullptr);

    // PROPFIND bodies.
    static std::string principalQuery();      // current-user-principal, resourcetype
    static std::string homeSetQuery();        // calendar-home-set
    static std::string collectionsQuery();    // resourcetype, component set, displayname, getctag, reports
    static std::string etagsQuery();          // getetag
    // REPORTs.
    static std::string syncCollectionQuery(const std::optional<std::string>& token);
    static std::string multigetQuery(const std::vector<std::string>& hrefPaths);
    // MKCALENDAR of a task list with that name.
    static std::string makeCalendarBody(const std::string& displayName);

    // Text escaped for an XML element.
    static std::string escaped(std::string_view text);
};
