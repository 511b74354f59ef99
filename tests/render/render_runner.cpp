/*
 * Test helpers that start a program in a child process and collect what it did, with optional
 * private mounts, another user, reset signals, resource limits and extra environment set between
 * fork and exec. startRenderer forks and returns at once. finishRenderer must then get the same
 * scratch folder, because it reaps the child and reads and deletes the stdout.log and stderr.log
 * that the child wrote there; runRenderer does both. runRendererOnTerminal instead reads the
 * program's output through a pseudo-terminal. The rest are helpers that write audio with
 * libsndfile, check WAV headers by walking RIFF chunks, read and set ACLs through getfacl and
 * setfacl, count open descriptors and manage a per-process scratch folder.
 */
#include "tests/render/render_runner.h"

#include "render/program/sound_files/sound_file.h"

#include <sndfile.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <iterator>
#include <pty.h>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zelvane::test {

namespace {

// Reads the whole file as text; a file that cannot be opened gives an empty string.
std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Says on standard error which step of a launch failed and why, with calls
// safe between fork and exec only; false, for the step's result.
bool cannotStart(const char* step) {
    // strerrorname_np gives errno's symbolic name, such as EPERM, and null for an unknown value,
    // hence the "?". A failed write stops the rest, as there is nowhere else to report it.
    const char* error = strerrorname_np(errno);
    for (const char* part : {"the run could not start: ", step, ": ", error != nullptr ? error : "?", "\n"}) {
        if (write(STDERR_FILENO, part, std::strlen(part)) < 0) break;
    }
    return false;
}

// The launch's mounts, in a mount namespace of this process's own. Between
// fork and exec: only calls safe there. False, said why, when they cannot
// be made.
bool mountAs(const RendererLaunch& launch) {
    // With nothing to mount, no namespace is made, so a plain launch needs no privilege for this
    // step.
    if (launch.bindMounts.empty() && launch.readOnlyMounts.empty()) return true;
    if (unshare(CLONE_NEWNS) != 0) return cannotStart("a mount namespace");
    // Marking every mount under / private, recursively, keeps the binds below from propagating
    // back into the parent's namespace.
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return cannotStart("making its mounts private");
    }
    // Each pair binds its first path onto its second.
    for (const auto& [folder, second] : launch.bindMounts) {
        if (mount(folder.c_str(), second.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            return cannotStart("a bind mount");
        }
    }
    // A bind mount takes read-only only from a remount of its own.
    for (const std::filesystem::path& folder : launch.readOnlyMounts) {
        if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            return cannotStart("a bind mount to make read-only");
        }
        if (mount("none", folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            return cannotStart("a read-only remount");
        }
    }
    return true;
}

// Between fork and exec: only calls safe there. False, said why, when the
// launch cannot be set up.
bool actAs(const RendererLaunch& launch) {
    if (!mountAs(launch)) return false;
    // Supplementary groups go first, then the group, then the user: once setuid drops root,
    // setgroups and setgid are no longer permitted.
    if (launch.as) {
        const OtherUser& other = *launch.as;
        if (setgroups(other.groups.size(), other.groups.data()) != 0 || setgid(other.group) != 0 ||
            setuid(other.user) != 0) {
            return cannotStart("acting as another user");
        }
    }
    return true;
}

// Whether a child can make these mounts; it says why not on the test's
// standard error.
bool mountsWork(const RendererLaunch& launch) {
    // The mounts happen in the child's own namespace, so the test process is left unchanged. The
    // result is false when fork fails or the child fails or is killed.
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) _exit(mountAs(launch) ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

bool bindMountsWork() {
    RendererLaunch launch;
    // The temporary folder bound onto itself is a probe that changes nothing visible.
    launch.bindMounts = {{std::filesystem::temp_directory_path(), std::filesystem::temp_directory_path()}};
    return mountsWork(launch);
}

bool readOnlyMountsWork() {
    RendererLaunch launch;
    launch.readOnlyMounts = {std::filesystem::temp_directory_path()};
    return mountsWork(launch);
}

// True only when the variable is exactly "required".
bool privilegesRequired() {
    const char* required = std::getenv("ZELVANE_PRIVILEGED_TESTS");
    return required != nullptr && std::string_view(required) == "required";
}

pid_t startRenderer(const std::vector<std::string>& arguments, const std::filesystem::path& scratch,
                    const RendererLaunch& launch) {
    std::vector<char*> argv{const_cast<char*>(launch.program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Launch entries win over inherited ones: an inherited variable is kept only when no launch
    // entry starts with its name plus '='. With "LANG=C" set, an inherited "LANG=en" is dropped
    // but "LANGUAGE=x" is kept.
    std::vector<std::string> variables = launch.environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string text = *variable;
        const std::string name = text.substr(0, text.find('=') + 1);
        if (std::none_of(variables.begin(), variables.end(),
                         [&](const std::string& set) { return set.starts_with(name); })) {
            variables.push_back(text);
        }
    }
    std::vector<char*> envp;
    // envp points into variables, which must not change again before execve.
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    // Both paths are built before the fork, so the child does not have to allocate for them.
    const std::string output = (scratch / "stdout.log").string();
    const std::string errors = (scratch / "stderr.log").string();
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("cannot start " + launch.program);
    // The parent gets the pid right away and must hand it to finishRenderer.
    if (child > 0) return child;
    // Only calls safe between fork and exec from here on.
    if (!launch.folder.empty() && chdir(launch.folder.c_str()) != 0) {
        cannotStart("its working folder");
        _exit(127);
    }
    // A negative standardInput leaves the inherited input in place.
    if (launch.standardInput >= 0 && dup2(launch.standardInput, STDIN_FILENO) < 0) {
        cannotStart("its standard input");
        _exit(127);
    }
    for (const auto& [path, descriptor] :
         {std::pair{&output, STDOUT_FILENO}, std::pair{&errors, STDERR_FILENO}}) {
        // Close-on-exec applies only to the opened descriptor, not to its dup2 copy, so only 1 and
        // 2 reach the program.
        const int file = open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (file < 0 || dup2(file, descriptor) < 0) {
            cannotStart("a file for its output or errors");
            _exit(127);
        }
        close(file);
    }
    // The signals a user sends act as from a shell, even when the tests run
    // with some of them ignored or blocked (under nohup, say).
    sigset_t none;
    sigemptyset(&none);
    // Both the signal mask and ignored dispositions survive execve, so the mask is cleared and
    // every signal is set back to its default unless the launch ignores it. Signals that cannot be
    // changed simply fail.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal = 1; signal < NSIG; ++signal) {
        const bool ignored = std::find(launch.ignoredSignals.begin(), launch.ignoredSignals.end(), signal) !=
                             launch.ignoredSignals.end();
        struct sigaction action {};
        action.sa_handler = ignored ? SIG_IGN : SIG_DFL;
        sigaction(signal, &action, nullptr);
    }
    // Only the soft limit is set; the hard limit that getrlimit read is written back unchanged.
    for (const auto& [resource, limit] : launch.limits) {
        rlimit current{};
        getrlimit(resource, &current);
        current.rlim_cur = limit;
        setrlimit(resource, &current);
    }
    // This runs last, so the working folder and log files are reached as the test's own user and
    // outside the new mounts.
    if (!actAs(launch)) _exit(127);
    execve(launch.program.c_str(), argv.data(), envp.data());
    // execve returns only when it fails; 127 is what a shell gives for a command that cannot run.
    cannotStart(launch.program.c_str());
    _exit(127);
}

RendererRun finishRenderer(pid_t child, const std::filesystem::path& scratch) {
    int status = 0;
    waitpid(child, &status, 0);
    RendererRun run;
    // A run killed by SIGTERM gets status -1 and signal 15; a normal exit leaves signal 0.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.output = contents(scratch / "stdout.log");
    run.errors = contents(scratch / "stderr.log");
    // Removing the logs means the next run in the same scratch folder starts without old output.
    std::filesystem::remove(scratch / "stdout.log");
    std::filesystem::remove(scratch / "stderr.log");
    return run;
}

RendererRun runRenderer(const std::vector<std::string>& arguments, const std::filesystem::path& scratch,
                        const RendererLaunch& launch) {
    return finishRenderer(startRenderer(arguments, scratch, launch), scratch);
}

RendererRun runRendererOnTerminal(const std::vector<std::string>& arguments, const RendererLaunch& launch) {
    // Of the launch, only its mounts and user are used. The program is the build's renderer path,
    // and the environment is inherited.
    const std::string program = ZELVANE_RENDER_PATH;
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int terminal = -1;
    // forkpty gives the child a new session with the terminal as its standard input, output and
    // error, so output and errors arrive mixed in one stream.
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child < 0) throw std::runtime_error("cannot open a pseudo-terminal");
    if (child == 0) {
        if (!actAs(launch)) _exit(127);
        execv(program.c_str(), argv.data());
        cannotStart(program.c_str());
        _exit(127);
    }
    RendererRun run;
    char buffer[4096];
    // Reading ends with an error once the program has gone and closed its side.
    for (;;) {
        const ssize_t count = read(terminal, buffer, sizeof buffer);
        if (count <= 0) break;
        run.output.append(buffer, static_cast<std::size_t>(count));
    }
    close(terminal);
    int status = 0;
    waitpid(child, &status, 0);
    // No signal is recorded here; a killed program only shows status -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

void writeAsLibsndfileDoes(const std::string& path, const AudioChannels& channels, int format) {
    // The rate is fixed at 48000 Hz. There must be at least one channel, and every channel must be
    // at least as long as the first.
    SF_INFO info{.frames = 0,
                 .samplerate = 48000,
                 .channels = static_cast<int>(channels.size()),
                 .format = format,
                 .sections = 0,
                 .seekable = 0};
    const SndfileHandle file(sf_open(path.c_str(), SFM_WRITE, &info));
    // A failing ASSERT here returns from this void function only; the caller's test goes on.
    ASSERT_TRUE(file) << sf_strerror(nullptr);
    std::vector<float> interleaved;
    // Samples go frame by frame: two channels L and R of three samples become L0 R0 L1 R1 L2 R2.
    for (std::size_t t = 0; t < channels[0].size(); ++t) {
        for (const std::vector<float>& channel : channels) interleaved.push_back(channel[t]);
    }
    const auto frames = static_cast<sf_count_t>(channels[0].size());
    ASSERT_EQ(sf_writef_float(file.get(), interleaved.data(), frames), frames);
}

std::vector<char> bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Bytes 01 02 03 04 read little-endian give 0x04030201, and read big-endian give 0x01020304. at()
// throws when fewer than four bytes remain.
std::uint32_t numberAt(const std::vector<char>& bytes, std::size_t at, bool bigEndian) {
    std::uint32_t number = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto byte = static_cast<std::uint8_t>(bytes.at(at + (bigEndian ? i : 3 - i)));
        number = number << 8 | byte;
    }
    return number;
}

std::optional<std::size_t> chunkAt(const std::vector<char>& bytes, const std::string& id, bool bigEndian) {
    // Chunks start after the 12-byte header of id, size and form type. Each chunk has a 4-byte id,
    // a 4-byte size and a body padded to an even length, so a 17-byte chunk at 12 puts the next
    // one at 12+8+17+1 = 38.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        if (std::string(bytes.data() + at, 4) == id) return at;
        const std::uint32_t size = numberAt(bytes, at + 4, bigEndian);
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

// Gives an empty string when the header has no faults; otherwise it gives every fault found, each
// ending in "; ".
std::string wavHeaderFaults(const std::vector<char>& bytes, std::uint64_t dataBytes) {
    if (bytes.size() < 12 || std::string(bytes.data(), 4) != "RIFF" ||
        std::string(bytes.data() + 8, 4) != "WAVE") {
        return "no RIFF WAVE header";
    }
    std::string faults;
    // The RIFF size counts everything after the first eight bytes: a 44-byte file must say 36.
    if (numberAt(bytes, 4, false) != bytes.size() - 8) {
        faults += "RIFF size " + std::to_string(numberAt(bytes, 4, false)) + " in a file of " +
                  std::to_string(bytes.size()) + " bytes; ";
    }
    const std::optional<std::size_t> data = chunkAt(bytes, "data", false);
    if (!data) return faults + "no data chunk";
    const std::uint32_t size = numberAt(bytes, *data + 4, false);
    if (size != dataBytes)
        faults += "data size " + std::to_string(size) + " of " + std::to_string(dataBytes) + "; ";
    // The data chunk is last when its end, pad byte included, is the end of the file.
    if (*data + 8 + size + (size & 1) != bytes.size()) faults += "the data chunk is not last";
    return faults;
}

std::string aclOf(const std::string& path, const std::filesystem::path& scratch) {
    RendererLaunch getfacl;
    getfacl.program = "/usr/bin/getfacl";
    // No header, numeric ids and no effective-rights comments leave plain entries that tests can
    // compare. A failed getfacl gives an empty string.
    RendererRun run = runRenderer({"--omit-header", "--numeric", "--no-effective", path}, scratch, getfacl);
    // Without the blank line that ends each file's entries.
    if (run.output.ends_with("\n\n")) run.output.pop_back();
    return run.status == 0 ? run.output : std::string();
}

bool setfacl(const std::vector<std::string>& arguments, const std::filesystem::path& scratch) {
    RendererLaunch setfacl;
    setfacl.program = "/usr/bin/setfacl";
    // True only when setfacl exits with 0.
    return runRenderer(arguments, scratch, setfacl).status == 0;
}

std::size_t openDescriptors() {
    // The listing's own open directory descriptor is among those counted, the same in every call,
    // so counts taken before and after a step still compare.
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                  std::filesystem::directory_iterator()));
}

ScratchFolder::ScratchFolder()
    : path_(std::filesystem::temp_directory_path() / ("zelvane-render-test-" + std::to_string(getpid()))) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() { std::filesystem::remove_all(path_); }

std::vector<std::string> ScratchFolder::names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
        names.push_back(entry.path().filename());
    // Sorted, so listings compare without depending on directory order.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace zelvane::test
