#pragma once

#if defined(_WIN32)
#include "editor/platform/win32_api.h"
#else
#include <shared_mutex>
#endif

namespace zelvane::platform {

// A lock held by any number of readers or by one writer, not recursive, with
// the names of the standard shared-mutex requirements so std::unique_lock and
// std::shared_lock take it. Allocates nothing; never fails. On Windows it is
// a slim reader/writer lock, which needs no set-up or release.
class ReaderWriterLock {
public:
#if defined(_WIN32)
    void lock() { AcquireSRWLockExclusive(&srwLock); }
    void unlock() { ReleaseSRWLockExclusive(&srwLock); }
    void lock_shared() { AcquireSRWLockShared(&srwLock); }
    void unlock_shared() { ReleaseSRWLockShared(&srwLock); }

private:
    SRWLOCK srwLock = SRWLOCK_INIT;
#else
    void lock() { mutex.lock(); }
    void unlock() { mutex.unlock(); }
    void lock_shared() { mutex.lock_shared(); }
    void unlock_shared() { mutex.unlock_shared(); }

private:
    std::shared_mutex mutex;
#endif
};

} // namespace zelvane::platform
