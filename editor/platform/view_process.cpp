#if defined(__linux__)

#include "editor/platform/view_process.h"

#include "editor/platform/pidfd.h"
#include "editor/platform/process_reaper.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

extern "C" {
extern const unsigned char zelvane_editor_process_image[];
extern const unsigned char zelvane_editor_process_image_end[];
extern char** environ;
}

namespace zelvane::platform {

namespace {

// Where the program finds its socket and its own image; it closes the latter.
constexpr int kChildSocket = 3;
constexpr int kChildImage = 4;
// Descriptors are moved above these before the spawn's own dup2 calls, so
// none of them overwrites another.
constexpr int kAboveChildDescriptors = 10;

// The host's environment the program needs: the display and its key, the
// locale, the home and runtime folders GTK reads settings from, the session
// and system buses GTK and WebKit reach for (without a session bus the
// program starts none of its own), the user's GL driver and scale choices
// and WebKit's renderer and compositing choices. WebKit's other switches
// stay out: its inspector servers would let any local process script the
// page, and the sandbox and injected-bundle ones change what runs in it. The
// host's library path stays out too: a host that carries its own GTK 2 or
// GLib would hand them to the program.
bool passedOn(std::string_view entry) {
    static constexpr std::string_view kNames[] = {
        "DISPLAY=",
        "XAUTHORITY=",
        "LANG=",
        "LANGUAGE=",
        "HOME=",
        "XDG_RUNTIME_DIR=",
        "XDG_CONFIG_HOME=",
        "XDG_DATA_DIRS=",
        "DBUS_SESSION_BUS_ADDRESS=",
        "DBUS_SYSTEM_BUS_ADDRESS=",
        "GDK_SCALE=",
        "GDK_DPI_SCALE=",
        "GALLIUM_DRIVER=",
        "WEBKIT_DISABLE_COMPOSITING_MODE=",
        "WEBKIT_FORCE_COMPOSITING_MODE=",
        "WEBKIT_DISABLE_DMABUF_RENDERER=",
        "WEBKIT_FORCE_DMABUF_RENDERER=",
        "WEBKIT_DMABUF_RENDERER_FORCE_SHM=",
        "WEBKIT_DMABUF_RENDERER_DISABLE_GBM=",
        "WEBKIT_SKIA_ENABLE_CPU_RENDERING=",
        "WEBKIT_WEB_RENDER_DEVICE_FILE=",
    };
    static constexpr std::string_view kPrefixes[] = {"LC_", "LIBGL_", "MESA_"};
    for (const std::string_view name : kNames) {
        if (entry.starts_with(name)) return true;
    }
    for (const std::string_view prefix : kPrefixes) {
        if (entry.starts_with(prefix)) return true;
    }
    return false;
}

void closeQuietly(int descriptor) {
    if (descriptor >= 0) close(descriptor);
}

// The program's image in a sealed anonymous memory file, written at the
// first start and closed when the library is unloaded.
class ProgramImage {
public:
    ProgramImage() = default;
    ~ProgramImage() {
        if (file >= 0) close(file);
    }
    ProgramImage(const ProgramImage&) = delete;
    ProgramImage& operator=(const ProgramImage&) = delete;

    // -1 when the system gives none.
    int descriptor() {
        if (file < 0) file = written();
        return file;
    }

private:
    static int written() {
        // Where vm.memfd_noexec is 1, a memory file is executable only when
        // made with MFD_EXEC; kernels before 6.3 know no such flag and refuse it.
        constexpr unsigned kExecutable = 0x0010U; // MFD_EXEC, which glibc 2.36 does not name
        constexpr unsigned kFlags = MFD_CLOEXEC | MFD_ALLOW_SEALING;
        int image = memfd_create("zelvane-editor-view", kFlags | kExecutable);
        if (image < 0 && errno == EINVAL) image = memfd_create("zelvane-editor-view", kFlags);
        if (image < 0) return -1;
        const unsigned char* at = zelvane_editor_process_image;
        while (at < zelvane_editor_process_image_end) {
            const ssize_t wrote =
                write(image, at, static_cast<std::size_t>(zelvane_editor_process_image_end - at));
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) {
                close(image);
                return -1;
            }
            at += wrote;
        }
        fcntl(image, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
        return image;
    }

    int file = -1;
};

ProgramImage programImage;

// posix_spawn's settings: standard input from nothing, the socket and the
// image in their places, every other descriptor closed, no signal blocked
// or ignored, and a process group of its own, which WebKit's processes join.
struct SpawnSettings {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};

    SpawnSettings(int socket, int image) {
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, socket, kChildSocket);
        posix_spawn_file_actions_adddup2(&actions, image, kChildImage);
        posix_spawn_file_actions_addclosefrom_np(&actions, kChildImage + 1);
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes,
                                 POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    }
    ~SpawnSettings() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;
};

} // namespace

std::optional<ViewProcess> startViewProcess(std::string* whyNot) {
    const int image = programImage.descriptor();
    if (image < 0) return std::nullopt;
    int pair[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return std::nullopt;
    const int childSocket = fcntl(pair[1], F_DUPFD_CLOEXEC, kAboveChildDescriptors);
    const int childImage = fcntl(image, F_DUPFD_CLOEXEC, kAboveChildDescriptors);
    close(pair[1]);
    pid_t pid = -1;
    int result = -1;
    if (childSocket >= 0 && childImage >= 0) {
        // The program checks that its parent is still the one that started it.
        const std::string parent = std::to_string(getpid());
        std::string name = "zelvane-editor-view";
        std::vector<char*> arguments{name.data(), const_cast<char*>(parent.c_str()), nullptr};
        std::vector<char*> environment;
        for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
            if (passedOn(*entry)) environment.push_back(*entry);
        }
        environment.push_back(nullptr);
        // The path names the image in the new process, after the dup2 calls.
        const std::string path = "/proc/self/fd/" + std::to_string(kChildImage);
        SpawnSettings settings(childSocket, childImage);
        result = posix_spawn(&pid, path.c_str(), &settings.actions, &settings.attributes, arguments.data(),
                             environment.data());
    }
    closeQuietly(childSocket);
    closeQuietly(childImage);
    if (result != 0) {
        close(pair[0]);
        return std::nullopt;
    }
    // The program has barely begun: for its id to name another process it
    // would have to end, be reaped by a host that ignores SIGCHLD, and have
    // its id handed out again, all between these two calls.
    const int pidfd = pidfdOpen(pid);
    if (pidfd < 0) {
        // A kernel before 5.3, or a sandbox that refuses the call: without a
        // pidfd the program could not be ended safely later. So young, it
        // is ended and reaped at once.
        const int refusal = errno;
        close(pair[0]);
        kill(pid, SIGKILL);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        if (whyNot != nullptr) {
            *whyNot = std::string("Zelvane's editor cannot open: the system refuses pidfd_open (") +
                      std::strerror(refusal) +
                      "); it needs Linux 5.3 or later, and a sandbox that allows it.";
        }
        return std::nullopt;
    }
    fcntl(pair[0], F_SETFL, fcntl(pair[0], F_GETFL) | O_NONBLOCK);
    return ViewProcess{.socket = pair[0], .pid = pid, .pidfd = pidfd};
}

void endViewProcess(ViewProcess& process) noexcept {
    closeQuietly(process.socket);
    process.socket = -1;
    if (process.pidfd < 0) return;
    // The group's id is its leader's: no other process or group can take it
    // while the leader's zombie, or any process of the group, is left. So it
    // is ours while the leader is not reaped (only a host reaping every
    // child at this very moment could release it in between). A leader the
    // host reaped leaves its group to end with its connections.
    if (!reapedAlready(process.pidfd)) kill(-process.pid, SIGKILL);
    pidfdSendSignal(process.pidfd, SIGKILL);
    processReaper().reap(process.pidfd, process.pid);
    process.pidfd = -1;
    process.pid = -1;
}

} // namespace zelvane::platform

#endif
