#pragma once

#include <shared_mutex>

namespace zelvane::platform {

// A lock held by any number of readers or by one writer, not recursive, with
// the names of the standard shared-mutex requirements so std::unique_lock and
// std::shared_lock take it. Allocates nothing; never fails.
class ReaderWriterLock {
public:
    void lock() { mutex.lock(); }
    void unlock() { mutex.unlock(); }
    void lock_shared() { mutex.lock_shared(); }
    void unlock_shared() { mutex.unlock_shared(); }

private:
    std::shared_mutex mutex;
};

} // namespace zelvane::platform
