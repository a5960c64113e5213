#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>

// libcurl, loaded the first time the sync talks HTTP or reads a web address, rather than linked:
// a window that never syncs doesn't map it and the thirty libraries it brings (TLS, Kerberos,
// LDAP, SSH; some 5 MB resident and their relocations at every launch).
struct ToDoCurlLibrary {
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_reset) easy_reset;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_perform) easy_perform;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
    decltype(&curl_url) url;
    decltype(&curl_url_cleanup) url_cleanup;
    decltype(&curl_url_set) url_set;
    decltype(&curl_url_get) url_get;
    decltype(&curl_free) free;

    // The library, loaded and initialised once for the process (from any thread); nullptr where
    // it can't be loaded, `loadError()` then saying why.
    static const ToDoCurlLibrary* shared();
    static std::string loadError();
};
