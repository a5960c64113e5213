#include "NSMonitor.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

struct Monitor {
    std::recursive_mutex mutex;
    // Threads that hold the monitor or wait for it, counted once per enter; the entry goes away
    // at zero, so objects that come and go leave nothing behind.
    std::size_t users = 0;
};

struct MonitorTable {
    std::mutex mutex;
    std::unordered_map<const void*, std::unique_ptr<Monitor>> monitors;
};

MonitorTable& table()
{
    static MonitorTable instance;
    return instance;
}

}  // namespace

void NSMonitor::enter(const void* object)
{
    if (!object) return;
    Monitor* monitor;
    {
        auto& t = table();
        std::lock_guard guard(t.mutex);
        auto& slot = t.monitors[object];
        if (!slot) slot = std::make_unique<Monitor>();
        monitor = slot.get();
        ++monitor->users;
    }
    // Waits outside the table's lock, so one busy monitor never blocks the others.
    monitor->mutex.lock();
}

void NSMonitor::leave(const void* object)
{
    if (!object) return;
    auto& t = table();
    std::lock_guard guard(t.mutex);
    auto it = t.monitors.find(object);
    if (it == t.monitors.end()) return;
    it->second->mutex.unlock();
    if (--it->second->users == 0) t.monitors.erase(it);
}

std::size_t NSMonitor::liveMonitorCount()
{
    auto& t = table();
    std::lock_guard guard(t.mutex);
    return t.monitors.size();
}
