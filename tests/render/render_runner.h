#pragma once

#include "render/sound_streams.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace zelvane::test {

// What one run of the built zelvane-render did.
struct RendererRun {
    int status = -1; // -1 when a signal ended it
    int signal = 0;  // the signal that ended it, if one did
    std::string output;
    std::string errors;
};

// Another user for a run to act as, from a test run as root.
struct OtherUser {
    uid_t user = 0;
    gid_t group = 0;
    std::vector<gid_t> groups; // supplementary
};

// How a run starts, besides its arguments.
struct RendererLaunch {
    std::string program = ZELVANE_RENDER_PATH;
    std::filesystem::path folder;               // its working folder; empty: the test's
    std::vector<std::string> environment;       // NAME=VALUE, in place of the test's own
    std::vector<int> ignoredSignals;            // ignored from the start, as under nohup
    std::vector<std::pair<int, rlim_t>> limits; // resource, soft limit (RLIMIT_FSIZE, ...)
    std::optional<OtherUser> as;                // the user it runs as, when not the test's
    // Folders shown again at a second path (folder, second path), in a
    // mount namespace of the run's own.
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> bindMounts;
    // Folders bound over themselves read-only, in that namespace too.
    std::vector<std::filesystem::path> readOnlyMounts;
    int standardInput = -1; // a descriptor given as its standard input; -1: the test's
};

// Whether runs can be given bind mounts here: root, on a system that lets a
// process have a mount namespace of its own. Where not, a child says why
// on standard error.
bool bindMountsWork();

// Whether runs can be given read-only mounts of folders in the temporary
// folder here: bind mounts that the system lets be remounted read-only
// (one user namespace's root may not, where the temporary folder's mount
// is locked nosuid or nodev from outside).
bool readOnlyMountsWork();

// Whether this run must have every privilege the tests ask for (root, bind
// mounts): tools/test.sh says so in ZELVANE_PRIVILEGED_TESTS when it gives
// them, so that there a test lacking one fails rather than skips unseen.
bool privilegesRequired();

// Runs the program with these arguments, without a shell, its output and
// errors caught in files of `scratch`.
RendererRun runRenderer(const std::vector<std::string>& arguments, const std::filesystem::path& scratch,
                        const RendererLaunch& launch = {});

// runRenderer in two steps, for a test that acts while the program runs.
pid_t startRenderer(const std::vector<std::string>& arguments, const std::filesystem::path& scratch,
                    const RendererLaunch& launch = {});
RendererRun finishRenderer(pid_t child, const std::filesystem::path& scratch);

// Runs the built program on a pseudo-terminal, as from a shell, and returns
// everything it wrote there; of the launch, only the user is taken.
RendererRun runRendererOnTerminal(const std::vector<std::string>& arguments,
                                  const RendererLaunch& launch = {});

// A sound file as libsndfile writes it at 48 kHz, with none of the
// renderer's mends or checks: an RF64 file stays RF64 however short.
void writeAsLibsndfileDoes(const std::string& path, const AudioChannels& channels, int format);

// The whole of a file as bytes, for fixtures made by changing a few.
std::vector<char> bytesOf(const std::string& path);

// A number of 32 bits at `at`, in either byte order.
std::uint32_t numberAt(const std::vector<char>& bytes, std::size_t at, bool bigEndian);

// Where the chunk `id` starts, walking the chunks after the 12 bytes of a
// FORM or RIFF header by their sizes; none when it is not there.
std::optional<std::size_t> chunkAt(const std::vector<char>& bytes, const std::string& id, bool bigEndian);

// What a plain WAV's header miscounts, as every reader walks it: its RIFF
// size against the file's, its data chunk's size against `dataBytes`, or
// a data chunk not last; empty where it counts all right.
std::string wavHeaderFaults(const std::vector<char>& bytes, std::uint64_t dataBytes);

// A file's or folder's access ACL as `getfacl --omit-header --numeric
// --no-effective` shows it, its default ACL after it for a folder; empty
// where getfacl fails. Its logs go through `scratch`.
std::string aclOf(const std::string& path, const std::filesystem::path& scratch);

// Runs setfacl with these arguments; false where it fails.
bool setfacl(const std::vector<std::string>& arguments, const std::filesystem::path& scratch);

// How many descriptors this process has open.
std::size_t openDescriptors();

// A folder of its own for one test, removed with this object.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // The names of the files in it, sorted.
    std::vector<std::string> names() const;

private:
    std::filesystem::path path_;
};

} // namespace zelvane::test

// Skips the test where `available` is false, naming `what` it needs; fails
// instead in a run that must have it.
#define ZELVANE_NEEDS_PRIVILEGE(available, what)                                                             \
    do {                                                                                                     \
        if (!(available)) {                                                                                  \
            if (::zelvane::test::privilegesRequired()) FAIL() << (what) << " (this run must have it)";       \
            GTEST_SKIP() << (what);                                                                          \
        }                                                                                                    \
    } while (false)
