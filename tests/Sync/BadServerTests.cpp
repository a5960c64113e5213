// What the sync does with servers that misbehave, and the HTTP rules that keep a password safe:
// every fault a clear error in words, nothing of the local events lost or changed.

#include "SyncDevice.h"
#include "SyncTestServers.h"
#include "TestSupport.h"
#include "ToDoCalDAVSync.h"
#include "ToDoHTTPClient.h"
#include "ToDoWebDAV.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace mirelda::test;

namespace {

const std::string kXML = "text/xml; charset=utf-8";

std::string multistatus(const std::string& responses)
{
    return "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\" "
           "xmlns:cs=\"http://calendarserver.org/ns/\">" +
           responses + "</d:multistatus>";
}

std::string collectionAnswer()
{
    return multistatus("<d:response><d:href>/cal/</d:href><d:propstat><d:prop><d:resourcetype><d:collection/>"
                       "<c:calendar/></d:resourcetype><cs:getctag>7</cs:getctag></d:prop>"
                       "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>");
}

std::string listingAnswer()
{
    return multistatus("<d:response><d:href>/cal/</d:href><d:propstat><d:prop><d:resourcetype><d:collection/>"
                       "</d:resourcetype></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>"
                       "<d:response><d:href>/cal/a.ics</d:href><d:propstat><d:prop><d:getetag>\"1\"</d:getetag>"
                       "<d:resourcetype/></d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>");
}

std::string itemAnswer(const std::string& summary)
{
    return multistatus("<d:response><d:href>/cal/a.ics</d:href><d:propstat><d:prop><d:getetag>\"1\"</d:getetag>"
                       "<c:calendar-data>BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//x//EN\r\nBEGIN:VTODO\r\n"
                       "UID:a\r\nDTSTAMP:20270101T000000Z\r\nSUMMARY:" +
                       summary + "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n</c:calendar-data></d:prop>"
                                 "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>");
}

// A calendar at /cal/ that answers as it should, but for what fault changes.
using Fault = std::function<std::optional<std::optional<std::string>>(const ScriptedHTTPServer::Request&)>;

ScriptedHTTPServer::Handler calendarServer(Fault fault)
{
    return [fault](const ScriptedHTTPServer::Request& request) -> std::optional<std::string> {
        if (auto faulty = fault(request)) return *faulty;
        auto depth = request.headers.count("depth") ? request.headers.at("depth") : "";
        if (request.method == "PROPFIND" && depth == "0")
            return ScriptedHTTPServer::response(207, kXML, collectionAnswer());
        if (request.method == "PROPFIND") return ScriptedHTTPServer::response(207, kXML, listingAnswer());
        if (request.method == "REPORT") return ScriptedHTTPServer::response(207, kXML, itemAnswer("From the server"));
        if (request.method == "GET") return ScriptedHTTPServer::response(200, "text/calendar", "");
        if (request.method == "PUT") return ScriptedHTTPServer::response(201, "", "", {"ETag: \"2\""});
        return ScriptedHTTPServer::response(404, "text/plain", "no");
    };
}

}  // namespace

TEST(HTTPClientTest, PlainHTTPGoesOnlyToThisMachine)
{
    const std::pair<const char*, bool> cases[] = {
        {"https://dav.example.org/", true},
        {"http://127.0.0.1:5232/", true},
        {"http://127.3.4.5/", true},
        {"http://localhost:8080/dav/", true},
        {"http://[::1]:5232/", true},
        {"http://dav.example.org/", false},
        {"http://127.0.0.1.example.org/", false},
        {"http://192.168.1.2/", false},
        {"ftp://127.0.0.1/", false},
        {"file:///etc/passwd", false},
        {"dav.example.org", false},
        {"", false},
    };
    for (const auto& [url, allowed] : cases) {
        EXPECT_EQ(!ToDoHTTPClient::refusalForURL(url).has_value(), allowed) << url;
    }
    ToDoHTTPClient client({}, std::nullopt, std::nullopt, "https://dav.example.org/");
    auto refused = client.send("GET", "http://dav.example.org/");
    ASSERT_TRUE(refused.error);
    EXPECT_NE(refused.error->find("https://"), std::string::npos) << *refused.error;
}

TEST(HTTPClientTest, ARedirectIsFollowedButTheCredentialsStayWithTheirOrigin)
{
    ScriptedHTTPServer elsewhere([](const ScriptedHTTPServer::Request&) {
        return ScriptedHTTPServer::response(401, "text/plain", "who are you");
    });
    // Another port of this machine is another origin, as another host is.
    ScriptedHTTPServer server([&](const ScriptedHTTPServer::Request& request) -> std::optional<std::string> {
        if (request.path == "/start/")
            return ScriptedHTTPServer::response(301, "", "", {"Location: /moved/"});
        if (request.path == "/moved/")
            return ScriptedHTTPServer::response(307, "", "", {"Location: " + elsewhere.url() + "away/"});
        return ScriptedHTTPServer::response(404, "", "");
    });
    ToDoHTTPClient client({}, std::string("anna"), std::string("s3cret"), server.url());
    auto response = client.send("PROPFIND", server.url() + "start/", "<x/>", {"Depth: 0"});
    EXPECT_EQ(response.status, 401);
    EXPECT_TRUE(response.credentialsWithheld);
    EXPECT_EQ(response.url, elsewhere.url() + "away/");
    auto here = server.requests();
    ASSERT_EQ(here.size(), 2u);
    for (const auto& request : here) {
        EXPECT_TRUE(request.headers.count("authorization")) << request.path;
        EXPECT_EQ(request.method, "PROPFIND");
    }
    auto there = elsewhere.requests();
    ASSERT_EQ(there.size(), 1u);
    EXPECT_FALSE(there[0].headers.count("authorization"));
    EXPECT_EQ(there[0].method, "PROPFIND");
    EXPECT_EQ(there[0].body, "<x/>");

    // Discovery says why, rather than blaming the password.
    ToDoSyncAccount account{server.url() + "start/", std::string("anna"), std::nullopt};
    auto discovery = ToDoCalDAVSync::discover(account, std::string("s3cret"));
    EXPECT_FALSE(discovery.succeeded());
    EXPECT_NE(discovery.error.find("another host"), std::string::npos) << discovery.error;
}

TEST(HTTPClientTest, AHugeOrSilentAnswerIsGivenUpWithItsReason)
{
    ScriptedHTTPServer huge([](const ScriptedHTTPServer::Request&) {
        return ScriptedHTTPServer::response(207, kXML, std::string(3 << 20, 'x'));
    });
    ToDoHTTPClient::Limits limits;
    limits.maximumResponseBytes = 1 << 20;
    ToDoHTTPClient client(limits, std::nullopt, std::nullopt, huge.url());
    auto response = client.send("GET", huge.url());
    ASSERT_TRUE(response.error);
    EXPECT_NE(response.error->find("larger than 1 MiB"), std::string::npos) << *response.error;

    ScriptedHTTPServer silent([](const ScriptedHTTPServer::Request&) { return std::optional<std::string>(); });
    limits.stallTimeout = 1;
    ToDoHTTPClient patient(limits, std::nullopt, std::nullopt, silent.url());
    auto started = std::chrono::steady_clock::now();
    auto none = patient.send("GET", silent.url());
    ASSERT_TRUE(none.error);
    EXPECT_NE(none.error->find("did not answer in time"), std::string::npos) << *none.error;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

TEST(WebDAVTest, ReadsAMultistatusAndRefusesWhatIsNone)
{
    auto read = ToDoWebDAV::parseMultistatus(multistatus(
        "<d:response><d:href> /cal/ </d:href><d:propstat><d:prop><d:resourcetype><d:collection/><c:calendar/>"
        "</d:resourcetype><c:supported-calendar-component-set><c:comp name=\"VEVENT\"/><c:comp name=\"VTODO\"/>"
        "</c:supported-calendar-component-set><d:supported-report-set><d:supported-report><d:report>"
        "<d:sync-collection/></d:report></d:supported-report></d:supported-report-set></d:prop>"
        "<d:status>HTTP/1.1 200 OK</d:status></d:propstat><d:propstat><d:prop><cs:getctag/></d:prop>"
        "<d:status>HTTP/1.1 404 Not Found</d:status></d:propstat></d:response>"
        "<d:response><d:href>/cal/gone.ics</d:href><d:status>HTTP/1.1 404 Not Found</d:status></d:response>"
        "<d:sync-token>http://x/sync/3</d:sync-token>"));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->resources.size(), 2u);
    const auto& calendar = read->resources[0];
    EXPECT_EQ(calendar.href, "/cal/");
    EXPECT_TRUE(calendar.isCollection);
    EXPECT_TRUE(calendar.isCalendar);
    EXPECT_EQ(calendar.components, (std::vector<std::string>{"VEVENT", "VTODO"}));
    EXPECT_TRUE(calendar.offersSyncCollection);
    EXPECT_FALSE(calendar.ctag);  // its propstat said 404
    EXPECT_EQ(read->resources[1].status, 404);
    EXPECT_EQ(read->syncToken, "http://x/sync/3");

    const std::pair<std::string, const char*> refused[] = {
        {"", "well-formed"},
        {"<d:multistatus xmlns:d=\"DAV:\"><d:response>", "well-formed"},
        {"<html><body>Sign in</body></html>", "no WebDAV multistatus"},
        {"<multistatus/>", "no WebDAV multistatus"},  // no namespace: not DAV's
        {"<?xml version=\"1.0\"?><!DOCTYPE d:multistatus [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
         "<d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>&b;</d:href></d:response></d:multistatus>",
         "DTD"},
    };
    for (const auto& [text, words] : refused) {
        std::string error;
        EXPECT_FALSE(ToDoWebDAV::parseMultistatus(text, &error)) << text;
        EXPECT_NE(error.find(words), std::string::npos) << error;
    }
}

TEST(BadServerSyncTest, EachFaultIsAnErrorInWordsAndTheLocalEventsStayAsTheyWere)
{
    struct Case {
        const char* name;
        Fault fault;
        const char* words;
    };
    auto answer = [](std::string text) { return std::optional<std::optional<std::string>>(std::optional(text)); };
    const Case cases[] = {
        {"malformed XML",
         [&](const ScriptedHTTPServer::Request& r) -> std::optional<std::optional<std::string>> {
             if (r.method == "PROPFIND") return answer(ScriptedHTTPServer::response(207, kXML, "<d:multistatus xmlns:d="));
             return std::nullopt;
         },
         "not well-formed"},
        {"a web page for XML",
         [&](const ScriptedHTTPServer::Request& r) -> std::optional<std::optional<std::string>> {
             if (r.method == "PROPFIND") return answer(ScriptedHTTPServer::response(207, "text/html", "<html/>"));
             return std::nullopt;
         },
         "text/html instead of XML"},
        {"a login page instead of a listing",
         [&](const ScriptedHTTPServer::Request& r) -> std::optional<std::optional<std::string>> {
             if (r.method == "PROPFIND" && r.headers.at("depth") == "1")
                 return answer(ScriptedHTTPServer::response(200, "text/html", "<html>Sign in</html>"));
             return std::nullopt;
         },
         "answered 200"},
        {"an item lost between listing and fetching",
         [&](const ScriptedHTTPServer::Request& r) -> std::optional<std::optional<std::string>> {
             if (r.method == "REPORT") return answer(ScriptedHTTPServer::response(207, kXML, multistatus("")));
             if (r.method == "GET") return answer(ScriptedHTTPServer::response(404, "text/plain", "gone"));
             return std::nullopt;
         },
         "but then had nothing there"},
        {"a failing server",
         [&](const ScriptedHTTPServer::Request& r) -> std::optional<std::optional<std::string>> {
             if (r.method == "PUT") return answer(ScriptedHTTPServer::response(500, "text/plain", "oops"));
             return std::nullopt;
         },
         "answered 500"},
        {"an answer too large",
         [&](const ScriptedHTTPServer::Request& r) -> std::optional<std::optional<std::string>> {
             if (r.method == "REPORT") return answer(ScriptedHTTPServer::response(207, kXML, std::string(2 << 20, ' ')));
             return std::nullopt;
         },
         "larger than 1 MiB"},
        {"a server gone silent",
         [&](const ScriptedHTTPServer::Request& r) -> std::optional<std::optional<std::string>> {
             if (r.method == "REPORT") return std::optional<std::optional<std::string>>(std::optional<std::string>());
             return std::nullopt;
         },
         "did not answer in time"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHTTPServer server(calendarServer(c.fault));
        ToDoCalDAVSync::Options options;
        options.maximumResponseBytes = 1 << 20;
        options.stallTimeout = 1;
        SyncDevice device({server.url(), std::nullopt, server.url() + "cal/"}, std::nullopt, options);
        auto kept = device.add("Mine");
        auto before = device.titles();
        auto round = device.sync();
        EXPECT_FALSE(round.succeeded);
        EXPECT_NE(round.message.find(c.words), std::string::npos) << round.message;
        // The item the server failed to give is not taken for deleted, nor is anything else.
        EXPECT_EQ(device.titles().count(kept->uid()), 1u);
        EXPECT_EQ(device.find(kept->uid())->title(), "Mine");
    }
}

TEST(BadServerSyncTest, AWellBehavedServerAfterAFaultCompletesTheWork)
{
    bool failing = true;
    ScriptedHTTPServer server(calendarServer([&](const ScriptedHTTPServer::Request& r)
                                                 -> std::optional<std::optional<std::string>> {
        if (failing && r.method == "PUT")
            return std::optional<std::optional<std::string>>(ScriptedHTTPServer::response(503, "text/plain", "busy"));
        return std::nullopt;
    }));
    SyncDevice device({server.url(), std::nullopt, server.url() + "cal/"}, std::nullopt);
    auto mine = device.add("Mine");
    auto first = device.sync();
    EXPECT_FALSE(first.succeeded);
    failing = false;
    auto second = device.sync();
    EXPECT_TRUE(second.succeeded) << second.message;
    EXPECT_EQ(device.store().events().size(), 2u);
    ASSERT_TRUE(device.find("a"));
    EXPECT_EQ(device.find("a")->title(), "From the server");
    bool sent = false;
    for (const auto& request : server.requests())
        sent = sent || (request.method == "PUT" && request.path == "/cal/" + mine->uid() + ".ics" &&
                        request.body.find("SUMMARY:Mine") != std::string::npos &&
                        request.headers.count("if-none-match"));
    EXPECT_TRUE(sent);
}
