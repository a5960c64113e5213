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
    std::map<std::string, std::vector<std::string>> expected;  // by library
};

Registry& registry()
{
    static Registry instance;  // made on first use, so registration order across sources does not matter
    return instance;
}
}  // namespace

bool NSClass::isSubclassOf(const NSClass& other) const
{
    // Starts at the class itself, so a class counts as its own subclass. Comparing addresses is
    // enough because a name has a single stored entry.
    for (const NSClass* c = this; c; c = c->superclass)
        if (c == &other) return true;
    return false;
}

const NSClass::OutletSetter* NSClass::outletNamed(const std::string& outlet) const
{
    // The nearest declaration wins: a subclass that registers the same outlet name hides its
    // superclass's setter.
    for (const NSClass* c = this; c; c = c->superclass)
        if (auto it = c->outlets.find(outlet); it != c->outlets.end()) return &it->second;
    return nullptr;
}

const NSClass::Action* NSClass::actionNamed(const std::string& action) const
{
    for (const NSClass* c = this; c; c = c->superclass)
        if (auto it = c->actions.find(action); it != c->actions.end()) return &it->second;
    return nullptr;
}

const NSClass::PropertySetter* NSClass::propertyNamed(const std::string& key) const
{
    for (const NSClass* c = this; c; c = c->superclass)
        if (auto it = c->properties.find(key); it != c->properties.end()) return &it->second;
    return nullptr;
}

const NSClass* NSClass::factoryClass() const
{
    // Returns the class rather than the factory, so that the caller also gets the constructionKeys
    // that belong to it.
    for (const NSClass* c = this; c; c = c->superclass)
        if (c->factory) return c;
    return nullptr;
}

namespace {
// The entry for a class, made on first mention: registrations of outlets may run before the class's own.
NSClass& entryLocked(Registry& r, const std::string& name, std::type_index type)
{
    auto& slot = r.byName[name];
    if (!slot) slot = std::make_unique<NSClass>(NSClass{name, type, {}});
    // Overwrites the void type of a placeholder that setSuperclass made; until then the class
    // cannot be found by type.
    slot->type = type;
    r.byType.insert_or_assign(type, slot.get());
    return *slot;
}
}  // namespace

const NSClass& NSClassRegistry::registerClass(NSClass cls)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    NSClass& entry = entryLocked(r, cls.name, cls.type);
    // Default construction is replaced even by an empty function, whereas the members below are
    // merged, so outlets, actions or a superclass registered earlier survive.
    entry.make = std::move(cls.make);
    if (cls.superclass) entry.superclass = cls.superclass;
    for (auto& [name, setter] : cls.outlets) entry.outlets[name] = std::move(setter);
    for (auto& [name, call] : cls.actions) entry.actions[name] = std::move(call);
    for (auto& [key, setter] : cls.properties) entry.properties[key] = std::move(setter);
    // The registration macros pass no factory; without this test they would wipe one that
    // registerFactory had stored before.
    if (cls.factory) {
        entry.factory = std::move(cls.factory);
        entry.constructionKeys = std::move(cls.constructionKeys);
    }
    return entry;
}

void NSClassRegistry::registerOutlet(const std::string& className, std::type_index type, const std::string& outlet,
                                     NSClass::OutletSetter setter)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    entryLocked(r, className, type).outlets[outlet] = std::move(setter);
}

void NSClassRegistry::registerAction(const std::string& className, std::type_index type, const std::string& action,
                                     NSClass::Action call)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    entryLocked(r, className, type).actions[action] = std::move(call);
}

void NSClassRegistry::registerProperty(const std::string& className, std::type_index type, const std::string& key,
                                       NSClass::PropertySetter setter)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    entryLocked(r, className, type).properties[key] = std::move(setter);
}

void NSClassRegistry::registerFactory(const std::string& className, std::type_index type, std::set<std::string> keys,
                                      NSClass::Factory factory)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    NSClass& entry = entryLocked(r, className, type);
    entry.factory = std::move(factory);
    entry.constructionKeys = std::move(keys);
}

void NSClassRegistry::setSuperclass(const std::string& className, const std::string& superclassName)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto sub = r.byName.find(className);
    // An unknown subclass is ignored silently, which is why MIRELDA_REGISTER_SUBCLASS calls
    // registerClass first.
    if (sub == r.byName.end()) return;
    // The superclass may register later; keep a placeholder entry it will fill in.
    auto& slot = r.byName[superclassName];
    if (!slot) slot = std::make_unique<NSClass>(NSClass{superclassName, std::type_index(typeid(void)), {}});
    // Adding the superclass above leaves sub valid, since inserting into a std::map does not
    // invalidate iterators.
    sub->second->superclass = slot.get();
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
    // classForType takes the mutex itself; it is not recursive, so this must not be called with
    // the lock held.
    if (auto* cls = classForType(type)) return cls->name;
    return std::nullopt;
}

void NSClassRegistry::expectClasses(const std::string& library, std::vector<std::string> classNames)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.expected[library] = std::move(classNames);
}

std::vector<std::string> NSClassRegistry::missingExpectedClasses()
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::vector<std::string> missing;
    for (const auto& [library, names] : r.expected)
        for (const auto& name : names)
            if (!r.byName.count(name)) missing.push_back(name + " (" + library + ")");
    return missing;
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
