#if defined(__linux__)

#include "tests/editor/refused_pidfd_calls.h"

#include <dlfcn.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>

namespace zelvane::test {

namespace {

std::atomic<int> openRefusal{0};
std::atomic<int> waitRefusal{0};

// glibc 2.36 does not name it.
constexpr idtype_t kPidfdId = static_cast<idtype_t>(3); // P_PIDFD

template <typename Function>
Function* libraryCall(const char* name) {
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

} // namespace

RefusedPidfdCalls::RefusedPidfdCalls(int openError, int waitError) {
    openRefusal.store(openError);
    waitRefusal.store(waitError);
}

RefusedPidfdCalls::~RefusedPidfdCalls() {
    openRefusal.store(0);
    waitRefusal.store(0);
}

} // namespace zelvane::test

// Seen by the shared libraries too, though the build hides symbols by default.
#define ZELVANE_INTERPOSED extern "C" __attribute__((visibility("default")))

// Every system call's arguments are six machine words on x86-64 and arm64.
// Like glibc's own syscall, this reads all six whatever the caller passed,
// the last from the caller's stack, which AddressSanitizer would take for
// an overflow.
ZELVANE_INTERPOSED __attribute__((no_sanitize_address)) long syscall(long number, ...) noexcept {
    using Call = long(long, ...);
    static auto* const next = zelvane::test::libraryCall<Call>("syscall");
    va_list list;
    va_start(list, number);
    long arguments[6];
    for (long& argument : arguments) argument = va_arg(list, long);
    va_end(list);
    const int refusal = zelvane::test::openRefusal.load();
    if (number == SYS_pidfd_open && refusal != 0) {
        errno = refusal;
        return -1;
    }
    return next(number, arguments[0], arguments[1], arguments[2], arguments[3], arguments[4], arguments[5]);
}

ZELVANE_INTERPOSED int waitid(idtype_t type, id_t id, siginfo_t* info, int options) {
    using Call = int(idtype_t, id_t, siginfo_t*, int);
    static auto* const next = zelvane::test::libraryCall<Call>("waitid");
    const int refusal = zelvane::test::waitRefusal.load();
    if (type == zelvane::test::kPidfdId && refusal != 0) {
        errno = refusal;
        return -1;
    }
    return next(type, id, info, options);
}

#endif
