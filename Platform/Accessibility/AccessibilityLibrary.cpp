#include "AccessibilityLibrary.h"

#include <atk-bridge.h>
#include <atk/atk.h>

#include <dlfcn.h>

namespace {

// Return type, name, parameters, arguments, and the answer without the library.
#define MIRELDA_ATK_FUNCTIONS(X) \
    X(GType, atk_action_get_type, (void), (), 0) \
    X(void, atk_bridge_adaptor_cleanup, (void), (), void()) \
    X(int, atk_bridge_adaptor_init, (int* argc, char** argv[]), (argc, argv), -1) \
    X(GType, atk_component_get_type, (void), (), 0) \
    X(GType, atk_editable_text_get_type, (void), (), 0) \
    X(GType, atk_object_get_type, (void), (), 0) \
    X(void, atk_object_initialize, (AtkObject* accessible, gpointer data), (accessible, data), void()) \
    X(void, atk_object_notify_state_change, (AtkObject* accessible, AtkState state, gboolean value), \
      (accessible, state, value), void()) \
    X(AtkRange*, atk_range_new, (gdouble lower_limit, gdouble upper_limit, const gchar* description), \
      (lower_limit, upper_limit, description), nullptr) \
    X(void, atk_relation_set_add_relation_by_type, (AtkRelationSet* set, AtkRelationType relationship, AtkObject* target), \
      (set, relationship, target), void()) \
    X(AtkRelationSet*, atk_relation_set_new, (void), (), nullptr) \
    X(GType, atk_selection_get_type, (void), (), 0) \
    X(gboolean, atk_state_set_add_state, (AtkStateSet* set, AtkStateType type), (set, type), FALSE) \
    X(AtkStateSet*, atk_state_set_new, (void), (), nullptr) \
    X(GType, atk_table_get_type, (void), (), 0) \
    X(GType, atk_text_get_type, (void), (), 0) \
    X(GType, atk_util_get_type, (void), (), 0) \
    X(GType, atk_value_get_type, (void), (), 0)

constexpr const char* kLibrary = "libatk-bridge-2.0.so.0";  // ATK itself comes with it

struct Functions {
    std::string error;
#define MIRELDA_ATK_SLOT(result, name, parameters, arguments, fallback) decltype(&::name) name = nullptr;
    MIRELDA_ATK_FUNCTIONS(MIRELDA_ATK_SLOT)
#undef MIRELDA_ATK_SLOT
};

Functions load()
{
    Functions loaded;
    void* library = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = ::dlerror();
        loaded.error = std::string("the accessibility bridge could not be loaded (") + (why ? why : kLibrary) + ")";
        return loaded;
    }
    std::string missing;
#define MIRELDA_ATK_FIND(result, name, parameters, arguments, fallback) \
    loaded.name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name)); \
    if (!loaded.name) missing += (missing.empty() ? "" : ", ") + std::string(#name);
    MIRELDA_ATK_FUNCTIONS(MIRELDA_ATK_FIND)
#undef MIRELDA_ATK_FIND
    if (!missing.empty()) {
        // A library without all of them is not used at all.
        ::dlclose(library);
        Functions none;
        none.error = std::string("the accessibility bridge could not be used (") + kLibrary + " has no " + missing + ")";
        return none;
    }
    return loaded;  // kept loaded for the rest of the process, as a linked library is
}

// Loaded once, by whichever thread calls first; the others wait for it.
const Functions& functions()
{
    static const Functions loaded = load();
    return loaded;
}

}  // namespace

bool AccessibilityLibrary::load(std::string* error)
{
    const Functions& loaded = functions();
    if (loaded.atk_object_get_type) return true;
    if (error) *error = loaded.error;
    return false;
}

#define MIRELDA_ATK_FORWARD(result, name, parameters, arguments, fallback) \
    extern "C" result name parameters \
    { \
        if (auto function = functions().name) return function arguments; \
        return fallback; \
    }
MIRELDA_ATK_FUNCTIONS(MIRELDA_ATK_FORWARD)
#undef MIRELDA_ATK_FORWARD
