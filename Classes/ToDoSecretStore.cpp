#include "ToDoSecretStore.h"

#include "NSLocalizedString.h"

#include <libsecret/secret.h>

#include <cstring>
#include <memory>

namespace {

const SecretSchema* accountSchema()
{
    static const SecretSchema schema = {
        ToDoSecretStore::kSchemaName,
        SECRET_SCHEMA_NONE,
        {
            {"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

struct ErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
struct ObjectDeleter {
    void operator()(void* object) const { g_object_unref(object); }
};
struct TableDeleter {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct ValueDeleter {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};

ToDoSecretStore::Result noSecretStore(std::string reason)
{
    ToDoSecretStore::Result result;
    result.outcome = ToDoSecretStore::Outcome::noSecretStore;
    result.reason = std::move(reason);
    return result;
}

// What went wrong, as a person can read it.
ToDoSecretStore::Result failure(GError* error)
{
    if (!error) return noSecretStore(NSLocalizedString("the secret store failed"));
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT))
        return noSecretStore(NSLocalizedString("there is no secret store (Secret Service) on the session bus"));
    if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED) ||
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return noSecretStore(NSLocalizedString("the keyring is locked"));
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT))
        return noSecretStore(NSLocalizedString("the secret store did not answer"));
    // The bus itself cannot be reached, or went away during the call.
    if (error->domain == G_IO_ERROR && !g_dbus_error_is_remote_error(error))
        return noSecretStore(NSLocalizedString("the session bus could not be reached, so no secret store"));
    if (g_dbus_error_is_remote_error(error)) g_dbus_error_strip_remote_error(error);
    return noSecretStore(NSLocalizedStringWithArgument("the secret store failed (%s)", error->message));
}

// A connection of its own to the session bus the environment names now, and the Secret Service
// seen through it; none (and why) where there is no bus.
std::unique_ptr<SecretService, ObjectDeleter> openService(ToDoSecretStore::Result& whyNot)
{
    GError* rawError = nullptr;
    // Where the environment names no bus, GLib would try to start one for an X display: a
    // session without a bus has no secret store, and none is started for it.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    std::string addressText;
    if (address && *address) {
        addressText = address;
    } else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        std::string socket = std::string(runtime) + "/bus";
        if (g_file_test(socket.c_str(), G_FILE_TEST_EXISTS)) addressText = "unix:path=" + socket;
    }
    if (addressText.empty()) {
        whyNot = noSecretStore(NSLocalizedString("there is no session bus, so no secret store"));
        return nullptr;
    }
    // A service object of this call's own rather than libsecret's shared one, so that every call
    // sees the bus as it is now. Its connection is GLib's shared one for the session bus, which
    // goes when the last user lets it go; the bus ending must not end Mirelda with it.
    auto* service = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_NONE, nullptr, &rawError);
    std::unique_ptr<GError, ErrorDeleter> error(rawError);
    if (!service) {
        whyNot = failure(error.get());
        return nullptr;
    }
    if (auto* connection = g_dbus_proxy_get_connection(G_DBUS_PROXY(service)))
        g_dbus_connection_set_exit_on_close(connection, false);
    return std::unique_ptr<SecretService, ObjectDeleter>(service);
}

std::unique_ptr<GHashTable, TableDeleter> attributesFor(const std::string& serverURL, const std::string& user)
{
    std::unique_ptr<GHashTable, TableDeleter> attributes(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    g_hash_table_insert(attributes.get(), g_strdup("server"), g_strdup(serverURL.c_str()));
    g_hash_table_insert(attributes.get(), g_strdup("user"), g_strdup(user.c_str()));
    return attributes;
}

ToDoSecretStore::Result done()
{
    ToDoSecretStore::Result result;
    result.outcome = ToDoSecretStore::Outcome::done;
    return result;
}

}  // namespace

ToDoSecretStore::Result ToDoSecretStore::storePassword(const std::string& serverURL, const std::string& user,
                                                       const std::string& password)
{
    Result whyNot;
    auto service = openService(whyNot);
    if (!service) return whyNot;
    std::string label = user.empty() ? NSLocalizedStringWithArgument("Mirelda: %s", serverURL)
                                     : NSLocalizedStringWithArgument("Mirelda: %s", user + " @ " + serverURL);
    std::unique_ptr<SecretValue, ValueDeleter> value(secret_value_new(password.c_str(), -1, "text/plain"));
    GError* rawError = nullptr;
    bool stored = secret_service_store_sync(service.get(), accountSchema(), attributesFor(serverURL, user).get(),
                                            SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(), nullptr, &rawError);
    std::unique_ptr<GError, ErrorDeleter> error(rawError);
    if (!stored) return failure(error.get());
    return done();
}

ToDoSecretStore::Result ToDoSecretStore::lookupPassword(const std::string& serverURL, const std::string& user)
{
    Result whyNot;
    auto service = openService(whyNot);
    if (!service) return whyNot;
    GError* rawError = nullptr;
    std::unique_ptr<SecretValue, ValueDeleter> value(
        secret_service_lookup_sync(service.get(), accountSchema(), attributesFor(serverURL, user).get(), nullptr,
                                   &rawError));
    std::unique_ptr<GError, ErrorDeleter> error(rawError);
    if (error) return failure(error.get());
    Result result;
    if (!value) {
        result.outcome = Outcome::notFound;
        return result;
    }
    gsize length = 0;
    const gchar* secret = secret_value_get(value.get(), &length);
    result.outcome = Outcome::done;
    result.password = std::string(secret ? secret : "", secret ? length : 0);
    return result;
}

ToDoSecretStore::Result ToDoSecretStore::clearPassword(const std::string& serverURL, const std::string& user)
{
    Result whyNot;
    auto service = openService(whyNot);
    if (!service) return whyNot;
    GError* rawError = nullptr;
    // False without an error: there was nothing to remove, which is what was asked.
    secret_service_clear_sync(service.get(), accountSchema(), attributesFor(serverURL, user).get(), nullptr, &rawError);
    std::unique_ptr<GError, ErrorDeleter> error(rawError);
    if (error) return failure(error.get());
    return done();
}
