#include "ToDoHTTPClient.h"

#include "ToDoCurlLibrary.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <chrono>
#include <mutex>

namespace {

struct URLParts {
    std::string scheme;
    std::string host;
    std::string port;
    std::string path;
};

std::optional<URLParts> partsOf(const std::string& url)
{
    const ToDoCurlLibrary* libcurl = ToDoCurlLibrary::shared();
    if (!libcurl) return std::nullopt;
    CURLU* handle = libcurl->url();
    if (!handle) return std::nullopt;
    std::optional<URLParts> parts;
    if (libcurl->url_set(handle, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        URLParts found;
        auto take = [&](CURLUPart part, std::string& into, unsigned flags) {
            char* text = nullptr;
            if (libcurl->url_get(handle, part, &text, flags) != CURLUE_OK) return false;
            into = text;
            libcurl->free(text);
            return true;
        };
        if (take(CURLUPART_SCHEME, found.scheme, 0) && take(CURLUPART_HOST, found.host, 0) &&
            take(CURLUPART_PORT, found.port, CURLU_DEFAULT_PORT)) {
            if (!take(CURLUPART_PATH, found.path, 0) || found.path.empty()) found.path = "/";
            std::transform(found.scheme.begin(), found.scheme.end(), found.scheme.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            std::transform(found.host.begin(), found.host.end(), found.host.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            parts = std::move(found);
        }
    }
    libcurl->url_cleanup(handle);
    return parts;
}

bool isLoopbackHost(std::string host)
{
    if (host == "localhost") return true;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
        if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
        return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
    }
    return false;
}

std::string trimmed(std::string text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    return text.substr(start);
}

struct Exchange {
    std::size_t limit = 0;
    bool tooLarge = false;
    // Progress: the bytes moved either way so far, and when they last grew.
    double stallTimeout = 60;
    curl_off_t moved = -1;
    std::chrono::steady_clock::time_point lastProgress = std::chrono::steady_clock::now();
    bool stalled = false;
    const std::atomic<bool>* cancelled = nullptr;

    static int onProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
    {
        auto* self = static_cast<Exchange*>(user);
        if (self->cancelled && self->cancelled->load()) return 1;
        auto now = std::chrono::steady_clock::now();
        if (downloaded + uploaded != self->moved) {
            self->moved = downloaded + uploaded;
            self->lastProgress = now;
            return 0;
        }
        if (std::chrono::duration<double>(now - self->lastProgress).count() > self->stallTimeout) {
            self->stalled = true;
            return 1;  // ends the transfer
        }
        return 0;
    }
    std::string body;
    std::string contentType;
    std::optional<std::string> etag;
    std::optional<std::string> location;

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user)
    {
        auto* self = static_cast<Exchange*>(user);
        std::size_t bytes = size * count;
        if (self->body.size() + bytes > self->limit) {
            self->tooLarge = true;
            return 0;  // ends the transfer
        }
        self->body.append(data, bytes);
        return bytes;
    }

    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user)
    {
        auto* self = static_cast<Exchange*>(user);
        std::string line(data, size * count);
        if (line.rfind("HTTP/", 0) == 0) {  // a new response (after a 100 Continue): start over
            self->contentType.clear();
            self->etag.reset();
            self->location.reset();
            return size * count;
        }
        auto colon = line.find(':');
        if (colon == std::string::npos) return size * count;
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::string value = trimmed(line.substr(colon + 1));
        if (name == "content-type") {
            std::string type = trimmed(value.substr(0, value.find(';')));
            std::transform(type.begin(), type.end(), type.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            self->contentType = type;
        } else if (name == "etag") {
            self->etag = value;
        } else if (name == "location") {
            self->location = value;
        }
        return size * count;
    }
};

}  // namespace

struct ToDoHTTPClient::Handle {
    CURL* curl = nullptr;
    ~Handle()
    {
        if (curl) ToDoCurlLibrary::shared()->easy_cleanup(curl);
    }
};

ToDoHTTPClient::ToDoHTTPClient(Limits limits, std::optional<std::string> user, std::optional<std::string> password,
                               const std::string& credentialsOrigin)
    : handle_(std::make_unique<Handle>()), limits_(limits), user_(std::move(user)), password_(std::move(password)),
      credentialsOrigin_(originOf(credentialsOrigin))
{
    if (const ToDoCurlLibrary* libcurl = ToDoCurlLibrary::shared()) handle_->curl = libcurl->easy_init();
}

ToDoHTTPClient::~ToDoHTTPClient() = default;

std::optional<std::string> ToDoHTTPClient::refusalForURL(const std::string& url)
{
    if (!ToDoCurlLibrary::shared()) return ToDoCurlLibrary::loadError();
    auto parts = partsOf(url);
    if (!parts || parts->host.empty()) return "\"" + url + "\" is not a web address";
    if (parts->scheme == "https") return std::nullopt;
    if (parts->scheme == "http") {
        if (isLoopbackHost(parts->host)) return std::nullopt;
        return "plain http:// is only used to this machine; " + parts->host + " needs https://";
    }
    return "\"" + url + "\" is not an http:// or https:// address";
}

std::optional<std::string> ToDoHTTPClient::resolve(const std::string& base, const std::string& reference)
{
    const ToDoCurlLibrary* libcurl = ToDoCurlLibrary::shared();
    if (!libcurl) return std::nullopt;
    CURLU* handle = libcurl->url();
    if (!handle) return std::nullopt;
    std::optional<std::string> result;
    if (libcurl->url_set(handle, CURLUPART_URL, base.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        libcurl->url_set(handle, CURLUPART_URL, reference.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char* text = nullptr;
        if (libcurl->url_get(handle, CURLUPART_URL, &text, 0) == CURLUE_OK) {
            result = text;
            libcurl->free(text);
        }
    }
    libcurl->url_cleanup(handle);
    return result;
}

std::optional<std::string> ToDoHTTPClient::originOf(const std::string& url)
{
    auto parts = partsOf(url);
    if (!parts) return std::nullopt;
    return parts->scheme + "://" + parts->host + ":" + parts->port;
}

std::optional<std::string> ToDoHTTPClient::pathOf(const std::string& url)
{
    auto parts = partsOf(url);
    if (!parts) return std::nullopt;
    return parts->path;
}

ToDoHTTPResponse ToDoHTTPClient::send(const std::string& method, const std::string& url, const std::string& body,
                                      const std::vector<std::string>& headers, bool followRedirects)
{
    ToDoHTTPResponse response;
    std::string currentMethod = method;
    std::string currentBody = body;
    std::string currentURL = url;
    CURL* curl = handle_->curl;
    const ToDoCurlLibrary* libcurl = ToDoCurlLibrary::shared();
    if (!libcurl || !curl) {
        response.error = libcurl ? "the HTTP library could not start" : ToDoCurlLibrary::loadError();
        return response;
    }
    for (int redirects = 0;; ++redirects) {
        response.url = currentURL;
        if (auto refusal = refusalForURL(currentURL)) {
            response.error = *refusal;
            return response;
        }
        bool http = currentURL.rfind("http:", 0) == 0 || currentURL.rfind("HTTP:", 0) == 0;
        Exchange exchange;
        exchange.limit = limits_.maximumResponseBytes;
        libcurl->easy_reset(curl);
        libcurl->easy_setopt(curl, CURLOPT_URL, currentURL.c_str());
        libcurl->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        libcurl->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        libcurl->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        libcurl->easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        libcurl->easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        // Plain HTTP goes to this machine only, never through a proxy elsewhere.
        if (http) libcurl->easy_setopt(curl, CURLOPT_NOPROXY, "*");
        libcurl->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits_.connectTimeout * 1000));
        exchange.stallTimeout = limits_.stallTimeout;
        exchange.cancelled = cancelled_.get();
        if (cancelled_ && cancelled_->load()) {
            response.error = "the sync was stopped";
            return response;
        }
        libcurl->easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        libcurl->easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Exchange::onProgress);
        libcurl->easy_setopt(curl, CURLOPT_XFERINFODATA, &exchange);
        libcurl->easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
        libcurl->easy_setopt(curl, CURLOPT_USERAGENT, "Mirelda");
        libcurl->easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Exchange::onBody);
        libcurl->easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
        libcurl->easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Exchange::onHeader);
        libcurl->easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
        libcurl->easy_setopt(curl, CURLOPT_CUSTOMREQUEST, currentMethod.c_str());
        if (currentMethod == "GET") {
            libcurl->easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        } else if (!currentBody.empty() || currentMethod == "PUT" || currentMethod == "POST") {
            libcurl->easy_setopt(curl, CURLOPT_POSTFIELDS, currentBody.data());
            libcurl->easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(currentBody.size()));
        }
        curl_slist* list = nullptr;
        for (const auto& header : headers) list = libcurl->slist_append(list, header.c_str());
        list = libcurl->slist_append(list, "Expect:");  // no 100-continue round trip
        libcurl->easy_setopt(curl, CURLOPT_HTTPHEADER, list);
        bool sameOrigin = credentialsOrigin_ && originOf(currentURL) == credentialsOrigin_;
        if (user_ && sameOrigin) {
            libcurl->easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
            libcurl->easy_setopt(curl, CURLOPT_USERNAME, user_->c_str());
            libcurl->easy_setopt(curl, CURLOPT_PASSWORD, password_.value_or("").c_str());
        } else if (user_) {
            response.credentialsWithheld = true;
        }
        CURLcode code = libcurl->easy_perform(curl);
        libcurl->slist_free_all(list);
        long status = 0;
        libcurl->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        if (code != CURLE_OK) {
            auto host = partsOf(currentURL);
            std::string where = host ? host->host : currentURL;
            if (cancelled_ && cancelled_->load()) {
                response.error = "the sync was stopped";
            } else if (exchange.tooLarge) {
                response.error = "the server's answer was larger than " +
                                 std::to_string(limits_.maximumResponseBytes >> 20) + " MiB";
            } else if (code == CURLE_OPERATION_TIMEDOUT || exchange.stalled) {
                response.error = "the server " + where + " did not answer in time";
            } else if (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST) {
                response.error = "could not reach " + where + " (" + libcurl->easy_strerror(code) + ")";
            } else if (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE) {
                response.error = "the certificate of " + where + " could not be verified";
            } else {
                response.error = "talking to " + where + " failed: " + libcurl->easy_strerror(code);
            }
            return response;
        }
        response.status = status;
        response.body = std::move(exchange.body);
        response.contentType = std::move(exchange.contentType);
        response.etag = std::move(exchange.etag);
        bool isRedirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        if (!followRedirects || !isRedirect || !exchange.location) return response;
        if (redirects >= limits_.maximumRedirects) {
            response.error = "the server redirected too many times";
            return response;
        }
        auto next = resolve(currentURL, *exchange.location);
        if (!next) {
            response.error = "the server redirected to \"" + *exchange.location + "\", which is no web address";
            return response;
        }
        if (status == 303 || ((status == 301 || status == 302) && currentMethod == "POST")) {
            currentMethod = "GET";
            currentBody.clear();
        }
        currentURL = *next;
    }
}
