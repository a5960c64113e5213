#pragma once
// A session bus of the test's own (a dbus-daemon that starts no services by itself), its address
// in the environment for the test's life, with or without a Secret Service on it: a
// gnome-keyring-daemon whose login keyring it makes and unlocks with a password given on its
// standard input, its files in a folder of the session's own, never the user's.

#include "TestSupport.h"

#include <sys/types.h>

#include <optional>
#include <string>

namespace mirelda::test {

class SecretServiceSession {
public:
    enum class Service { keyring, none };

    explicit SecretServiceSession(Service service);
    ~SecretServiceSession();
    SecretServiceSession(const SecretServiceSession&) = delete;
    SecretServiceSession& operator=(const SecretServiceSession&) = delete;

    // The bus runs, and the keyring asked for owns its name on it; otherwise why not.
    bool isReady() const { return failure_.empty(); }
    const std::string& failure() const { return failure_; }
    const std::string& address() const { return address_; }

    // Ends the keyring, leaving the bus without a Secret Service.
    void stopSecretService();

private:
    bool secretServiceIsOnTheBus() const;

    TemporaryDirectory folder_;
    pid_t bus_ = -1;
    pid_t keyring_ = -1;
    std::string address_;
    std::string failure_;
    std::optional<ScopedEnvironment> environment_;
};

}  // namespace mirelda::test
