#include "ToDoCurlLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace {

struct Loaded {
    std::optional<ToDoCurlLibrary> library;
    std::string error;
};

template <typename Function>
bool bind(void* handle, const char* name, Function& into, std::string& error)
{
    void* symbol = dlsym(handle, name);
    if (!symbol) {
        if (error.empty()) error = std::string("libcurl has no ") + name;
        return false;
    }
    into = reinterpret_cast<Function>(symbol);
    return true;
}

const Loaded& loaded()
{
    static Loaded result;
    static std::once_flag once;
    std::call_once(once, [] {
        // The name of the runtime package's library (Debian's libcurl4, which the -dev package
        // the build uses depends on); it stays loaded for the rest of the process.
        void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            result.error = std::string("the HTTP library libcurl could not be loaded") + (why ? std::string(": ") + why : "");
            return;
        }
        ToDoCurlLibrary library{};
        bool bound = bind(handle, "curl_easy_init", library.easy_init, result.error) &&
                     bind(handle, "curl_easy_cleanup", library.easy_cleanup, result.error) &&
                     bind(handle, "curl_easy_reset", library.easy_reset, result.error) &&
                     bind(handle, "curl_easy_setopt", library.easy_setopt, result.error) &&
                     bind(handle, "curl_easy_getinfo", library.easy_getinfo, result.error) &&
                     bind(handle, "curl_easy_perform", library.easy_perform, result.error) &&
                     bind(handle, "curl_easy_strerror", library.easy_strerror, result.error) &&
                     bind(handle, "curl_slist_append", library.slist_append, result.error) &&
                     bind(handle, "curl_slist_free_all", library.slist_free_all, result.error) &&
                     bind(handle, "curl_url", library.url, result.error) &&
                     bind(handle, "curl_url_cleanup", library.url_cleanup, result.error) &&
                     bind(handle, "curl_url_set", library.url_set, result.error) &&
                     bind(handle, "curl_url_get", library.url_get, result.error) &&
                     bind(handle, "curl_free", library.free, result.error);
        decltype(&curl_global_init) globalInit = nullptr;
        if (!bound || !bind(handle, "curl_global_init", globalInit, result.error)) return;
        if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            result.error = "the HTTP library libcurl could not start";
            return;
        }
        result.library = library;
    });
    return result;
}

}  // namespace

const ToDoCurlLibrary* ToDoCurlLibrary::shared()
{
    const Loaded& state = loaded();
    return state.library ? &*state.library : nullptr;
}

std::string ToDoCurlLibrary::loadError()
{
    return loaded().error;
}
