#include "NSObject.h"

#include "NSClassRegistry.h"

#include <boost/container/small_vector.hpp>

#include <cstdint>
#include <cstdio>
#include <cxxabi.h>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>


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

// Every object's key-value registrations, in one table: a registration is a 24-byte record in
// blocks that never move, chained from its object in registration order and reused through a free
// list once removed. Observers and key paths are held once each and named by number. One lock
// guards it all, as objects are made, observed and destroyed on any thread; an object without
// registrations never takes it.
class NSKeyValueObservationTable {
public:
    // Never destroyed: objects held by other static objects may go after it would have.
    static NSKeyValueObservationTable& shared()
    {
        static auto* table = new NSKeyValueObservationTable;
        return *table;
    }

    // The same registration on each object: the observer and the key found once, one lock.
    void add(NSObject* const* objects, std::size_t count, const std::shared_ptr<NSKeyValueObserver>& observer,
             std::string_view keyPath, unsigned options, void* context)
    {
        std::lock_guard lock(mutex_);
        std::optional<std::uint32_t> observerIndex;
        std::uint32_t key = internKey(keyPath) | (options & optionsMask) << optionsShift;
        for (NSObject* object : std::span(objects, count)) {
            if (!object) continue;
            if (observerIndex) ++observers_[*observerIndex].registrations;
            else observerIndex = internObserver(observer);
            link(*object, context, *observerIndex, key);
        }
    }

private:
    void link(NSObject& object, void* context, std::uint32_t observer, std::uint32_t key)
    {
        std::uint32_t index = allocate();
        Registration& added = records_[index];
        added.context = context;
        added.observer = observer;
        added.key = key;
        added.next = 0;
        std::uint32_t first = object.firstObservation_.load(std::memory_order_relaxed);
        if (first == 0) {
            object.firstObservation_.store(index, std::memory_order_relaxed);
            return;
        }
        std::uint32_t last = first;
        while (records_[last].next) last = records_[last].next;
        records_[last].next = index;
    }

public:

    // Like the platform, one call removes the most recent matching registration.
    void remove(NSObject& object, const NSKeyValueObserver* observer, std::string_view keyPath)
    {
        std::lock_guard lock(mutex_);
        auto key = findKey(keyPath);
        if (!key) return;
        std::uint32_t match = 0, beforeMatch = 0;
        for (std::uint32_t previous = 0, index = object.firstObservation_.load(std::memory_order_relaxed); index;
             previous = index, index = records_[index].next) {
            const Registration& r = records_[index];
            if (keyOf(r) == *key && observers_[r.observer].identity == observer) {
                match = index;
                beforeMatch = previous;
            }
        }
        if (match) unlink(object, beforeMatch, match);
    }

    void removeAll(NSObject& object)
    {
        std::lock_guard lock(mutex_);
        std::uint32_t index = object.firstObservation_.exchange(0, std::memory_order_relaxed);
        while (index) {
            std::uint32_t next = records_[index].next;
            release(index);
            index = next;
        }
    }

    // Forgets the registrations whose observers have gone away.
    void removeExpired(NSObject& object)
    {
        std::lock_guard lock(mutex_);
        std::uint32_t previous = 0, index = object.firstObservation_.load(std::memory_order_relaxed);
        while (index) {
            std::uint32_t next = records_[index].next;
            if (observers_[records_[index].observer].observer.expired()) unlink(object, previous, index);
            else previous = index;
            index = next;
        }
    }

    // The registrations whose observers are alive.
    std::size_t liveCount(const NSObject& object)
    {
        std::lock_guard lock(mutex_);
        std::size_t live = 0;
        for (std::uint32_t index = object.firstObservation_.load(std::memory_order_relaxed); index;
             index = records_[index].next)
            live += !observers_[records_[index].observer].observer.expired();
        return live;
    }

    // What a notification needs of a registration, taken before any observer runs.
    struct Pending {
        std::uint32_t index;
        std::uint32_t generation;
        std::weak_ptr<NSKeyValueObserver> observer;
        unsigned options;
        void* context;
    };
    using PendingList = boost::container::small_vector<Pending, 2>;

    PendingList registrationsFor(const NSObject& object, std::string_view keyPath)
    {
        PendingList pending;
        std::lock_guard lock(mutex_);
        auto key = findKey(keyPath);
        if (!key) return pending;
        for (std::uint32_t index = object.firstObservation_.load(std::memory_order_relaxed); index;
             index = records_[index].next) {
            const Registration& r = records_[index];
            if (keyOf(r) == *key)
                pending.push_back({index, r.generation, observers_[r.observer].observer, r.key >> optionsShift, r.context});
        }
        return pending;
    }

    // Whether the registration is still there: one removed meanwhile (and maybe reused) is not.
    bool holds(const Pending& pending)
    {
        std::lock_guard lock(mutex_);
        return records_[pending.index].generation == pending.generation;
    }

private:
    struct Registration {
        void* context = nullptr;
        std::uint32_t observer = 0;    // in observers_
        std::uint32_t key = 0;         // in keys_, with the options in the top byte
        std::uint32_t next = 0;        // the object's next registration, or the next free record
        std::uint32_t generation = 0;  // changes whenever the record is freed
    };
    static_assert(sizeof(Registration) == 24);
    static constexpr unsigned optionsShift = 24;
    static constexpr std::uint32_t optionsMask = 0xFF;

    struct Observer {
        std::weak_ptr<NSKeyValueObserver> observer;
        const NSKeyValueObserver* identity = nullptr;
        std::size_t registrations = 0;
    };

    NSKeyValueObservationTable() { records_.emplace_back(); }  // record 0 stands for none

    static std::uint32_t keyOf(const Registration& r) { return r.key & ((1u << optionsShift) - 1); }

    std::uint32_t allocate()
    {
        if (freeRecords_) {
            std::uint32_t index = freeRecords_;
            freeRecords_ = records_[index].next;
            return index;
        }
        records_.emplace_back();
        return static_cast<std::uint32_t>(records_.size() - 1);
    }

    void unlink(NSObject& object, std::uint32_t previous, std::uint32_t index)
    {
        std::uint32_t next = records_[index].next;
        if (previous) records_[previous].next = next;
        else object.firstObservation_.store(next, std::memory_order_relaxed);
        release(index);
    }

    void release(std::uint32_t index)
    {
        Registration& r = records_[index];
        Observer& observer = observers_[r.observer];
        if (--observer.registrations == 0) {
            auto live = observerIndex_.find(observer.identity);
            if (live != observerIndex_.end() && live->second == r.observer) observerIndex_.erase(live);
            observer = Observer{};
            freeObservers_.push_back(r.observer);
        }
        r.context = nullptr;
        ++r.generation;
        r.next = freeRecords_;
        freeRecords_ = index;
    }

    // The observer's entry, made with its first registration. An entry whose observer has gone
    // (another may now live at the same address) is not this one's.
    std::uint32_t internObserver(const std::shared_ptr<NSKeyValueObserver>& observer)
    {
        auto found = observerIndex_.find(observer.get());
        if (found != observerIndex_.end()) {
            Observer& entry = observers_[found->second];
            if (!entry.observer.owner_before(observer) && !observer.owner_before(entry.observer) &&
                !entry.observer.expired()) {
                ++entry.registrations;
                return found->second;
            }
        }
        std::uint32_t index;
        if (!freeObservers_.empty()) {
            index = freeObservers_.back();
            freeObservers_.pop_back();
        } else {
            index = static_cast<std::uint32_t>(observers_.size());
            observers_.emplace_back();
        }
        observers_[index] = Observer{observer, observer.get(), 1};
        observerIndex_[observer.get()] = index;
        return index;
    }

    // Key paths are few (a handful of property names), and never forgotten.
    std::optional<std::uint32_t> findKey(std::string_view keyPath) const
    {
        for (std::size_t i = 0; i < keys_.size(); ++i)
            if (keys_[i] == keyPath) return static_cast<std::uint32_t>(i);
        return std::nullopt;
    }
    std::uint32_t internKey(std::string_view keyPath)
    {
        if (auto key = findKey(keyPath)) return *key;
        keys_.emplace_back(keyPath);
        return static_cast<std::uint32_t>(keys_.size() - 1);
    }

    // The records in blocks of a few thousand that never move: a large collection observed at once
    // is a dozen allocations, not one per few records.
    class Records {
    public:
        Registration& operator[](std::uint32_t index) { return blocks_[index / perBlock][index % perBlock]; }
        std::size_t size() const { return size_; }
        void emplace_back()
        {
            if (size_ == blocks_.size() * perBlock) blocks_.push_back(std::make_unique<Registration[]>(perBlock));
            blocks_[size_ / perBlock][size_ % perBlock] = Registration{};
            ++size_;
        }

    private:
        static constexpr std::size_t perBlock = 4096;
        std::vector<std::unique_ptr<Registration[]>> blocks_;
        std::size_t size_ = 0;
    };

    std::mutex mutex_;
    Records records_;
    std::uint32_t freeRecords_ = 0;
    std::vector<Observer> observers_;
    std::vector<std::uint32_t> freeObservers_;
    std::unordered_map<const NSKeyValueObserver*, std::uint32_t> observerIndex_;
    std::vector<std::string> keys_;
};

NSObject::~NSObject()
{
    if (firstObservation_.load(std::memory_order_relaxed) != 0) NSKeyValueObservationTable::shared().removeAll(*this);
}

void NSObject::addObserver(const std::shared_ptr<NSKeyValueObserver>& observer, const std::string& keyPath,
                           unsigned options, void* context)
{
    if (!observer) return;
    NSObject* self = this;
    NSKeyValueObservationTable::shared().add(&self, 1, observer, keyPath, options, context);
}

void NSObject::addObserverToEach(std::span<NSObject* const> objects, const std::shared_ptr<NSKeyValueObserver>& observer,
                                 const std::string& keyPath, unsigned options, void* context)
{
    if (!observer || objects.empty()) return;
    NSKeyValueObservationTable::shared().add(objects.data(), objects.size(), observer, keyPath, options, context);
}

void NSObject::removeObserver(const NSKeyValueObserver* observer, const std::string& keyPath)
{
    if (firstObservation_.load(std::memory_order_relaxed) == 0) return;
    NSKeyValueObservationTable::shared().remove(*this, observer, keyPath);
}

std::size_t NSObject::observationCount() const
{
    if (firstObservation_.load(std::memory_order_relaxed) == 0) return 0;
    return NSKeyValueObservationTable::shared().liveCount(*this);
}

void NSObject::notifyObservers(std::string_view keyPath, const std::any& oldValue, const std::any& newValue)
{
    // The registrations are taken first: observers may add or remove registrations, or drop
    // this object, while called. The object is kept alive meanwhile, and a registration removed
    // by an earlier observer is skipped.
    auto& table = NSKeyValueObservationTable::shared();
    auto pending = table.registrationsFor(*this, keyPath);
    if (pending.empty()) return;
    std::shared_ptr<NSObject> keepSelf = weak_from_this().lock();
    std::string key(keyPath);
    for (const auto& registration : pending) {
        if (!table.holds(registration)) continue;
        auto observer = registration.observer.lock();
        if (!observer) continue;
        NSKeyValueChange change;
        if (registration.options & NSKeyValueObservingOptionOld) change.oldValue = oldValue;
        if (registration.options & NSKeyValueObservingOptionNew) change.newValue = newValue;
        observer->observeValueForKeyPath(key, *this, change, registration.context);
    }
    // Forget observers that have gone away.
    table.removeExpired(*this);
}
