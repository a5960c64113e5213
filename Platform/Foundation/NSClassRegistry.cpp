#include "NSClassRegistry.h"

#include "NSObject.h"

#include <map>
#include <mutex>
#include <unordered_map>

namespace {
struct Registry {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<NSClass>> byName;
    std::unordered_map<std::type_index, const NSClass*> byType;
};

Registry& registry()
{
    static Registry instance;  // made on first use, so registration order across sources does not matter
    return instance;
}
}  // namespace

bool NSClass::isSubclassOf(const NSClass& other) const
{
    for (const NSClass* c = this; c; c = c->superclass)
        if (c == &other) return true;
    return false;
}

const NSClass& NSClassRegistry::registerClass(NSClass cls)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto& slot = r.byName[cls.name];
    if (slot) {
        *slot = std::move(cls);
    } else {
        slot = std::make_unique<NSClass>(std::move(cls));
    }
    r.byType.insert_or_assign(slot->type, slot.get());
    return *slot;
}

const NSClass* NSClassRegistry::classNamed(const std::string& name)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.byName.find(name);
    return it == r.byName.end() ? nullptr : it->second.get();
}

const NSClass* NSClassRegistry::classForType(std::type_index type)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.byType.find(type);
    return it == r.byType.end() ? nullptr : it->second;
}

std::optional<std::string> NSClassRegistry::nameForType(std::type_index type)
{
    if (auto* cls = classForType(type)) return cls->name;
    return std::nullopt;
}

const NSClass* NSClassFromString(const std::string& name)
{
    return NSClassRegistry::classNamed(name);
}

std::string NSStringFromClass(const NSClass& cls)
{
    return cls.name;
}

std::string NSStringFromClass(const NSObject& object)
{
    return object.className();
}
