/*
 * Gives objects a class name, a description, an identity hash and key-value observation. The first
 * addObserver creates the observation list; a setter's announcement ends in notifyObservers, which
 * walks a copy of the entries and checks each against the live list by serial. Nothing here locks,
 * so callers must keep one object's registrations and announcements from running at the same time.
 */
#include "NSObject.h"

#include "NSClassRegistry.h"

#include <boost/container/small_vector.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cxxabi.h>
#include <functional>
#include <typeinfo>

NSObject::~NSObject() = default;

std::string NSObject::className() const
{
    // typeid sees the dynamic type, so a subclass gets its own name without overriding this.
    if (auto registered = NSClassRegistry::nameForType(typeid(*this))) return *registered;
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : typeid(*this).name();
    // The demangler allocates its result with malloc, so it is copied into name first and then
    // freed; on failure this frees null, which does nothing.
    std::free(demangled);
    return name;
}

std::string NSObject::description() const
{
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "<" + className() + ": " + address + ">";
}

std::size_t NSObject::hash() const
{
    // Agrees with the default isEqual, which compares identity; a subclass that overrides one must
    // override the other.
    return std::hash<const void*>{}(this);
}

struct NSObject::ObservationList {
    struct Entry {
        std::weak_ptr<NSKeyValueObserver> observer;
        const NSKeyValueObserver* identity;
        std::string keyPath;
        unsigned options;
        void* context;
        std::uint64_t serial;  // tells a registration from a later one of the same observer and key
    };
    boost::container::small_vector<Entry, 1> entries;
    std::uint64_t nextSerial = 0;

    bool holds(std::uint64_t serial) const
    {
        return std::any_of(entries.begin(), entries.end(), [&](const Entry& e) { return e.serial == serial; });
    }
};

void NSObject::addObserver(const std::shared_ptr<NSKeyValueObserver>& observer, const std::string& keyPath,
                           unsigned options, void* context)
{
    if (!observer) return;
    if (!observations_) observations_ = std::make_shared<ObservationList>();
    // Duplicates are kept: the same observer and key added twice is told twice and needs two
    // removals.
    observations_->entries.push_back({observer, observer.get(), keyPath, options, context, observations_->nextSerial++});
}

void NSObject::removeObserver(const NSKeyValueObserver* observer, const std::string& keyPath)
{
    if (!observations_) return;
    auto& list = observations_->entries;
    // Like the platform, one call removes the most recent matching registration.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (it->identity == observer && it->keyPath == keyPath) {
            // A reverse iterator's base lies one past its element, so the next one's base is the
            // element itself: for the last of three, it.base() is end() and std::next(it).base()
            // is index 2.
            list.erase(std::next(it).base());
            return;
        }
    }
}

std::size_t NSObject::observationCount() const
{
    if (!observations_) return 0;
    const auto& list = observations_->entries;
    return static_cast<std::size_t>(
        std::count_if(list.begin(), list.end(), [](const auto& o) { return !o.observer.expired(); }));
}

// Entries of dead observers still count here, until a notification sweeps them out.
bool NSObject::hasRegistrations() const { return observations_ && !observations_->entries.empty(); }

// The list must exist, since it is used unchecked; didChangeValueForKey makes sure of that.
void NSObject::notifyObservers(std::string_view keyPath, const std::any& oldValue, const std::any& newValue)
{
    // Work on a snapshot: observers may add or remove registrations, or drop this object, while
    // called. The list itself is kept alive meanwhile, and a registration removed by an earlier
    // observer (no longer in it) is skipped.
    auto keepList = observations_;
    const auto snapshot = keepList->entries;
    // Null when no shared_ptr owns this object; then nothing here keeps it alive during the calls.
    std::shared_ptr<NSObject> keepSelf = weak_from_this().lock();
    for (const auto& o : snapshot) {
        // If an observer removes serial 4 and registers again as 9, the copied entry 4 is skipped
        // and 9 waits for the next change.
        if (o.keyPath != keyPath || !keepList->holds(o.serial)) continue;
        auto observer = o.observer.lock();
        if (!observer) continue;
        NSKeyValueChange change;
        if (o.options & NSKeyValueObservingOptionOld) change.oldValue = oldValue;
        if (o.options & NSKeyValueObservingOptionNew) change.newValue = newValue;
        observer->observeValueForKeyPath(o.keyPath, *this, change, o.context);
    }
    // Forget observers that have gone away.
    auto& list = keepList->entries;
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& o) { return o.observer.expired(); }), list.end());
}
