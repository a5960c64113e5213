#pragma once
// The class registry: classes found by name (NSClassFromString) and named (NSStringFromClass).
// A class registers itself once, in its own source, with MIRELDA_REGISTER_CLASS.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>

class NSObject;

struct NSClass {
    std::string name;
    std::type_index type;
    // Makes a fresh instance with the class's default construction; empty when the class has none.
    std::function<std::shared_ptr<NSObject>()> make;
    // The registered superclass, when the class named one.
    const NSClass* superclass = nullptr;

    bool isSubclassOf(const NSClass& other) const;
};

class NSClassRegistry {
public:
    // Registers (or replaces) the class under its name; returns the stored entry.
    static const NSClass& registerClass(NSClass cls);
    static const NSClass* classNamed(const std::string& name);
    static const NSClass* classForType(std::type_index type);
    static std::optional<std::string> nameForType(std::type_index type);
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
#define MIRELDA_REGISTER_CLASS(Class)                                                           \
    static const NSClass& MIRELDA_CONCAT(mireldaClassEntry_, Class) = NSClassRegistry::registerClass( \
        NSClass{#Class, std::type_index(typeid(Class)), ::mirelda::detail::defaultFactory<Class>()})
