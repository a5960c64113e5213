#pragma once
// Synchronous notifications: a post runs every matching handler, in registration order,
// before it returns. Observers are not held: a registration whose observer has gone away
// is skipped and forgotten, and one removed during a post is not called again.

#include "NSNotification.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class NSNotificationCenter {
public:
    using Handler = std::function<void(const NSNotification&)>;

    static NSNotificationCenter& defaultCenter();

    // name none: every name; object null: every sender (including none).
    void addObserver(const std::shared_ptr<NSObject>& observer, Handler selector,
                     const std::optional<std::string>& name, const std::shared_ptr<NSObject>& object);

    // The platform's selector form: obj->*method(notification).
    template <typename T>
    void addObserver(const std::shared_ptr<T>& observer, void (T::*method)(const NSNotification&),
                     const std::optional<std::string>& name, const std::shared_ptr<NSObject>& object)
    {
        T* raw = observer.get();
        addObserver(std::static_pointer_cast<NSObject>(observer),
                    [raw, method](const NSNotification& n) { (raw->*method)(n); }, name, object);
    }

    // Removes the observer's registrations that match name (none: any) and object (null: any).
    void removeObserver(const NSObject* observer, const std::optional<std::string>& name = std::nullopt,
                        const NSObject* object = nullptr);

    void postNotificationName(const std::string& name, const std::shared_ptr<NSObject>& object,
                              std::optional<NSUserInfo> userInfo = std::nullopt);

    std::size_t registrationCount() const;

private:
    struct Registration {
        std::weak_ptr<NSObject> observer;
        const NSObject* observerIdentity;
        Handler handler;
        std::optional<std::string> name;
        std::weak_ptr<NSObject> sender;
        const NSObject* senderIdentity;  // null: any sender
        bool removed = false;
    };
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Registration>> registrations_;
};
