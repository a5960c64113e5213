#include "NSObject.h"

#include "NSClassRegistry.h"

#include <cstdio>
#include <cxxabi.h>
#include <functional>
#include <typeinfo>

NSObject::~NSObject() = default;

std::string NSObject::className() const
{
    if (auto registered = NSClassRegistry::nameForType(typeid(*this))) return *registered;
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : typeid(*this).name();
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
    return std::hash<const void*>{}(this);
}

void NSObject::addObserver(const std::shared_ptr<NSKeyValueObserver>& observer, const std::string& keyPath,
                           unsigned options, void* context)
{
    if (!observer) return;
    if (!observations_) observations_ = std::make_shared<std::vector<std::shared_ptr<Observation>>>();
    observations_->push_back(std::make_shared<Observation>(
        Observation{observer, observer.get(), keyPath, options, context}));
}

void NSObject::removeObserver(const NSKeyValueObserver* observer, const std::string& keyPath)
{
    if (!observations_) return;
    auto& list = *observations_;
    // Like the platform, one call removes the most recent matching registration.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if ((*it)->identity == observer && (*it)->keyPath == keyPath) {
            (*it)->removed = true;
            list.erase(std::next(it).base());
            return;
        }
    }
}

std::size_t NSObject::observationCount() const
{
    std::size_t count = 0;
    if (observations_)
        for (auto& o : *observations_)
            if (!o->observer.expired()) ++count;
    return count;
}

void NSObject::notifyObservers(std::string_view keyPath, const std::any& oldValue, const std::any& newValue)
{
    // Work on a snapshot: observers may add or remove registrations, or drop this object, while called.
    auto keepList = observations_;
    auto snapshot = *keepList;
    std::shared_ptr<NSObject> keepSelf = weak_from_this().lock();
    for (auto& o : snapshot) {
        if (o->removed || o->keyPath != keyPath) continue;
        auto observer = o->observer.lock();
        if (!observer) continue;
        NSKeyValueChange change;
        if (o->options & NSKeyValueObservingOptionOld) change.oldValue = oldValue;
        if (o->options & NSKeyValueObservingOptionNew) change.newValue = newValue;
        observer->observeValueForKeyPath(o->keyPath, *this, change, o->context);
    }
    // Forget observers that have gone away.
    auto& list = *keepList;
    std::erase_if(list, [](const std::shared_ptr<Observation>& o) { return o->observer.expired(); });
}
