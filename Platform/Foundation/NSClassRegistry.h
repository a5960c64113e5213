#pragma once
// The class registry: classes found by name (NSClassFromString) and named (NSStringFromClass).
// A class registers itself once, in its own source, with MIRELDA_REGISTER_CLASS.

#include "NSPropertyListValue.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

class NSObject;

// What an interface-file property can ask of the file being read: another of its objects, by id,
// handed to connect once every object of the file exists. connect returns false when the object
// is of a class the property cannot take, which fails the load.
class NSPropertyReferences {
public:
    virtual ~NSPropertyReferences() = default;
    virtual void objectWithID(const std::string& id, std::function<bool(const std::shared_ptr<NSObject>&)> connect) = 0;
};

struct NSClass {
    std::string name;
    std::type_index type;
    // Makes a fresh instance with the class's default construction; empty when the class has none.
    std::function<std::shared_ptr<NSObject>()> make{};
    // The registered superclass, when the class named one.
    const NSClass* superclass = nullptr;

    // Outlets and actions that interface files connect by name. An outlet setter returns false
    // when the value is of the wrong class; an action is called on the target with its sender.
    using OutletSetter = std::function<bool(NSObject& owner, const std::shared_ptr<NSObject>& value)>;
    using Action = std::function<void(NSObject& target, const std::shared_ptr<NSObject>& sender)>;
    std::map<std::string, OutletSetter> outlets{};
    std::map<std::string, Action> actions{};

    // Interface-file properties by key. A setter decodes the file's value and sets it on the
    // object; it throws (UIKit's UINibValueError) for a value it cannot take. UIKit's
    // UINibProperties.h registers them with one decoder per value type.
    using PropertySetter =
        std::function<void(NSObject& object, const NSPropertyListValue& value, NSPropertyReferences& references)>;
    std::map<std::string, PropertySetter> properties{};
    // Keys an object needs when it is made (a table's style): the factory makes the object from
    // those of them the file gives (possibly none), instead of the default construction.
    using Factory = std::function<std::shared_ptr<NSObject>(const NSPropertyListDictionary& constructionValues)>;
    Factory factory{};
    std::set<std::string> constructionKeys{};

    bool isSubclassOf(const NSClass& other) const;
    // Looked up through the superclass chain; null when no class in it declares the name.
    const OutletSetter* outletNamed(const std::string& name) const;
    const Action* actionNamed(const std::string& name) const;
    const PropertySetter* propertyNamed(const std::string& key) const;
    // The nearest class of the chain (this one included) that registered a factory; null if none.
    const NSClass* factoryClass() const;
};

class NSClassRegistry {
public:
    // Registers (or replaces) the class under its name; returns the stored entry.
    static const NSClass& registerClass(NSClass cls);
    static const NSClass* classNamed(const std::string& name);
    static const NSClass* classForType(std::type_index type);
    static std::optional<std::string> nameForType(std::type_index type);
    // Adds to a registered class (registering it on first mention, without factory).
    static void registerOutlet(const std::string& className, std::type_index type, const std::string& outlet,
                               NSClass::OutletSetter setter);
    static void registerAction(const std::string& className, std::type_index type, const std::string& action,
                               NSClass::Action call);
    static void registerProperty(const std::string& className, std::type_index type, const std::string& key,
                                 NSClass::PropertySetter setter);
    static void registerFactory(const std::string& className, std::type_index type, std::set<std::string> keys,
                                NSClass::Factory factory);
    static void setSuperclass(const std::string& className, const std::string& superclassName);

    // The classes a library's sources register, listed from them at build time into an object
    // that every program linking the library takes whole (mirelda_expect_registered_classes in
    // CMake); listing a library again replaces its list.
    static void expectClasses(const std::string& library, std::vector<std::string> classNames);
    // "Name (library)" for each listed class that is not registered, in the lists' order: the
    // registrations a plain link of a library dropped. The application's launch refuses to go
    // on with any missing, naming them.
    static std::vector<std::string> missingExpectedClasses();
};

// None when no class of that name is registered.
const NSClass* NSClassFromString(const std::string& name);
std::string NSStringFromClass(const NSClass& cls);
std::string NSStringFromClass(const NSObject& object);

namespace mirelda::detail {
template <typename T>
std::function<std::shared_ptr<NSObject>()> defaultFactory()
{
    if constexpr (std::is_default_constructible_v<T>)
        return [] { return std::static_pointer_cast<NSObject>(std::make_shared<T>()); };
    else
        return {};
}
}  // namespace mirelda::detail

#define MIRELDA_CONCAT_INNER(a, b) a##b
#define MIRELDA_CONCAT(a, b) MIRELDA_CONCAT_INNER(a, b)

// MIRELDA_REGISTER_CLASS(ToDoListViewCell) in ToDoListViewCell.cpp.
#define MIRELDA_REGISTER_CLASS(Class)                                                                  \
    static const bool MIRELDA_CONCAT(mireldaClassEntry_, Class) = (NSClassRegistry::registerClass(    \
        NSClass{#Class, std::type_index(typeid(Class)), ::mirelda::detail::defaultFactory<Class>()}), true)

// MIRELDA_REGISTER_SUBCLASS(CategoriesViewController, UIViewController): outlets and actions of
// the superclass are found through the subclass too.
#define MIRELDA_REGISTER_SUBCLASS(Class, Super)                                                        \
    static const bool MIRELDA_CONCAT(mireldaClassEntry_, Class) = (NSClassRegistry::registerClass(    \
        NSClass{#Class, std::type_index(typeid(Class)), ::mirelda::detail::defaultFactory<Class>()}), \
        NSClassRegistry::setSuperclass(#Class, #Super), true)

// MIRELDA_REGISTER_OUTLET(MireldaAppDelegate, window, UIWindow, setWindow): the interface file's
// outlet "window" is connected with setWindow(std::shared_ptr<UIWindow>).
#define MIRELDA_REGISTER_OUTLET(Class, outlet, ValueClass, setter)                                     \
    static const bool MIRELDA_CONCAT(mireldaOutlet_##Class##_, outlet) = (NSClassRegistry::registerOutlet( \
        #Class, std::type_index(typeid(Class)), #outlet,                                              \
        [](NSObject& owner, const std::shared_ptr<NSObject>& value) {                                  \
            auto typed = std::dynamic_pointer_cast<ValueClass>(value);                                 \
            if (value && !typed) return false;                                                         \
            static_cast<Class&>(owner).setter(typed);                                                  \
            return true;                                                                               \
        }), true)

// MIRELDA_REGISTER_ACTION(EventDetailViewController, save): calls save(sender) on the target,
// where save takes const std::shared_ptr<NSObject>&.
#define MIRELDA_REGISTER_ACTION(Class, action)                                                         \
    static const bool MIRELDA_CONCAT(mireldaAction_##Class##_, action) = (NSClassRegistry::registerAction( \
        #Class, std::type_index(typeid(Class)), #action,                                              \
        [](NSObject& target, const std::shared_ptr<NSObject>& sender) {                                \
            static_cast<Class&>(target).action(sender);                                                \
        }), true)
