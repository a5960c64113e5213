#pragma once
// The root of the platform's reference-counted objects: identity, description,
// and key-value observation of the properties a subclass announces.

#include <any>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class NSObject;

// What an observer is told: the old and new values with option 3 (NSKeyValueObservingOptionNew | Old).
struct NSKeyValueChange {
    std::any oldValue;  // NSKeyValueChangeOldKey
    std::any newValue;  // NSKeyValueChangeNewKey
};

enum NSKeyValueObservingOptions : unsigned {
    NSKeyValueObservingOptionNew = 0x01,
    NSKeyValueObservingOptionOld = 0x02,
};

// Implemented by whoever observes; registrations hold it weakly.
class NSKeyValueObserver {
public:
    virtual ~NSKeyValueObserver() = default;
    virtual void observeValueForKeyPath(const std::string& keyPath, NSObject& object,
                                        const NSKeyValueChange& change, void* context) = 0;
};

class NSObject : public std::enable_shared_from_this<NSObject> {
public:
    NSObject() = default;
    NSObject(const NSObject&) = delete;
    NSObject& operator=(const NSObject&) = delete;
    virtual ~NSObject();

    // The name the class is registered under (NSStringFromClass); the demangled C++ name otherwise.
    virtual std::string className() const;
    // "<ClassName: 0x...>", the platform's default description.
    virtual std::string description() const;
    virtual bool isEqual(const NSObject* other) const { return other == this; }
    virtual std::size_t hash() const;

    // Key-value observation. The registration is dropped when either side goes away:
    // it lives in this object, and a destroyed observer is skipped and forgotten.
    void addObserver(const std::shared_ptr<NSKeyValueObserver>& observer, const std::string& keyPath,
                     unsigned options, void* context);
    // The same registration on each of many objects (null ones skipped), made in one pass.
    static void addObserverToEach(std::span<NSObject* const> objects, const std::shared_ptr<NSKeyValueObserver>& observer,
                                  const std::string& keyPath, unsigned options, void* context);
    // Removing a registration that does not exist does nothing.
    void removeObserver(const NSKeyValueObserver* observer, const std::string& keyPath);
    std::size_t observationCount() const;

protected:
    // Whether anyone observes this object: a setter whose values cost something to make makes
    // them only then.
    bool isObserved() const { return firstObservation_.load(std::memory_order_relaxed) != 0; }

    // Called by a property's setter after storing the new value; tells every live
    // observer of keyPath, in registration order, synchronously. Setters run for every
    // event read from a file, so the values are boxed only when someone observes.
    template <typename Old, typename New>
    void didChangeValueForKey(std::string_view keyPath, Old&& oldValue, const New& newValue)
    {
        if (firstObservation_.load(std::memory_order_relaxed) == 0) return;
        notifyObservers(keyPath, std::any(std::forward<Old>(oldValue)), std::any(newValue));
    }

private:
    void notifyObservers(std::string_view keyPath, const std::any& oldValue, const std::any& newValue);

    // The registrations are not kept in the object but in one table shared by every object,
    // 24 bytes each with no allocation of their own (the root screen observes every event of a
    // large list): this is the object's first one there, in registration order, or 0 for none.
    friend class NSKeyValueObservationTable;
    std::atomic<std::uint32_t> firstObservation_{0};
};

// Observing every object of a collection of shared objects (null ones skipped), in one pass.
template <typename Objects>
void addObserverToObjects(const Objects& objects, const std::shared_ptr<NSKeyValueObserver>& observer,
                          const std::string& keyPath, unsigned options, void* context)
{
    // A few hundred at a time: a list of every object of a large collection would be memory of
    // its own, first touched here.
    constexpr std::size_t batch = 512;
    NSObject* targets[batch];
    std::size_t count = 0;
    for (const auto& object : objects) {
        targets[count++] = object.get();
        if (count == batch) {
            NSObject::addObserverToEach(std::span(targets, count), observer, keyPath, options, context);
            count = 0;
        }
    }
    if (count) NSObject::addObserverToEach(std::span(targets, count), observer, keyPath, options, context);
}

// Observing the elements of an array, as the platform's array additions do.
template <typename T>
void addObserverToObjectsAtIndexes(const std::vector<std::shared_ptr<T>>& array,
                                   const std::vector<std::size_t>& indexes,
                                   const std::shared_ptr<NSKeyValueObserver>& observer,
                                   const std::string& keyPath, unsigned options, void* context)
{
    for (std::size_t i : indexes)
        if (i < array.size() && array[i]) array[i]->addObserver(observer, keyPath, options, context);
}

template <typename T>
void removeObserverFromObjectsAtIndexes(const std::vector<std::shared_ptr<T>>& array,
                                        const std::vector<std::size_t>& indexes,
                                        const NSKeyValueObserver* observer, const std::string& keyPath)
{
    for (std::size_t i : indexes)
        if (i < array.size() && array[i]) array[i]->removeObserver(observer, keyPath);
}
