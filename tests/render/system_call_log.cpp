/*
 * Stands between this process and the C library for open, close, fsync, rename and fsetxattr: each
 * is defined here with default visibility, so calls from the test binary and from its shared
 * libraries resolve to these definitions first. Each wrapper finds the next definition in lookup
 * order, records a SystemCall if a SystemCallLog is alive, and then hands the call on. The
 * wrappers and the log share two pieces of state, both guarded by one mutex: the recording vector,
 * which exists only between the log's constructor and destructor, and the error that fsetxattr is
 * made to fail with.
 */
#include "tests/render/system_call_log.h"

#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <mutex>
#include <unistd.h>

namespace zelvane::test {

namespace {

// Interposed calls can come from any thread, so every read or write of the recording and of the
// failure error takes this lock.
std::mutex logged;
std::vector<SystemCall>* recording = nullptr;
int settingAttributesFails = 0; // the error fsetxattr fails with; 0: none

template <typename Function>
Function* libraryCall(const char* name) {
    // RTLD_NEXT skips this object and returns the C library's definition, so handing a call on
    // never re-enters the wrapper.
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

// readlink on /proc/self/fd gives the file's path; it writes no terminator, so the returned length
// bounds the string. A closed or unknown descriptor yields an empty path instead.
std::string pathOf(int descriptor) {
    char path[PATH_MAX];
    const ssize_t length =
        readlink(("/proc/self/fd/" + std::to_string(descriptor)).c_str(), path, sizeof path - 1);
    return length < 0 ? std::string() : std::string(path, static_cast<std::size_t>(length));
}

// The log is checked again under the lock because it may have ended since recordingNow; the call
// is then dropped.
void record(SystemCall call) {
    const std::lock_guard lock(logged);
    if (recording != nullptr) recording->push_back(std::move(call));
}

// Lets wrappers skip building a record, and pathOf's readlink, when no log is alive.
bool recordingNow() {
    const std::lock_guard lock(logged);
    return recording != nullptr;
}

int settingAttributesError() {
    const std::lock_guard lock(logged);
    return settingAttributesFails;
}

} // namespace

// Each log starts with an empty recording.
SystemCallLog::SystemCallLog() {
    const std::lock_guard lock(logged);
    recording = new std::vector<SystemCall>;
}

// Resetting the error means fsetxattr passes through again for whatever runs after this log.
SystemCallLog::~SystemCallLog() {
    const std::lock_guard lock(logged);
    delete recording;
    recording = nullptr;
    settingAttributesFails = 0;
}

// Returns a copy made under the lock, so a test can walk it while its own calls keep being
// recorded.
std::vector<SystemCall> SystemCallLog::calls() const {
    const std::lock_guard lock(logged);
    return *recording;
}

void SystemCallLog::failSettingAttributes(int error) {
    const std::lock_guard lock(logged);
    settingAttributesFails = error;
}

} // namespace zelvane::test

using zelvane::test::SystemCall;

// Seen by the shared libraries too (libsndfile's closes), though the build
// hides symbols by default.
#define ZELVANE_INTERPOSED extern "C" __attribute__((visibility("default")))

ZELVANE_INTERPOSED int close(int descriptor) {
    // Looked up once, on the first call; the static's initialisation is thread-safe.
    static auto* const next = zelvane::test::libraryCall<int(int)>("close");
    if (zelvane::test::recordingNow())
        zelvane::test::record(
            {.name = "close", .descriptor = descriptor, .path = {}, .destination = {}, .mode = 0});
    return next(descriptor);
}

ZELVANE_INTERPOSED int fsync(int descriptor) {
    static auto* const next = zelvane::test::libraryCall<int(int)>("fsync");
    if (zelvane::test::recordingNow()) {
        zelvane::test::record({.name = "fsync",
                               .descriptor = descriptor,
                               .path = zelvane::test::pathOf(descriptor),
                               .destination = {},
                               .mode = 0});
    }
    return next(descriptor);
}

ZELVANE_INTERPOSED int rename(const char* from, const char* to) {
    static auto* const next = zelvane::test::libraryCall<int(const char*, const char*)>("rename");
    if (zelvane::test::recordingNow()) {
        zelvane::test::record(
            {.name = "rename", .descriptor = -1, .path = from, .destination = to, .mode = 0});
    }
    return next(from, to);
}

ZELVANE_INTERPOSED int open(const char* path, int flags, ...) {
    static auto* const next = zelvane::test::libraryCall<int(const char*, int, ...)>("open");
    mode_t mode = 0;
    // The mode argument exists only when the call creates a file; O_TMPFILE spans several flag
    // bits, so every one of them must be present. Promotion through the ellipsis turns mode_t into
    // unsigned int.
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, unsigned int));
        va_end(arguments);
    }
    if (zelvane::test::recordingNow()) {
        zelvane::test::record(
            {.name = "open", .descriptor = -1, .path = path, .destination = {}, .mode = mode});
    }
    return next(path, flags, mode);
}

ZELVANE_INTERPOSED int fsetxattr(int descriptor, const char* name, const void* value, size_t size,
                                 int flags) {
    static auto* const next =
        zelvane::test::libraryCall<int(int, const char*, const void*, size_t, int)>("fsetxattr");
    if (zelvane::test::recordingNow()) {
        zelvane::test::record({.name = "fsetxattr",
                               .descriptor = descriptor,
                               .path = zelvane::test::pathOf(descriptor),
                               .destination = {},
                               .mode = 0});
    }
    // The failure comes after recording, so the log still shows the attempt, and the C library's
    // fsetxattr is not reached.
    if (const int error = zelvane::test::settingAttributesError(); error != 0) {
        errno = error;
        return -1;
    }
    return next(descriptor, name, value, size, flags);
}
