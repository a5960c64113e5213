#include "ToDoWebDAV.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <memory>

namespace {

constexpr const char* kDAV = "DAV:";
constexpr const char* kCalDAV = "urn:ietf:params:xml:ns:caldav";
constexpr const char* kCalendarServer = "http://calendarserver.org/ns/";

bool is(const xmlNode* node, const char* ns, const char* name)
{
    return node && node->type == XML_ELEMENT_NODE && node->ns && node->ns->href &&
           std::strcmp(reinterpret_cast<const char*>(node->ns->href), ns) == 0 &&
           std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

template <typename Visit> void eachChild(const xmlNode* node, Visit&& visit)
{
    for (const xmlNode* child = node ? node->children : nullptr; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) visit(child);
    }
}

const xmlNode* child(const xmlNode* node, const char* ns, const char* name)
{
    for (const xmlNode* each = node ? node->children : nullptr; each; each = each->next) {
        if (is(each, ns, name)) return each;
    }
    return nullptr;
}

std::string textOf(const xmlNode* node)
{
    std::string text;
    for (const xmlNode* each = node ? node->children : nullptr; each; each = each->next) {
        if ((each->type == XML_TEXT_NODE || each->type == XML_CDATA_SECTION_NODE) && each->content)
            text += reinterpret_cast<const char*>(each->content);
        else if (each->type == XML_ELEMENT_NODE)
            text += textOf(each);
    }
    return text;
}

std::string trimmed(std::string text)
{
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && space(text.back())) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && space(text[start])) ++start;
    return text.substr(start);
}

// "HTTP/1.1 404 Not Found" gives 404; 0 when it is no status line.
int statusCode(const std::string& line)
{
    auto space = line.find(' ');
    if (space == std::string::npos || line.size() < space + 4) return 0;
    int code = 0;
    for (std::size_t i = space + 1; i < space + 4; ++i) {
        if (line[i] < '0' || line[i] > '9') return 0;
        code = code * 10 + (line[i] - '0');
    }
    return code;
}

std::vector<std::string> hrefsIn(const xmlNode* node)
{
    std::vector<std::string> hrefs;
    eachChild(node, [&](const xmlNode* each) {
        if (is(each, kDAV, "href")) hrefs.push_back(trimmed(textOf(each)));
    });
    return hrefs;
}

void readProperties(const xmlNode* prop, ToDoWebDAVResource& resource)
{
    eachChild(prop, [&](const xmlNode* property) {
        if (is(property, kDAV, "getetag")) {
            resource.etag = trimmed(textOf(property));
        } else if (is(property, kCalendarServer, "getctag")) {
            resource.ctag = trimmed(textOf(property));
        } else if (is(property, kDAV, "displayname")) {
            resource.displayName = trimmed(textOf(property));
        } else if (is(property, kCalDAV, "calendar-data")) {
            resource.calendarData = textOf(property);
        } else if (is(property, kDAV, "resourcetype")) {
            resource.isCollection = child(property, kDAV, "collection") != nullptr;
            resource.isCalendar = child(property, kCalDAV, "calendar") != nullptr;
        } else if (is(property, kCalDAV, "supported-calendar-component-set")) {
            resource.componentsGiven = true;
            eachChild(property, [&](const xmlNode* comp) {
                if (!is(comp, kCalDAV, "comp")) return;
                if (xmlChar* name = xmlGetProp(comp, reinterpret_cast<const xmlChar*>("name"))) {
                    resource.components.emplace_back(reinterpret_cast<const char*>(name));
                    xmlFree(name);
                }
            });
        } else if (is(property, kDAV, "current-user-principal")) {
            resource.principalHrefs = hrefsIn(property);
        } else if (is(property, kCalDAV, "calendar-home-set")) {
            resource.homeSetHrefs = hrefsIn(property);
        } else if (is(property, kDAV, "supported-report-set")) {
            eachChild(property, [&](const xmlNode* supported) {
                const xmlNode* report = child(supported, kDAV, "report");
                if (child(report, kDAV, "sync-collection")) resource.offersSyncCollection = true;
            });
        }
    });
}

struct DocumentFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

}  // namespace

std::optional<ToDoWebDAVMultistatus> ToDoWebDAV::parseMultistatus(std::string_view xml, std::string* error)
{
    auto fail = [&](const char* why) -> std::optional<ToDoWebDAVMultistatus> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (xml.size() > static_cast<std::size_t>(INT32_MAX)) return fail("the server's answer is too large");
    std::unique_ptr<xmlDoc, DocumentFree> doc(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "multistatus.xml", nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc) return fail("the server's answer is not well-formed XML");
    if (doc->intSubset || doc->extSubset) return fail("the server's answer declares a DTD");
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!is(root, kDAV, "multistatus")) return fail("the server's answer is no WebDAV multistatus");
    ToDoWebDAVMultistatus result;
    eachChild(root, [&](const xmlNode* node) {
        if (is(node, kDAV, "sync-token")) {
            result.syncToken = trimmed(textOf(node));
            return;
        }
        if (!is(node, kDAV, "response")) return;
        ToDoWebDAVResource resource;
        eachChild(node, [&](const xmlNode* part) {
            if (is(part, kDAV, "href") && resource.href.empty()) {
                resource.href = trimmed(textOf(part));
            } else if (is(part, kDAV, "status")) {
                resource.status = statusCode(trimmed(textOf(part)));
            } else if (is(part, kDAV, "propstat")) {
                int code = statusCode(trimmed(textOf(child(part, kDAV, "status"))));
                if (code >= 200 && code < 300) readProperties(child(part, kDAV, "prop"), resource);
            }
        });
        if (!resource.href.empty()) result.resources.push_back(std::move(resource));
    });
    return result;
}

std::string ToDoWebDAV::escaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

namespace {
const char* const kHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
}

std::string ToDoWebDAV::principalQuery()
{
    return std::string(kHead) +
           "<d:propfind xmlns:d=\"DAV:\"><d:prop><d:current-user-principal/><d:resourcetype/></d:prop></d:propfind>";
}

std::string ToDoWebDAV::homeSetQuery()
{
    return std::string(kHead) +
           "<d:propfind xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:prop>"
           "<c:calendar-home-set/></d:prop></d:propfind>";
}

std::string ToDoWebDAV::collectionsQuery()
{
    return std::string(kHead) +
           "<d:propfind xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\" "
           "xmlns:cs=\"http://calendarserver.org/ns/\"><d:prop><d:resourcetype/><d:displayname/>"
           "<c:supported-calendar-component-set/><cs:getctag/><d:supported-report-set/></d:prop></d:propfind>";
}

std::string ToDoWebDAV::etagsQuery()
{
    return std::string(kHead) + "<d:propfind xmlns:d=\"DAV:\"><d:prop><d:getetag/><d:resourcetype/></d:prop></d:propfind>";
}

std::string ToDoWebDAV::syncCollectionQuery(const std::optional<std::string>& token)
{
    return std::string(kHead) + "<d:sync-collection xmlns:d=\"DAV:\"><d:sync-token>" + escaped(token.value_or("")) +
           "</d:sync-token><d:sync-level>1</d:sync-level><d:prop><d:getetag/></d:prop></d:sync-collection>";
}

std::string ToDoWebDAV::multigetQuery(const std::vector<std::string>& hrefPaths)
{
    std::string body = std::string(kHead) +
                       "<c:calendar-multiget xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">"
                       "<d:prop><d:getetag/><c:calendar-data/></d:prop>";
    for (const auto& href : hrefPaths) body += "<d:href>" + escaped(href) + "</d:href>";
    body += "</c:calendar-multiget>";
    return body;
}

std::string ToDoWebDAV::makeCalendarBody(const std::string& displayName)
{
    return std::string(kHead) +
           "<c:mkcalendar xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:set><d:prop>"
           "<d:displayname>" + escaped(displayName) + "</d:displayname>"
           "<c:supported-calendar-component-set><c:comp name=\"VTODO\"/></c:supported-calendar-component-set>"
           "</d:prop></d:set></c:mkcalendar>";
}
