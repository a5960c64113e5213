#pragma once
// The platform's plain lock: lock and unlock from the same thread, not recursive. It meets the
// standard's Lockable requirements, so std::lock_guard and std::unique_lock take it.

#include <mutex>

class NSLock {
public:
    NSLock() = default;
    NSLock(const NSLock&) = delete;
    NSLock& operator=(const NSLock&) = delete;

    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    bool tryLock() { return mutex_.try_lock(); }
    bool try_lock() { return tryLock(); }

private:
    std::mutex mutex_;
};
