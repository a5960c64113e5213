#pragma once
// The monitor of an object, as the platform's @synchronized gives it: a recursive lock that
// belongs to one object, found by the object's address. Any object can serve; nothing has to be
// declared on it. A monitor exists while some thread holds it or waits for it.

#include <cstddef>

class NSMonitor {
public:
    // Blocks until this thread holds the object's monitor; a thread may enter it again.
    // A null object has no monitor: entering and leaving it do nothing.
    static void enter(const void* object);
    // Undoes one enter by this thread.
    static void leave(const void* object);
    // How many objects have a monitor at this moment (held or waited for).
    static std::size_t liveMonitorCount();
};

// @synchronized (object) { ... }: holds the monitor for a scope, also when the scope is left by
// an exception.
class NSSynchronized {
public:
    explicit NSSynchronized(const void* object) : object_(object) { NSMonitor::enter(object_); }
    ~NSSynchronized() { NSMonitor::leave(object_); }
    NSSynchronized(const NSSynchronized&) = delete;
    NSSynchronized& operator=(const NSSynchronized&) = delete;

private:
    const void* object_;
};
