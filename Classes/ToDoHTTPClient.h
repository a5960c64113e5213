#pragma once
// HTTP for the sync, through libcurl, with the rules a client holding a user's password keeps:
// TLS certificates are always verified; plain http:// goes only to a loopback address; a
// redirect is followed (a few times) but the credentials go only to the origin they were given
// for; a response larger than the limit, or one that stalls, is given up with a clear error.
// One client is one connection kept alive between requests; it belongs to one thread at a time.

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ToDoHTTPResponse {
    long status = 0;  // 0: no answer (error says why)
    std::string body;
    std::string contentType;  // lower case, parameters dropped ("application/xml")
    std::optional<std::string> etag;
    // The URL that answered, after any redirects.
    std::string url;
    // Set when there is no usable answer: could not connect, timed out, too large, refused URL...
    std::optional<std::string> error;
    // A redirect led to another origin, so no credentials were sent there.
    bool credentialsWithheld = false;

    bool isSuccess() const { return !error && status >= 200 && status < 300; }
};

class ToDoHTTPClient {
public:
    struct Limits {
        double connectTimeout = 15;
        double stallTimeout = 60;  // seconds without a byte before giving up
        std::size_t maximumResponseBytes = std::size_t{256} << 20;
        int maximumRedirects = 5;
    };

    // Credentials (Basic, so only over TLS or to a loopback address) go to credentialsOrigin's
    // scheme, host and port alone. No user: none are sent.
    ToDoHTTPClient(Limits limits, std::optional<std::string> user, std::optional<std::string> password,
                   const std::string& credentialsOrigin);
    ~ToDoHTTPClient();
    ToDoHTTPClient(const ToDoHTTPClient&) = delete;
    ToDoHTTPClient& operator=(const ToDoHTTPClient&) = delete;

    // Set from any thread, ends the request under way and every later one ("the sync was stopped").
    void setCancelFlag(std::shared_ptr<std::atomic<bool>> cancelled) { cancelled_ = std::move(cancelled); }

    // headers: "Name: value" lines. Redirects (301, 302, 303, 307, 308) are followed for every
    // method when followRedirects; a 303, or a 301/302 of a POST, turns into a GET as browsers do.
    ToDoHTTPResponse send(const std::string& method, const std::string& url, const std::string& body = {},
                          const std::vector<std::string>& headers = {}, bool followRedirects = true);

    // Why a URL may not be asked at all (another scheme, plain http:// to a host that is not
    // this machine, no host); none when it may.
    static std::optional<std::string> refusalForURL(const std::string& url);
    // reference (absolute, or relative as an href is) resolved against base; none when either is
    // no URL.
    static std::optional<std::string> resolve(const std::string& base, const std::string& reference);
    // "https://host:port" of a URL, the default port written out; none when it is no URL.
    static std::optional<std::string> originOf(const std::string& url);
    // The path of a URL as it is written (percent-encoded), "/" when it has none.
    static std::optional<std::string> pathOf(const std::string& url);

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
    Limits limits_;
    std::optional<std::string> user_;
    std::optional<std::string> password_;
    std::optional<std::string> credentialsOrigin_;
    std::shared_ptr<std::atomic<bool>> cancelled_;
};
