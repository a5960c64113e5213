#pragma once
// An account's password, kept in the desktop's secret store (the Secret Service on the session
// bus: GNOME Keyring, KeePassXC, KWallet's bridge) through libsecret, under the schema
// "org.mirelda.Account" with the server's URL and the user name as its attributes. The password
// is never written to a file or a log by Mirelda.
//
// Each call opens a connection of its own to the bus named by the environment at that moment, so
// the calls may come from any thread and a bus that goes away costs only the call under way.
// A session without a secret store (no bus, no Secret Service on it, a service that fails or a
// collection nobody unlocks) is an outcome of its own, with its reason in words, so that callers
// can say so and ask for the password instead.

#include <optional>
#include <string>

class ToDoSecretStore {
public:
    enum class Outcome {
        done,           // stored, found or removed
        notFound,       // the store answers and holds no password for the account
        noSecretStore,  // no store answered, or it failed: reason() says why
    };

    struct Result {
        Outcome outcome = Outcome::noSecretStore;
        // The password found by a lookup (with Outcome::done).
        std::optional<std::string> password;
        // Why no secret store answered, in words ("there is no Secret Service on the session bus").
        std::string reason;

        bool succeeded() const { return outcome == Outcome::done; }
        bool hasNoSecretStore() const { return outcome == Outcome::noSecretStore; }
    };

    // The schema's name, an attribute of every item Mirelda stores.
    static constexpr const char* kSchemaName = "org.mirelda.Account";

    // Stores (or replaces) the password of the account at serverURL for user (empty: none) in the
    // default collection, labelled so that a keyring manager shows whose it is.
    static Result storePassword(const std::string& serverURL, const std::string& user, const std::string& password);
    // The account's password: done with it, notFound, or noSecretStore.
    static Result lookupPassword(const std::string& serverURL, const std::string& user);
    // Removes the account's password; an account with none is done as well.
    static Result clearPassword(const std::string& serverURL, const std::string& user);
};
