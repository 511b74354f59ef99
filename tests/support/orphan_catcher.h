#pragma once

#if defined(__linux__)

#include <chrono>

namespace zelvane::test {

// While it lives, the processes orphaned below this one (the children of
// a child that ended) become its children, as they would become init's,
// so that a test can see whether they end. Those that ended are reaped as
// they are waited for; those still running when it goes are ended and
// reaped with their process groups. Main thread of a process that has no
// other children meanwhile.
class OrphanCatcher {
public:
    OrphanCatcher();
    ~OrphanCatcher();
    OrphanCatcher(const OrphanCatcher&) = delete;
    OrphanCatcher& operator=(const OrphanCatcher&) = delete;

    // Waits until every child of this process has ended, for at most
    // `limit`; whether they all have.
    bool allEndWithin(std::chrono::milliseconds limit) const;
};

} // namespace zelvane::test

#endif
