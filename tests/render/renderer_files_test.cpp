#include "render/program/sound_files/sound_file.h"
#include "tests/render/render_runner.h"
#include "tests/support/clap_library.h"
#include "tests/support/signals.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <poll.h>
#include <sstream>
#include <string>
#include <linux/fs.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace zelvane::test {
namespace {

namespace fs = std::filesystem;

constexpr int kRate = 48000;
constexpr int kFloatWav = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

const fs::path kBuildFolder = fs::path(ZELVANE_RENDER_PATH).parent_path();

RendererLaunch launchOf(const std::string& program, const fs::path& folder,
                        const std::vector<std::string>& environment) {
    RendererLaunch launch;
    launch.program = program;
    launch.folder = folder;
    launch.environment = environment;
    return launch;
}

class RendererFiles : public testing::Test {
protected:
    ScratchFolder scratch;
};

// A user other than root, for the tests that need one: with a group of
// their own and a second one they share.
constexpr uid_t kOtherUser = 4321;
constexpr gid_t kOwnGroup = 4321;
constexpr gid_t kSharedGroup = 4322;
// Owns a file the other user may not replace.
constexpr uid_t kThirdUser = 4331;
// A group the other user is not in.
constexpr gid_t kForeignGroup = 4333;

RendererLaunch asOtherUser() {
    RendererLaunch launch;
    launch.as = OtherUser{.user = kOtherUser, .group = kOwnGroup, .groups = {kOwnGroup, kSharedGroup}};
    return launch;
}

// Lets another user read the scratch folder and what the test wrote there.
void openToOthers(const ScratchFolder& scratch) {
    fs::permissions(scratch.path(), fs::perms(0755));
    for (const std::string& name : scratch.names()) {
        if (fs::is_regular_file(scratch.file(name))) {
            fs::permissions(scratch.file(name), fs::perms::group_read | fs::perms::others_read,
                            fs::perm_options::add);
        }
    }
}

// A folder made as root with this mode.
void makeFolder(const std::string& path, fs::perms mode) {
    fs::create_directory(path);
    fs::permissions(path, mode);
}

// A run stopped after half a minute, so that one that would wait for ever
// fails the test rather than holding it up; `timeout` exits 124 then.
RendererRun runBounded(const std::vector<std::string>& arguments, const ScratchFolder& scratch,
                       RendererLaunch launch = {}) {
    std::vector<std::string> bounded = {"30", launch.program};
    bounded.insert(bounded.end(), arguments.begin(), arguments.end());
    launch.program = "/usr/bin/timeout";
    return runRenderer(bounded, scratch.path(), launch);
}

// An output the renderer cannot write is refused before it reads and
// renders the input, not after: a long render shows no progress first.
// That covers what the finished files' renames would refuse: a name longer
// than its folder allows, another user's file or link (dangling too) in a
// sticky folder.
TEST_F(RendererFiles, RefusesABadOutputBeforeTheRender) {
    writeSound(scratch.file("long.wav"), {std::vector<float>(6 * kRate)}, kRate, kFloatWav);
    fs::create_directory(scratch.file("folder.wav"));
    std::ofstream(scratch.file("locked.wav")) << "write-protected\n";
    fs::permissions(scratch.file("locked.wav"), fs::perms::owner_read);
    const std::string tooLong = std::string(NAME_MAX + 1 - 4, 'n') + ".wav";
    const std::string presetTooLong = std::string(NAME_MAX - 4, 'n') + ".cbor1";
    struct Case {
        std::vector<std::string> output;
        std::string says;
        bool asOtherUser = false;
    };
    std::vector<Case> cases = {
        {{scratch.file("missing/out.wav")}, "cannot create a file in its folder " + scratch.file("missing")},
        {{scratch.file("folder.wav")}, "it is a folder"},
        {{scratch.file("locked.wav")}, "is write-protected"},
        {{scratch.file("out.wav"), "--save-state", scratch.file("missing/preset.cbor")},
         "cannot write " + scratch.file("missing/preset.cbor") + ": cannot create a file in its folder"},
        {{scratch.file(tooLong)},
         "its name is longer than the " + std::to_string(NAME_MAX) + " bytes its folder allows"},
        {{scratch.file("out.wav"), "--save-state", scratch.file(presetTooLong)},
         "cannot write " + scratch.file(presetTooLong) + ": its name is longer"},
    };
    if (geteuid() == 0) {
        makeFolder(scratch.file("read-only"), fs::perms(0555));
        makeFolder(scratch.file("sticky"), fs::perms(01777));
        for (const std::string name : {"read-only/out.wav", "sticky/theirs.wav"}) {
            std::ofstream(scratch.file(name)) << "an earlier output\n";
            fs::permissions(scratch.file(name), fs::perms(0666));
        }
        ASSERT_EQ(chown(scratch.file("sticky/theirs.wav").c_str(), kThirdUser, kThirdUser), 0);
        fs::create_symlink(scratch.file("sticky/nowhere.wav"), scratch.file("sticky/their-link.wav"));
        ASSERT_EQ(lchown(scratch.file("sticky/their-link.wav").c_str(), kThirdUser, kThirdUser), 0);
        openToOthers(scratch);
        cases.push_back(
            {{scratch.file("read-only/out.wav")},
             "cannot create a file in its folder " + scratch.file("read-only") + ": Permission denied",
             true});
        for (const char* name : {"sticky/theirs.wav", "sticky/their-link.wav"}) {
            cases.push_back({{scratch.file(name)},
                             "it belongs to another user in the sticky folder " + scratch.file("sticky"),
                             true});
        }
    }
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"-e", "swell", scratch.file("long.wav")};
        arguments.insert(arguments.end(), c.output.begin(), c.output.end());
        const RendererRun run =
            runRendererOnTerminal(arguments, c.asOtherUser ? asOtherUser() : RendererLaunch{});
        EXPECT_EQ(run.status, 4) << c.output.back() << ": " << run.output;
        EXPECT_EQ(run.output.find("\r["), std::string::npos) << c.output.back() << ": " << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.output.back() << ": " << run.output;
    }
    EXPECT_FALSE(fs::exists(scratch.file("out.wav")));
    if (geteuid() == 0) {
        EXPECT_EQ(fs::file_size(scratch.file("read-only/out.wav")), 18U);
        EXPECT_EQ(fs::file_size(scratch.file("sticky/theirs.wav")), 18U);
        EXPECT_TRUE(fs::is_symlink(scratch.file("sticky/their-link.wav")));
    }
}

// A file's or folder's append-only attribute (chattr +a), set while this
// object lives, which takes root.
class AppendOnly {
public:
    explicit AppendOnly(std::string path) : path_(std::move(path)) { set_ = setAttribute(true); }
    ~AppendOnly() {
        if (set_) setAttribute(false);
    }
    AppendOnly(const AppendOnly&) = delete;
    AppendOnly& operator=(const AppendOnly&) = delete;

    // 0 once set, else why not.
    int error() const { return error_; }

private:
    bool setAttribute(bool on) {
        const int descriptor = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        int flags = 0;
        bool done = descriptor >= 0 && ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
            done = ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
        }
        error_ = done ? 0 : errno;
        if (descriptor >= 0) close(descriptor);
        return done;
    }

    std::string path_;
    bool set_ = false;
    int error_ = 0;
};

// Every file under a folder and its contents, by its path there.
std::map<std::string, std::string> filesUnder(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const std::vector<char> bytes = entry.is_regular_file() ? bytesOf(entry.path()) : std::vector<char>();
        files[fs::relative(entry.path(), folder)] = std::string(bytes.begin(), bytes.end());
    }
    return files;
}

// An OUTPUT or preset on a read-only file system is refused before the
// render as a file on a read-only file system, whatever its mode allows,
// write-protected too: in a folder there in the words a new file there
// gets, reached through a link from a writable folder by the link's target,
// mounted alone as itself. Nothing there changes, the links neither.
TEST_F(RendererFiles, SaysAnOutputsFileSystemIsReadOnly) {
    ZELVANE_NEEDS_PRIVILEGE(readOnlyMountsWork(),
                            "a read-only mount takes root, a mount namespace and a read-only remount");
    writeSound(scratch.file("in.wav"), {noisePlusTones(4800, kRate, 1)}, kRate, kFloatWav);
    fs::create_directory(scratch.file("read-only"));
    // The presets empty, so that they may be replaced by a preset.
    for (const auto& [name, text, mode] :
         {std::tuple{"read-only/out.wav", "an earlier output\n", 0666},
          std::tuple{"read-only/locked.wav", "an earlier output\n", 0444},
          std::tuple{"read-only/preset.cbor", "", 0666}, std::tuple{"read-only/locked.cbor", "", 0444},
          std::tuple{"mounted.wav", "an earlier output\n", 0666}}) {
        std::ofstream(scratch.file(name)) << text;
        fs::permissions(scratch.file(name), fs::perms(mode));
    }
    fs::create_symlink("read-only/out.wav", scratch.file("link.wav"));
    fs::create_symlink("read-only/preset.cbor", scratch.file("link.cbor"));
    RendererLaunch readOnly;
    readOnly.readOnlyMounts = {scratch.file("read-only"), scratch.file("mounted.wav")};
    const std::string inItsFolder =
        "cannot create a file in its folder " + scratch.file("read-only") + ": Read-only file system";
    const auto throughALink = [&](const std::string& target) {
        return "it is a link to " + fs::canonical(scratch.file(target)).string() +
               ", a file on a read-only file system; remove the link to write a new file in its place";
    };
    struct Case {
        std::vector<std::string> outputs;
        std::string refused;
        std::string says;
    };
    const std::string presetBeside = scratch.file("new.wav");
    const Case cases[] = {
        {{scratch.file("read-only/out.wav")}, scratch.file("read-only/out.wav"), inItsFolder},
        {{scratch.file("read-only/locked.wav")}, scratch.file("read-only/locked.wav"), inItsFolder},
        {{scratch.file("read-only/new.wav")}, scratch.file("read-only/new.wav"), inItsFolder},
        {{presetBeside, "--save-state", scratch.file("read-only/preset.cbor")},
         scratch.file("read-only/preset.cbor"),
         inItsFolder},
        {{presetBeside, "--save-state", scratch.file("read-only/locked.cbor")},
         scratch.file("read-only/locked.cbor"),
         inItsFolder},
        {{scratch.file("link.wav")}, scratch.file("link.wav"), throughALink("read-only/out.wav")},
        {{presetBeside, "--save-state", scratch.file("link.cbor")},
         scratch.file("link.cbor"),
         throughALink("read-only/preset.cbor")},
        {{scratch.file("mounted.wav")},
         scratch.file("mounted.wav"),
         "it is a file on a read-only file system"},
    };
    const std::map<std::string, std::string> before = filesUnder(scratch.path());
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"-q", "-e", "swell", scratch.file("in.wav")};
        arguments.insert(arguments.end(), c.outputs.begin(), c.outputs.end());
        const RendererRun run = runRenderer(arguments, scratch.path(), readOnly);
        EXPECT_EQ(run.status, 4) << c.refused << ": " << run.errors;
        EXPECT_EQ(run.errors, "zelvane-render: cannot write " + c.refused + ": " + c.says + "\n");
        EXPECT_EQ(filesUnder(scratch.path()), before) << c.refused;
        EXPECT_EQ(fs::read_symlink(scratch.file("link.wav")), "read-only/out.wav") << c.refused;
        EXPECT_EQ(fs::read_symlink(scratch.file("link.cbor")), "read-only/preset.cbor") << c.refused;
    }
}

// An append-only OUTPUT or preset cannot be replaced, nor any file be put
// in place in an append-only folder, where its temporary file could not
// even be removed again: refused before the render, the input on a pipe not
// waited for, nothing written. So too through a link to the folder, which
// the file lands in.
TEST_F(RendererFiles, RefusesAnAppendOnlyOutputBeforeTheRender) {
    ZELVANE_NEEDS_PRIVILEGE(geteuid() == 0, "an append-only file takes root");
    ASSERT_EQ(mkfifo(scratch.file("pipe.wav").c_str(), 0600), 0);
    fs::create_directory(scratch.file("folder"));
    fs::create_directory_symlink("folder", scratch.file("folder-link"));
    fs::create_directory_symlink(".", scratch.file("here"));
    std::ofstream(scratch.file("out.wav")) << "an earlier output\n";
    std::ofstream(scratch.file("folder/out.wav")) << "an earlier output\n";
    // Empty, so that it may be replaced by a preset.
    std::ofstream(scratch.file("preset.cbor")) << "";
    struct Case {
        const char* appendOnly;
        std::vector<std::string> outputs;
        std::string says;
    };
    const std::string folderSays = ": its folder " + scratch.file("folder") + " is append-only";
    const std::string linkSays = ": its folder " + scratch.file("folder-link") + " is append-only";
    const Case cases[] = {
        {"out.wav", {scratch.file("out.wav")}, scratch.file("out.wav") + ": it is append-only"},
        {"out.wav", {scratch.file("here/out.wav")}, scratch.file("here/out.wav") + ": it is append-only"},
        {"preset.cbor",
         {scratch.file("new.wav"), "--save-state", scratch.file("preset.cbor")},
         scratch.file("preset.cbor") + ": it is append-only"},
        {"folder", {scratch.file("folder/out.wav")}, scratch.file("folder/out.wav") + folderSays},
        {"folder", {scratch.file("folder/new.wav")}, scratch.file("folder/new.wav") + folderSays},
        {"folder", {scratch.file("folder-link/new.wav")}, scratch.file("folder-link/new.wav") + linkSays},
        {"folder",
         {scratch.file("new.wav"), "--save-state", scratch.file("folder-link/preset.cbor")},
         scratch.file("folder-link/preset.cbor") + linkSays},
    };
    const std::map<std::string, std::string> before = filesUnder(scratch.path());
    for (const Case& c : cases) {
        const AppendOnly appendOnly(scratch.file(c.appendOnly));
        ZELVANE_NEEDS_PRIVILEGE(appendOnly.error() != ENOTTY && appendOnly.error() != EOPNOTSUPP,
                                "the file system of " + scratch.path().string() +
                                    " has no append-only files");
        ASSERT_EQ(appendOnly.error(), 0) << std::strerror(appendOnly.error());
        std::vector<std::string> arguments{"-q", "-e", "swell", scratch.file("pipe.wav")};
        arguments.insert(arguments.end(), c.outputs.begin(), c.outputs.end());
        const RendererRun run = runBounded(arguments, scratch);
        EXPECT_EQ(run.status, 4) << c.says << ": " << run.errors;
        EXPECT_TRUE(run.errors.starts_with("zelvane-render: cannot write " + c.says)) << run.errors;
        EXPECT_EQ(filesUnder(scratch.path()), before) << c.says;
    }
}

// A file replaced keeps its mode, and its owner where the system lets a
// file be given away (to root); a new one gets the usual mode.
TEST_F(RendererFiles, AReplacedOutputKeepsItsModeAndOwner) {
    writeSound(scratch.file("in.wav"), {noisePlusTones(4800, kRate, 1)}, kRate, kFloatWav);
    std::ofstream(scratch.file("private.wav")) << "an earlier output\n";
    fs::permissions(scratch.file("private.wav"), fs::perms::owner_read | fs::perms::owner_write);
    const bool givesAway = geteuid() == 0;
    if (givesAway) {
        ASSERT_EQ(chown(scratch.file("private.wav").c_str(), kOtherUser, kSharedGroup), 0);
    }
    for (const char* name : {"private.wav", "new.wav"}) {
        const RendererRun run =
            runRenderer({"-q", "-e", "swell", scratch.file("in.wav"), scratch.file(name)}, scratch.path());
        ASSERT_EQ(run.status, 0) << run.errors;
    }
    EXPECT_EQ(fs::status(scratch.file("private.wav")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    struct stat replaced {};
    ASSERT_EQ(stat(scratch.file("private.wav").c_str(), &replaced), 0);
    EXPECT_EQ(replaced.st_uid, givesAway ? kOtherUser : geteuid());
    EXPECT_EQ(replaced.st_gid, givesAway ? kSharedGroup : getegid());
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(static_cast<mode_t>(fs::status(scratch.file("new.wav")).permissions()), 0666 & ~mask);
}

// Waits until a file whose name holds `part` is written to in `folder`;
// false when nothing is within a minute.
bool awaitWriteTo(int watch, const std::string& part) {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        pollfd ready{.fd = watch, .events = POLLIN, .revents = 0};
        if (poll(&ready, 1, 60000) != 1) return false;
        const ssize_t length = read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && std::string(event->name).find(part) != std::string::npos) return true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

// The output and the preset a test puts in "shared/" for another user to
// replace, owned by `owner` and `group` with `mode`.
void writeReplaced(const ScratchFolder& scratch, uid_t owner, gid_t group, mode_t mode) {
    std::ofstream(scratch.file("shared/out.wav")) << "an earlier output\n";
    std::ofstream(scratch.file("shared/preset.cbor")) << "";
    for (const char* name : {"shared/out.wav", "shared/preset.cbor"}) {
        ASSERT_EQ(chown(scratch.file(name).c_str(), owner, group), 0);
        ASSERT_EQ(chmod(scratch.file(name).c_str(), mode), 0);
    }
}

// A render of in.wav replacing the output and the preset in "shared/", by
// the other user unless told otherwise.
RendererRun replaceShared(const ScratchFolder& scratch, const RendererLaunch& launch = asOtherUser()) {
    return runRenderer({"-q", "-e", "swell", "--save-state", scratch.file("shared/preset.cbor"),
                        scratch.file("in.wav"), scratch.file("shared/out.wav")},
                       scratch.path(), launch);
}

// The output and the preset the other user wrote, each of `owner`, `group`
// and `mode`; `before` names the case.
void expectReplacedAs(const ScratchFolder& scratch, uid_t owner, gid_t group, mode_t mode, mode_t before) {
    for (const char* name : {"shared/out.wav", "shared/preset.cbor"}) {
        struct stat replaced {};
        ASSERT_EQ(stat(scratch.file(name).c_str(), &replaced), 0);
        EXPECT_EQ(replaced.st_uid, owner) << name;
        EXPECT_EQ(replaced.st_gid, group) << name;
        EXPECT_EQ(replaced.st_mode & 07777, mode) << name << " " << std::oct << before;
    }
}

// A user who may not give a file away may still give it a group of theirs:
// replacing a shared file in that group, its other members keep their
// access, to the output and to the preset alike, whatever the mode.
TEST_F(RendererFiles, AnotherUserKeepsTheGroupOfAFileTheyReplace) {
    ZELVANE_NEEDS_PRIVILEGE(geteuid() == 0, "acting as another user takes root");
    writeSound(scratch.file("in.wav"), {noisePlusTones(4800, kRate, 1)}, kRate, kFloatWav);
    makeFolder(scratch.file("shared"), fs::perms(0777));
    openToOthers(scratch);
    // The group may write each: the other user writes through it.
    for (const mode_t mode : {0664U, 0660U, 0666U, 0662U, 0674U}) {
        writeReplaced(scratch, 0, kSharedGroup, mode);
        const RendererRun run = replaceShared(scratch);
        ASSERT_EQ(run.status, 0) << std::oct << mode << ": " << run.errors;
        expectReplacedAs(scratch, kOtherUser, kSharedGroup, mode, mode);
    }
}

// Replacing their own file in a group they are not in, a user can keep
// neither owner and group nor the group: the file takes their own group,
// and nobody gets more than before. The old group's members now count as
// everyone, so everyone, like the new group, gets only what the old group
// and everyone both had: a 0646 file a member of the old group could only
// read stays so, and a 0604 one stays closed to them.
TEST_F(RendererFiles, AGroupThatCannotBeKeptGetsNoMoreThanEveryone) {
    ZELVANE_NEEDS_PRIVILEGE(geteuid() == 0, "acting as another user takes root");
    writeSound(scratch.file("in.wav"), {noisePlusTones(4800, kRate, 1)}, kRate, kFloatWav);
    makeFolder(scratch.file("shared"), fs::perms(0777));
    openToOthers(scratch);
    const std::pair<mode_t, mode_t> cases[] = {
        {0640, 0600}, {0660, 0600}, {0664, 0644}, {0666, 0666}, {0606, 0600}, {0600, 0600},
        {0646, 0644}, {0604, 0600}, {0602, 0600}, {0624, 0600}, {0657, 0655}, {0677, 0677},
    };
    for (const auto& [before, after] : cases) {
        writeReplaced(scratch, kOtherUser, kForeignGroup, before);
        const RendererRun run = replaceShared(scratch);
        ASSERT_EQ(run.status, 0) << std::oct << before << ": " << run.errors;
        expectReplacedAs(scratch, kOtherUser, kOwnGroup, after, before);
    }
}

// A replaced file's access ACL is carried over, to the output and to the
// preset alike, as cp -p and sed -i carry it: named users and groups keep
// what they had. Where the group cannot be kept, the new group and everyone
// get only what every user but the owner had, a named user given nothing
// among them. A file with no ACL gets none, not even the one its folder's
// default ACL gives new files. Named here is the third user.
TEST_F(RendererFiles, AReplacedFileKeepsItsAcl) {
    ZELVANE_NEEDS_PRIVILEGE(geteuid() == 0, "files of other users take root");
    writeSound(scratch.file("in.wav"), {noisePlusTones(4800, kRate, 1)}, kRate, kFloatWav);
    makeFolder(scratch.file("shared"), fs::perms(0777));
    openToOthers(scratch);
    struct Case {
        const char* name;
        bool asOtherUser;
        uid_t owner;
        gid_t group;
        mode_t mode;
        std::string acl;           // setfacl -m on each file; empty: none
        std::string folderDefault; // setfacl -d -m on the folder; empty: none
        std::string replacedAcl;   // as getfacl shows it
    };
    const Case cases[] = {
        {"root's, the group shut out", false, 0, kSharedGroup, 0600, "u:4331:rw,g::---,m::rw", "",
         "user::rw-\nuser:4331:rw-\ngroup::---\nmask::rw-\nother::---\n"},
        {"root's, none, the folder's default", false, 0, kSharedGroup, 0640, "", "u:4331:rw",
         "user::rw-\ngroup::r--\nother::---\n"},
        {"the group kept", true, 0, kSharedGroup, 0664, "u:4331:r,g::rw,m::rw", "",
         "user::rw-\nuser:4331:r--\ngroup::rw-\nmask::rw-\nother::r--\n"},
        {"another group", true, kOtherUser, kForeignGroup, 0666, "u:4331:rw,g::rw,m::rw,o::r", "",
         "user::rw-\nuser:4331:rw-\ngroup::r--\nmask::rw-\nother::r--\n"},
        {"another group, the third user given nothing", true, kOtherUser, kForeignGroup, 0644,
         "u:4331:---,g::r,m::r,o::r", "", "user::rw-\nuser:4331:---\ngroup::---\nmask::r--\nother::---\n"},
    };
    const std::string shared = scratch.file("shared");
    for (const Case& c : cases) {
        writeReplaced(scratch, c.owner, c.group, c.mode);
        for (const char* name : {"shared/out.wav", "shared/preset.cbor"}) {
            ASSERT_TRUE(c.acl.empty() || setfacl({"-m", c.acl, scratch.file(name)}, scratch.path()))
                << c.name;
        }
        if (!c.folderDefault.empty()) {
            ASSERT_TRUE(setfacl({"-d", "-m", c.folderDefault, shared}, scratch.path())) << c.name;
        }
        const RendererRun run = replaceShared(scratch, c.asOtherUser ? asOtherUser() : RendererLaunch{});
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.errors;
        for (const char* name : {"shared/out.wav", "shared/preset.cbor"}) {
            EXPECT_EQ(aclOf(scratch.file(name), scratch.path()), c.replacedAcl) << c.name << ": " << name;
        }
        ASSERT_TRUE(setfacl({"-k", shared}, scratch.path()));
        for (const char* name : {"shared/out.wav", "shared/preset.cbor"}) fs::remove(scratch.file(name));
    }
}

// In a folder its user may write but not read (a drop box), the finished
// files are put in place whole; that the folder cannot be synced is a
// warning, not a failure.
TEST_F(RendererFiles, ADropBoxTakesTheFilesWithAWarning) {
    ZELVANE_NEEDS_PRIVILEGE(geteuid() == 0, "acting as another user takes root");
    writeSound(scratch.file("in.wav"), {noisePlusTones(4800, kRate, 1)}, kRate, kFloatWav);
    makeFolder(scratch.file("drop"), fs::perms(0733));
    openToOthers(scratch);
    const RendererRun run =
        runRenderer({"-q", "-e", "swell", "--save-state", scratch.file("drop/preset.cbor"),
                     scratch.file("in.wav"), scratch.file("drop/out.wav")},
                    scratch.path(), asOtherUser());
    EXPECT_EQ(run.status, 0) << run.errors;
    for (const char* name : {"drop/out.wav", "drop/preset.cbor"}) {
        const std::string warning = "zelvane-render: warning: " + scratch.file(name) +
                                    " is in place, but its folder cannot be read to sync it to disk";
        EXPECT_NE(run.errors.find(warning), std::string::npos) << run.errors;
    }
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 2) << run.errors;
    EXPECT_EQ(readSound(scratch.file("drop/out.wav")).channels.at(0).size(), 4800U);
    EXPECT_GT(fs::file_size(scratch.file("drop/preset.cbor")), 0U);
}

// A new OUTPUT and a preset named by another path to its folder are one
// file: refused before the render, whether the second path is a link or a
// bind mount, whose folders' paths resolve apart.
TEST_F(RendererFiles, APresetNeverReplacesTheOutputThroughASecondPath) {
    writeSound(scratch.file("in.wav"), {noisePlusTones(4800, kRate, 1)}, kRate, kFloatWav);
    fs::create_directory(scratch.file("a"));
    fs::create_directory(scratch.file("bound"));
    fs::create_directory_symlink(scratch.file("a"), scratch.file("linked"));
    RendererLaunch bound;
    bound.bindMounts = {{scratch.file("a"), scratch.file("bound")}};
    const std::pair<std::string, RendererLaunch> cases[] = {{"linked", {}}, {"bound", bound}};
    for (const auto& [second, launch] : cases) {
        if (!launch.bindMounts.empty())
            ZELVANE_NEEDS_PRIVILEGE(bindMountsWork(), "a bind mount takes root and a mount namespace");
        const RendererRun run =
            runRenderer({"-q", "-e", "octaver", "--save-state", scratch.file(second + "/x.wav"),
                         scratch.file("in.wav"), scratch.file("a/x.wav")},
                        scratch.path(), launch);
        EXPECT_EQ(run.status, 2) << second << ": " << run.errors;
        EXPECT_NE(run.errors.find("OUTPUT and --save-state name the same file"), std::string::npos)
            << second << ": " << run.errors;
        EXPECT_TRUE(fs::is_empty(scratch.file("a"))) << second;
    }
}

// The temporary files in `folder` whose names start with `name`.
std::vector<fs::path> temporaryFilesOf(const std::string& folder, const std::string& name) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(name + ".partial-")) found.push_back(entry.path());
    }
    return found;
}

// A preset that fails once OUTPUT is in place says that the render was
// done, and never replaces it: its temporary file removed while the render
// runs, or its folder's link turned to OUTPUT's folder, the temporary file
// moved along, so that its name now leads to OUTPUT.
TEST_F(RendererFiles, APresetFailingAfterTheRenderSaysTheOutputIsInPlace) {
    writeSound(scratch.file("long.wav"), {noisePlusTones(10 * kRate, kRate, 1)}, kRate, kFloatWav);
    std::vector<char> bytes(fs::file_size(scratch.file("long.wav")));
    std::ifstream(scratch.file("long.wav"), std::ios::binary).read(bytes.data(), std::ssize(bytes));
    ASSERT_EQ(mkfifo(scratch.file("pipe.wav").c_str(), 0600), 0);
    fs::create_directory(scratch.file("out"));
    fs::create_directory(scratch.file("presets"));
    const std::string output = scratch.file("out/x.wav");
    struct Case {
        std::string preset;
        std::function<void()> whileRendering;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {scratch.file("presets/p.cbor"),
         [&] {
             for (const fs::path& file : temporaryFilesOf(scratch.file("presets"), "p.cbor"))
                 fs::remove(file);
         },
         4,
         output + " is in place, but the preset was not saved: cannot write " +
             scratch.file("presets/p.cbor")},
        {scratch.file("to-presets/x.wav"),
         [&] {
             for (const fs::path& file : temporaryFilesOf(scratch.file("presets"), "x.wav")) {
                 fs::rename(file, scratch.file("out") / file.filename());
             }
             fs::create_directory_symlink(scratch.file("out"), scratch.file("to-out"));
             fs::rename(scratch.file("to-out"), scratch.file("to-presets"));
         },
         2,
         output + " is in place, but --save-state names it too, as " + scratch.file("to-presets/x.wav") +
             ": the preset was not saved"},
    };
    for (const Case& c : cases) {
        fs::remove(scratch.file("to-presets"));
        fs::create_directory_symlink(scratch.file("presets"), scratch.file("to-presets"));
        const int watch = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        inotify_add_watch(watch, scratch.file("out").c_str(), IN_MODIFY);
        const pid_t child =
            startRenderer({"-q", "-e", "swell", "--save-state", c.preset, scratch.file("pipe.wav"), output},
                          scratch.path());
        const auto previous = std::signal(SIGPIPE, SIG_IGN);
        const int pipe = open(scratch.file("pipe.wav").c_str(), O_WRONLY | O_CLOEXEC);
        const std::size_t half = bytes.size() / 2;
        const bool halfWritten = pipe >= 0 && write(pipe, bytes.data(), half) == std::ssize(bytes) / 2;
        const bool writing = halfWritten && awaitWriteTo(watch, "x.wav.partial-");
        c.whileRendering();
        const bool restWritten = pipe >= 0 && write(pipe, bytes.data() + half, bytes.size() - half) ==
                                                  std::ssize(bytes) - std::ssize(bytes) / 2;
        if (pipe >= 0) close(pipe);
        close(watch);
        std::signal(SIGPIPE, previous);
        const RendererRun run = finishRenderer(child, scratch.path());
        EXPECT_TRUE(writing && restWritten) << c.preset;
        EXPECT_EQ(run.status, c.status) << run.errors;
        EXPECT_TRUE(run.errors.starts_with("zelvane-render: " + c.says)) << run.errors;
        EXPECT_EQ(readSound(output).channels.at(0).size(), 10U * kRate) << c.preset;
        EXPECT_TRUE(fs::is_empty(scratch.file("presets"))) << c.preset;
        fs::remove(output);
        EXPECT_TRUE(fs::is_empty(scratch.file("out"))) << c.preset;
    }
}

// Ended by any signal whose default action ends a program, while it
// writes, the renderer removes its temporary file and dies of the signal,
// as a shell expects (128 + its number there). A signal ignored from the
// start stays ignored: the render goes on to its end.
TEST_F(RendererFiles, ASignalThatEndsItLeavesNothingBehind) {
    writeSound(scratch.file("long.wav"),
               {noisePlusTones(60 * kRate, kRate, 1), noisePlusTones(60 * kRate, kRate, 2)}, kRate,
               kFloatWav);
    writeSound(scratch.file("short.wav"), {noisePlusTones(10 * kRate, kRate, 1)}, kRate, kFloatWav);
    auto renderUntilWriting = [&](const std::string& input, const RendererLaunch& launch, int signal) {
        const int watch = inotify_init1(IN_CLOEXEC);
        inotify_add_watch(watch, scratch.path().c_str(), IN_MODIFY);
        const pid_t child = startRenderer({"-q", "-e", "swell", scratch.file(input), scratch.file("out.wav")},
                                          scratch.path(), launch);
        const bool writing = awaitWriteTo(watch, ".partial-");
        close(watch);
        kill(child, signal);
        EXPECT_TRUE(writing) << signal;
        return finishRenderer(child, scratch.path());
    };
    // No core files from SIGQUIT in the test's folder.
    RendererLaunch noCore;
    noCore.limits = {{RLIMIT_CORE, 0}};
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXFSZ,
                             SIGVTALRM, SIGRTMIN}) {
        const RendererRun run = renderUntilWriting("long.wav", noCore, signal);
        EXPECT_EQ(run.signal, signal) << run.status << " " << run.errors;
        EXPECT_EQ(scratch.names(), (std::vector<std::string>{"long.wav", "short.wav"})) << signal;
    }
    RendererLaunch underNohup;
    underNohup.ignoredSignals = {SIGHUP};
    const RendererRun ignored = renderUntilWriting("short.wav", underNohup, SIGHUP);
    EXPECT_EQ(ignored.status, 0) << ignored.errors;
    EXPECT_EQ(readSound(scratch.file("out.wav")).channels.at(0).size(), 10u * kRate);
}

// The renderer reads, renders and writes a block at a time: fed half a
// file through a pipe, it writes output before the rest arrives, and the
// whole file comes out as from disk.
TEST_F(RendererFiles, WritesOutputBeforeTheInputHasEnded) {
    writeSound(scratch.file("long.wav"),
               {noisePlusTones(10 * kRate, kRate, 1), noisePlusTones(10 * kRate, kRate, 2)}, kRate,
               kFloatWav);
    std::vector<char> bytes(fs::file_size(scratch.file("long.wav")));
    std::ifstream(scratch.file("long.wav"), std::ios::binary).read(bytes.data(), std::ssize(bytes));
    ASSERT_EQ(mkfifo(scratch.file("pipe.wav").c_str(), 0600), 0);
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    inotify_add_watch(watch, scratch.path().c_str(), IN_MODIFY);
    const pid_t child = startRenderer(
        {"-q", "-e", "swell", scratch.file("pipe.wav"), scratch.file("piped.wav")}, scratch.path());
    // A renderer gone early must not take the test with it.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    const int pipe = open(scratch.file("pipe.wav").c_str(), O_WRONLY | O_CLOEXEC);
    const std::size_t half = bytes.size() / 2;
    const bool halfWritten = pipe >= 0 && write(pipe, bytes.data(), half) == std::ssize(bytes) / 2;
    const bool writing = halfWritten && awaitWriteTo(watch, ".partial-");
    const bool restWritten = pipe >= 0 && write(pipe, bytes.data() + half, bytes.size() - half) ==
                                              std::ssize(bytes) - std::ssize(bytes) / 2;
    if (pipe >= 0) close(pipe);
    close(watch);
    std::signal(SIGPIPE, previous);
    const RendererRun run = finishRenderer(child, scratch.path());
    EXPECT_TRUE(halfWritten && restWritten);
    EXPECT_TRUE(writing);
    ASSERT_EQ(run.status, 0) << run.errors;
    ASSERT_EQ(
        runRenderer({"-q", "-e", "swell", scratch.file("long.wav"), scratch.file("read.wav")}, scratch.path())
            .status,
        0);
    EXPECT_EQ(readSound(scratch.file("piped.wav")).channels, readSound(scratch.file("read.wav")).channels);
}

// The points of a file of `size` bytes where a full disk is tried: its
// header, eighths of its length, and every 256 bytes of its last 4 KB,
// where FLAC's close writes its last frame and its header.
std::vector<rlim_t> fullDiskPoints(rlim_t size) {
    std::vector<rlim_t> points = {0, 1, 40, 100, 1000};
    for (rlim_t eighth = 1; eighth < 8; ++eighth) points.push_back(size * eighth / 8);
    for (rlim_t back = 4096; back > 0; back -= 256) points.push_back(size - back);
    points.insert(points.end(), {size - 1, size});
    return points;
}

// With the disk full at any point of the output (a file-size limit stands
// in for it, SIGXFSZ ignored as a full disk sends none), the renderer either
// writes the whole file or fails with exit 4, the earlier file untouched
// and nothing left beside it. It says the file was too large, or, for a
// FLAC cut in its last frames, whose header is left with no length, what
// the finished file read back as. SIGXFSZ at its default ends it, and the
// temporary file goes with it.
TEST_F(RendererFiles, AFullDiskNeverReplacesAFileWithABrokenOne) {
    writeSound(scratch.file("in.wav"),
               {noisePlusTones(kRate / 4, kRate, 1), noisePlusTones(kRate / 4, kRate, 2)}, kRate, kFloatWav);
    const std::string earlier = "an earlier output\n";
    struct Case {
        const char* output;
        const char* format;
        // What a file cut short reads back as, besides being too large;
        // empty where it is never read back.
        std::string readBackSays;
    };
    const std::string unknownLength = "the finished file reads back as an unknown number of frames of the " +
                                      std::to_string(kRate / 4) + " written; is the disk full?";
    const Case cases[] = {{"out.flac", "16", unknownLength}, {"out.wav", "24", ""}, {"out.aiff", "16", ""}};
    for (const auto& [output, format, readBackSays] : cases) {
        const std::string complete = std::string("complete-") + output;
        const std::string refusal = "zelvane-render: cannot write " + scratch.file(output) + ": ";
        bool readBack = false;
        auto render = [&, output = output, format = format](const RendererLaunch& launch) {
            return runRenderer(
                {"-q", "-e", "swell", "--format", format, scratch.file("in.wav"), scratch.file(output)},
                scratch.path(), launch);
        };
        ASSERT_EQ(render({}).status, 0);
        fs::rename(scratch.file(output), scratch.file(complete));
        const std::vector<char> whole = bytesOf(scratch.file(complete));
        const std::vector<std::string> names = {complete, "in.wav", output};
        for (const rlim_t limit : fullDiskPoints(whole.size())) {
            std::ofstream(scratch.file(output)) << earlier;
            RendererLaunch full;
            full.limits = {{RLIMIT_FSIZE, limit}};
            full.ignoredSignals = {SIGXFSZ};
            const RendererRun run = render(full);
            const std::vector<char> left = bytesOf(scratch.file(output));
            if (limit >= whole.size()) {
                EXPECT_EQ(run.status, 0) << output << " at " << limit;
                EXPECT_TRUE(left == whole) << output << " at " << limit;
            } else {
                EXPECT_EQ(run.status, 4) << output << " at " << limit << " of " << whole.size();
                EXPECT_TRUE(std::string(left.begin(), left.end()) == earlier)
                    << output << " at " << limit << ": " << left.size()
                    << " bytes in place of the earlier file";
                // Its errors go to a file under the same limit, cut where it is low.
                const bool tooLarge = (refusal + "File too large\n").starts_with(run.errors);
                const bool readBackNow = !readBackSays.empty() && run.errors == refusal + readBackSays + "\n";
                EXPECT_TRUE(tooLarge || readBackNow) << output << " at " << limit << ": " << run.errors;
                readBack = readBack || readBackNow;
            }
            EXPECT_EQ(scratch.names(), names) << output << " at " << limit;
        }
        EXPECT_EQ(readBack, !readBackSays.empty()) << output;
        RendererLaunch signalled;
        signalled.limits = {{RLIMIT_FSIZE, whole.size() / 2}, {RLIMIT_CORE, 0}};
        std::ofstream(scratch.file(output)) << earlier;
        EXPECT_EQ(render(signalled).signal, SIGXFSZ) << output;
        const std::vector<char> kept = bytesOf(scratch.file(output));
        EXPECT_TRUE(std::string(kept.begin(), kept.end()) == earlier) << output;
        EXPECT_EQ(scratch.names(), names) << output;
        fs::remove(scratch.file(complete));
        fs::remove(scratch.file(output));
    }
}

// Mono sound data of an odd length ends on a pad byte. A file-size limit
// just before it (SIGXFSZ ignored, as under some daemons and script
// runners) leaves every frame readable and a header libsndfile writes from
// the file's length, so only its chunks show the byte missing: refused with
// exit 4 all the same, the earlier file untouched and nothing left beside
// it, where the whole file is written as ever.
TEST_F(RendererFiles, AnOutputOneByteShortIsNeverPutInPlace) {
    const std::vector<float> mono = noisePlusTones(1001, kRate, 1);
    const std::pair<std::string, int> inputs[] = {
        {"u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
        {"ulaw.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW},
        {"alaw.wav", SF_FORMAT_WAV | SF_FORMAT_ALAW},
        {"24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
    };
    for (const auto& [name, format] : inputs) writeSound(scratch.file(name), {mono}, kRate, format);
    const std::pair<const char*, const char*> cases[] = {
        {"u8.wav", "out.aiff"},   {"u8.wav", "out.wav"},  {"ulaw.wav", "out.wav"},
        {"alaw.wav", "out.aiff"}, {"24.wav", "out.aiff"}, {"24.wav", "out.wav"},
    };
    const std::string earlier = "an earlier output\n";
    for (const auto& [input, output] : cases) {
        const std::string what = std::string(input) + " into " + output;
        auto render = [&, input = input, output = output](rlim_t limit) {
            RendererLaunch full;
            full.limits = {{RLIMIT_FSIZE, limit}};
            full.ignoredSignals = {SIGXFSZ};
            return runRenderer({"-q", "-e", "transients", scratch.file(input), scratch.file(output)},
                               scratch.path(), full);
        };
        ASSERT_EQ(render(RLIM_INFINITY).status, 0) << what;
        const std::vector<char> whole = bytesOf(scratch.file(output));
        std::ofstream(scratch.file(output)) << earlier;
        const std::vector<std::string> names = scratch.names();
        const RendererRun cut = render(whole.size() - 1);
        EXPECT_EQ(cut.status, 4) << what;
        EXPECT_NE(cut.errors.find("the finished file holds " + std::to_string(whole.size() - 1) +
                                  " bytes where its header counts " + std::to_string(whole.size())),
                  std::string::npos)
            << what << ": " << cut.errors;
        const std::vector<char> kept = bytesOf(scratch.file(output));
        EXPECT_EQ(std::string(kept.begin(), kept.end()), earlier) << what;
        EXPECT_EQ(scratch.names(), names) << what;
        const RendererRun exact = render(whole.size());
        EXPECT_EQ(exact.status, 0) << what << ": " << exact.errors;
        EXPECT_TRUE(bytesOf(scratch.file(output)) == whole) << what;
    }
}

// A WAV whose samples would pass the 4 GiB its header can count is written
// as RF64, chosen by the frames the input announces: here a pipe announcing
// far more than it gives. Ending small, the RF64 file turns back into a
// plain WAV, the room of its larger header left as a JUNK chunk, with the
// samples of the same input read from a file. 16-bit samples of the same
// fit a plain WAV; an AIFF, which has no larger form, is refused.
TEST_F(RendererFiles, AWavPastFourGibibytesIsWrittenAsRf64) {
    constexpr std::size_t kFrames = 4800;
    writeSound(scratch.file("in.wav"), {noisePlusTones(kFrames, kRate, 1), noisePlusTones(kFrames, kRate, 2)},
               kRate, kFloatWav);
    std::vector<char> announcing = bytesOf(scratch.file("in.wav"));
    const auto data =
        std::search(announcing.begin(), announcing.end(), std::begin("data"), std::end("data") - 1);
    ASSERT_NE(data, announcing.end());
    // 0xFFFFFFF0 bytes of samples, as a recorder writing to a pipe says it.
    for (const std::size_t at : {std::size_t(4), std::size_t(data - announcing.begin()) + 4}) {
        for (std::size_t i = 0; i < 4; ++i) announcing[at + i] = static_cast<char>(i == 0 ? 0xF0 : 0xFF);
    }
    ASSERT_EQ(
        runRenderer({"-q", "-e", "swell", scratch.file("in.wav"), scratch.file("direct.wav")}, scratch.path())
            .status,
        0);
    ASSERT_EQ(mkfifo(scratch.file("pipe.wav").c_str(), 0600), 0);
    auto renderPiped = [&](const std::vector<std::string>& options, const std::string& output) {
        std::vector<std::string> arguments{"-q", "-e", "swell"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), {scratch.file("pipe.wav"), scratch.file(output)});
        const pid_t child = startRenderer(arguments, scratch.path());
        // A renderer that refuses early must not take the test with it.
        const auto previous = std::signal(SIGPIPE, SIG_IGN);
        const int pipe = open(scratch.file("pipe.wav").c_str(), O_WRONLY | O_CLOEXEC);
        if (pipe >= 0) {
            static_cast<void>(write(pipe, announcing.data(), announcing.size()));
            close(pipe);
        }
        std::signal(SIGPIPE, previous);
        return finishRenderer(child, scratch.path());
    };
    auto chunkAfterWave = [&](const std::string& name) {
        const std::vector<char> bytes = bytesOf(scratch.file(name));
        return std::string(bytes.begin(), bytes.begin() + std::min<std::ptrdiff_t>(16, std::ssize(bytes)));
    };
    const RendererRun floats = renderPiped({}, "float.wav");
    ASSERT_EQ(floats.status, 0) << floats.errors;
    EXPECT_EQ(chunkAfterWave("float.wav").substr(0, 4), "RIFF");
    EXPECT_EQ(chunkAfterWave("float.wav").substr(8), "WAVEJUNK");
    EXPECT_EQ(readSound(scratch.file("float.wav")).channels, readSound(scratch.file("direct.wav")).channels);
    const RendererRun small = renderPiped({"--format", "16"}, "small.wav");
    ASSERT_EQ(small.status, 0) << small.errors;
    EXPECT_EQ(chunkAfterWave("small.wav").substr(8), "WAVEfmt ");
    const RendererRun aiff = renderPiped({}, "float.aiff");
    EXPECT_EQ(aiff.status, 4);
    EXPECT_NE(aiff.errors.find("too long for an AIFF file"), std::string::npos) << aiff.errors;
    EXPECT_FALSE(fs::exists(scratch.file("float.aiff")));
}

// Samples beyond full scale clip in integer outputs, and the renderer says
// how many and how loud, as sox does; a float output keeps them.
TEST_F(RendererFiles, SaysHowManySamplesAnIntegerOutputClipped) {
    std::vector<float> loud = sine(kRate / 2, 220.0, kRate, 0.46);
    const std::vector<float> fifth = sine(kRate / 2, 330.0, kRate, 0.46);
    for (std::size_t t = 0; t < loud.size(); ++t) loud[t] += fifth[t];
    writeSound(scratch.file("loud.wav"), {loud}, kRate, kFloatWav);
    auto render = [&](const std::string& format, const std::string& output) {
        return runRenderer({"-q", "-e", "chorus-pitch-shifter", "--format", format, scratch.file("loud.wav"),
                            scratch.file(output)},
                           scratch.path());
    };
    const RendererRun floats = render("float", "float.wav");
    ASSERT_EQ(floats.status, 0) << floats.errors;
    EXPECT_EQ(floats.errors, "");
    const std::vector<float> kept = readSound(scratch.file("float.wav")).channels[0];
    const auto clipped = std::count_if(kept.begin(), kept.end(), [](float x) { return std::abs(x) > 1.0f; });
    ASSERT_GT(clipped, 0);
    float peak = 0.0f;
    for (const float x : kept) peak = std::max(peak, std::abs(x));
    char expected[128];
    std::snprintf(expected, sizeof expected, "warning: %ld samples clipped in %s (peak %+.2f dBFS)", clipped,
                  scratch.file("out.wav").c_str(), 20.0 * std::log10(double(peak)));
    for (const char* format : {"16", "24"}) {
        const RendererRun run = render(format, "out.wav");
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.errors.find(expected), std::string::npos) << run.errors;
        EXPECT_NE(run.errors.find("; --format float keeps them"), std::string::npos) << run.errors;
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    }
    // FLAC holds no float samples: the warning points elsewhere.
    const RendererRun flac = render("16", "out.flac");
    EXPECT_EQ(flac.status, 0);
    EXPECT_NE(flac.errors.find("samples clipped in " + scratch.file("out.flac")), std::string::npos)
        << flac.errors;
    EXPECT_NE(flac.errors.find("; a .wav or .aiff output with --format float keeps them, or a lower level "
                               "avoids them\n"),
              std::string::npos)
        << flac.errors;
}

// An input of no frames gives a valid empty file in every container, FLAC
// too (whose length a stream of no frames leaves open), and that file
// renders again into each.
TEST_F(RendererFiles, AnEmptyInputGivesAnEmptyFileInEveryContainer) {
    writeSound(scratch.file("empty.wav"), {{}, {}}, kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    for (const char* input : {"empty.wav", "out.flac"}) {
        for (const char* output : {"out.wav", "out.aiff", "out.flac"}) {
            if (std::string(input) == output) continue;
            const RendererRun run =
                runRenderer({"-q", "-e", "swell", scratch.file(input), scratch.file(output)}, scratch.path());
            ASSERT_EQ(run.status, 0) << input << " into " << output << ": " << run.errors;
            EXPECT_EQ(run.errors, "") << input << " into " << output;
            const Sound written = readSound(scratch.file(output));
            EXPECT_EQ(written.channels.size(), 2u) << output;
            EXPECT_EQ(written.channels.at(0).size(), 0u) << output;
        }
    }
}

// A file cut short of what its header announces renders what it holds,
// with a warning naming both counts, as sox warns of a premature end; a
// whole file renders without a word, its samples as from any container
// (the header's count read beside them moves none).
TEST_F(RendererFiles, WarnsOfAnInputCutShort) {
    constexpr std::size_t kFrames = 9600;
    const AudioChannels input = {noisePlusTones(kFrames, kRate, 1), noisePlusTones(kFrames, kRate, 2)};
    struct Case {
        const char* name;
        int format;
        double kept; // of the file's bytes; 0: its header alone
    };
    const Case cases[] = {
        {"whole.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.0},
        {"whole.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1.0},
        {"whole.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 1.0},
        {"half.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.5},
        {"empty.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.0},
        {"half.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 0.5},
        {"empty.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 0.0},
        {"half.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 0.5},
    };
    AudioChannels rendered;
    for (const Case& c : cases) {
        writeAsLibsndfileDoes(scratch.file(c.name), input, c.format);
        const std::vector<char> whole = bytesOf(scratch.file(c.name));
        // 16-bit stereo: four bytes a frame after the header.
        const std::size_t header = whole.size() - kFrames * 4;
        const auto kept = c.kept == 0.0 ? header : static_cast<std::size_t>(double(whole.size()) * c.kept);
        std::ofstream(scratch.file(c.name), std::ios::binary | std::ios::trunc)
            .write(whole.data(), static_cast<std::streamsize>(kept));
        const std::size_t held = kept < header ? 0 : (kept - header) / 4;
        const RendererRun run = runRenderer(
            {"-q", "-e", "swell", "--format", "float", scratch.file(c.name), scratch.file("out.wav")},
            scratch.path());
        ASSERT_EQ(run.status, 0) << c.name << ": " << run.errors;
        EXPECT_EQ(readSound(scratch.file("out.wav")).channels.at(0).size(), held) << c.name;
        if (c.kept == 1.0) {
            EXPECT_EQ(run.errors, "") << c.name;
            if (rendered.empty()) rendered = readSound(scratch.file("out.wav")).channels;
            EXPECT_EQ(readSound(scratch.file("out.wav")).channels, rendered) << c.name;
        } else {
            const std::string expected = "zelvane-render: warning: " + scratch.file(c.name) + " announces " +
                                         std::to_string(kFrames) + " frames but holds " +
                                         std::to_string(held) + "; the file is cut short\n";
            EXPECT_EQ(run.errors, expected) << c.name;
        }
    }
}

// "-" as INPUT reads standard input. What libsndfile reads from a pipe as
// from a file (WAV, AIFF) renders the same samples; what it cannot (RF64
// came 2 frames short and late, CAF empty, FLAC not at all) is refused with
// exit 3, saying that a pipe cannot carry it, and nothing is written.
TEST_F(RendererFiles, StandardInputCarriesWhatAPipeCanAndRefusesTheRest) {
    const AudioChannels input = {noisePlusTones(4800, kRate, 1), noisePlusTones(4800, kRate, 2)};
    struct Case {
        const char* name;
        int format;
        bool carried;
    };
    const Case cases[] = {
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, true},
        {"in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, true},
        {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, true},
        {"in.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, false},
        {"in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, false},
        {"in.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, false},
    };
    const RendererLaunch shell = launchOf("/bin/sh", scratch.path(), {});
    for (const Case& c : cases) {
        writeAsLibsndfileDoes(scratch.file(c.name), input, c.format);
        const std::string render = std::string(ZELVANE_RENDER_PATH) + " -q -e swell --format float ";
        ASSERT_EQ(runRenderer({"-c", render + c.name + " read.wav"}, scratch.path(), shell).status, 0)
            << c.name;
        const RendererRun piped = runRenderer(
            {"-c", "cat " + std::string(c.name) + " | " + render + "- piped.wav"}, scratch.path(), shell);
        if (c.carried) {
            EXPECT_EQ(piped.status, 0) << c.name << ": " << piped.errors;
            EXPECT_EQ(piped.errors, "") << c.name;
            EXPECT_EQ(readSound(scratch.file("piped.wav")).channels,
                      readSound(scratch.file("read.wav")).channels)
                << c.name;
        } else {
            EXPECT_EQ(piped.status, 3) << c.name << ": " << piped.errors;
            EXPECT_NE(piped.errors.find("zelvane-render: cannot read -: "), std::string::npos)
                << piped.errors;
            EXPECT_NE(piped.errors.find("pipe"), std::string::npos) << piped.errors;
            EXPECT_NE(piped.errors.find("give the input as a file"), std::string::npos) << piped.errors;
            EXPECT_EQ(piped.errors.find("Error :"), std::string::npos) << piped.errors;
            EXPECT_FALSE(fs::exists(scratch.file("piped.wav"))) << c.name;
        }
        fs::remove(scratch.file("piped.wav"));
    }
    // A header written to a pipe leaves its length open, here as sox writes
    // it for 24-bit stereo (0x7FFFEFFC bytes, the whole frames within
    // 0x7FFFF000): the end of the stream is no cut.
    std::vector<char> streamed = bytesOf(scratch.file("in.wav"));
    const auto data = std::search(streamed.begin(), streamed.end(), std::begin("data"), std::end("data") - 1);
    ASSERT_NE(data, streamed.end());
    for (const std::size_t at : {std::size_t(4), std::size_t(data - streamed.begin()) + 4}) {
        for (std::size_t i = 0; i < 4; ++i) streamed[at + i] = "\xFC\xEF\xFF\x7F"[i];
    }
    std::ofstream(scratch.file("streamed.wav"), std::ios::binary)
        .write(streamed.data(), static_cast<std::streamsize>(streamed.size()));
    const std::string render = std::string(ZELVANE_RENDER_PATH) + " -q -e swell --format float ";
    ASSERT_EQ(runRenderer({"-c", render + "in.wav read.wav"}, scratch.path(), shell).status, 0);
    const RendererRun piped =
        runRenderer({"-c", "cat streamed.wav | " + render + "- piped.wav"}, scratch.path(), shell);
    EXPECT_EQ(piped.status, 0) << piped.errors;
    EXPECT_EQ(piped.errors, "");
    EXPECT_EQ(readSound(scratch.file("piped.wav")).channels, readSound(scratch.file("read.wav")).channels);
}

// The plug-in is found where it was named, a bare name being a path, else
// beside the program and then where CLAP hosts look for it.
TEST_F(RendererFiles, FindsThePlugin) {
    const fs::path program = scratch.path() / "bin" / "zelvane-render";
    fs::create_directories(program.parent_path());
    fs::copy_file(ZELVANE_RENDER_PATH, program);
    fs::create_directories(scratch.path() / "home" / ".clap");
    fs::create_directories(scratch.path() / "empty");
    fs::create_symlink(builtPluginPath(), scratch.path() / "home" / ".clap" / "zelvane.clap");
    const std::string home = "HOME=" + (scratch.path() / "home").string();
    struct Case {
        RendererLaunch launch;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {launchOf(ZELVANE_RENDER_PATH, kBuildFolder, {}), {"--plugin", "zelvane.clap", "--list"}},
        {launchOf(program, {}, {"CLAP_PATH=/nonexistent:" + kBuildFolder.string(), "HOME=/"}), {"--list"}},
        {launchOf(program, {}, {"CLAP_PATH=", home}), {"--list"}},
    };
    for (const Case& c : cases) {
        const RendererRun run = runRenderer(c.arguments, scratch.path(), c.launch);
        EXPECT_EQ(run.status, 0) << c.launch.program << ": " << run.errors;
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 10);
    }
    // Installed under a prefix of its own, it finds the plug-in installed
    // beside it, in lib/clap beside bin/, with nothing else to go by.
    const fs::path prefix = scratch.path() / "prefix";
    const RendererRun install = runRenderer({"--install", kBuildFolder.string(), "--prefix", prefix.string()},
                                            scratch.path(), launchOf(ZELVANE_CMAKE_COMMAND, {}, {}));
    ASSERT_EQ(install.status, 0) << install.output << install.errors;
    const RendererRun installed = runRenderer({"--list"}, scratch.path(),
                                              launchOf((prefix / "bin" / "zelvane-render").string(), {},
                                                       {"CLAP_PATH=/nonexistent", "HOME=/nonexistent"}));
    EXPECT_EQ(installed.status, 0) << installed.errors;
    EXPECT_EQ(std::count(installed.output.begin(), installed.output.end(), '\n'), 10);
    if (!fs::exists("/usr/lib/clap/zelvane.clap")) {
        const RendererRun alone =
            runRenderer({"--list"}, scratch.path(),
                        launchOf(program, {}, {"CLAP_PATH=", "HOME=" + (scratch.path() / "empty").string()}));
        EXPECT_EQ(alone.status, 5);
        EXPECT_NE(
            alone.errors.find("cannot find zelvane.clap beside this program, in ../lib/clap from it, in "
                              "CLAP_PATH"),
            std::string::npos)
            << alone.errors;
    }
}

// A plug-in file cut short, as a failed copy leaves it, is refused with
// exit 5 before the loader maps it: cut in its program headers, in a
// segment they place, or in its section header table at its end. Empty or
// cut within the bytes that tell an ELF file, it is the loader's to refuse;
// either way the line names the file once.
TEST_F(RendererFiles, RefusesAPluginFileCutShort) {
    const std::vector<char> whole = bytesOf(builtPluginPath());
    const std::string loaderSays = "file too short\n";
    for (const std::size_t kept :
         {std::size_t(0), std::size_t(10), std::size_t(100), std::size_t(500000), whole.size() - 1}) {
        std::ofstream(scratch.file("cut.clap"), std::ios::binary | std::ios::trunc)
            .write(whole.data(), static_cast<std::streamsize>(kept));
        const RendererRun run = runRenderer({"--plugin", scratch.file("cut.clap"), "--list"}, scratch.path());
        EXPECT_EQ(run.status, 5) << kept << ": signal " << run.signal;
        const bool tooShortToTell = kept < EI_NIDENT;
        const std::string said = "zelvane-render: cannot load " + scratch.file("cut.clap") + ": " +
                                 (tooShortToTell ? loaderSays
                                                 : "the file is cut short: it holds " + std::to_string(kept) +
                                                       " bytes, its ELF headers reach to byte ");
        EXPECT_TRUE(run.errors.starts_with(said)) << kept << ": " << run.errors;
        EXPECT_TRUE(run.errors.ends_with(tooShortToTell ? loaderSays : "; install it again\n"))
            << kept << ": " << run.errors;
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << kept << ": " << run.errors;
    }
}

// A Unix socket bound at `path`, left there once its descriptor is closed.
void bindSocketAt(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(socket, 0);
    const int bound = bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    close(socket);
    ASSERT_EQ(bound, 0) << path;
}

// A plug-in path that is no regular file is refused at once with exit 5: a
// FIFO, whose open would wait for a writer for ever, a folder, a device and
// a socket, which cannot be opened at all.
// Searched for the plug-in, a folder holding a FIFO by its name is passed by.
TEST_F(RendererFiles, RefusesAPluginPathThatIsNoFile) {
    ASSERT_EQ(mkfifo(scratch.file("fifo.clap").c_str(), 0644), 0);
    bindSocketAt(scratch.file("socket.clap"));
    const std::pair<std::string, std::string> kinds[] = {
        {scratch.file("fifo.clap"), "a FIFO (named pipe)"},
        {scratch.path().string(), "a folder"},
        {"/dev/null", "a device"},
        {scratch.file("socket.clap"), "a socket"},
    };
    for (const auto& [path, kind] : kinds) {
        const RendererRun run = runBounded({"--plugin", path, "--list"}, scratch);
        EXPECT_EQ(run.status, 5) << path << ": " << run.errors;
        EXPECT_EQ(run.errors, "zelvane-render: cannot load " + path + ": it is " + kind + ", not a file\n");
        EXPECT_EQ(run.output, "");
    }
    const fs::path program = scratch.path() / "bin" / "zelvane-render";
    fs::create_directories(program.parent_path());
    fs::copy_file(ZELVANE_RENDER_PATH, program);
    fs::create_directories(scratch.path() / "pipes");
    ASSERT_EQ(mkfifo((scratch.path() / "pipes" / "zelvane.clap").c_str(), 0644), 0);
    const RendererRun searched =
        runBounded({"--list"}, scratch,
                   launchOf(program, {},
                            {"CLAP_PATH=" + scratch.file("pipes") + ":" + kBuildFolder.string(), "HOME=/"}));
    EXPECT_EQ(searched.status, 0) << searched.errors;
    EXPECT_EQ(std::count(searched.output.begin(), searched.output.end(), '\n'), 10);
}

TEST_F(RendererFiles, TellsItsVersionAndItsUsageWithoutArguments) {
    const RendererRun version = runRenderer({"--version"}, scratch.path());
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.output.starts_with("zelvane-render 1.")) << version.output;
    const RendererRun bare = runRenderer({}, scratch.path());
    EXPECT_EQ(bare.status, 2);
    EXPECT_EQ(bare.output, "");
    EXPECT_TRUE(bare.errors.starts_with("Usage: zelvane-render --effect NAME")) << bare.errors;
    EXPECT_EQ(std::count(bare.errors.begin(), bare.errors.end(), '\n'), 1);
}

// The command lines of a text that start with `command`, without their
// leading spaces.
std::vector<std::string> commandLines(const std::string& text, const std::string& command) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        line.erase(0, line.find_first_not_of(' '));
        if (line.starts_with(command + " ")) lines.push_back(line);
    }
    return lines;
}

// Runs command lines as written, through a shell, in order.
void expectEachRuns(const std::vector<std::string>& lines, const ScratchFolder& scratch,
                    const RendererLaunch& shell) {
    for (const std::string& line : lines) {
        const RendererRun run = runRenderer({"-c", line}, scratch.path(), shell);
        EXPECT_EQ(run.status, 0) << line << "\n" << run.errors;
    }
}

// Every example of --help runs as written, on a sound file named as there,
// with the renderer on the PATH as installed.
TEST_F(RendererFiles, EveryExampleOfTheHelpRuns) {
    writeSound(scratch.file("in.wav"),
               {noisePlusTones(kRate / 4, kRate, 1), noisePlusTones(kRate / 4, kRate, 2)}, kRate,
               SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    const RendererRun help = runRenderer({"--help"}, scratch.path());
    ASSERT_EQ(help.status, 0);
    const std::vector<std::string> lines = commandLines(help.output, "zelvane-render");
    EXPECT_GE(lines.size(), 5u);
    expectEachRuns(lines, scratch,
                   launchOf("/bin/sh", scratch.path(), {"PATH=" + kBuildFolder.string() + ":/usr/bin:/bin"}));
}

// Every example of the README runs as written after its own build steps:
// from a checkout whose build/release is this build.
TEST_F(RendererFiles, EveryExampleOfTheReadmeRuns) {
    std::ifstream readme(fs::path(ZELVANE_SOURCE_DIR) / "README.md");
    std::stringstream text;
    text << readme.rdbuf();
    fs::create_directories(scratch.path() / "build");
    fs::create_directory_symlink(kBuildFolder, scratch.path() / "build" / "release");
    std::vector<std::string> lines = commandLines(text.str(), "build/release/zelvane-render");
    EXPECT_GE(lines.size(), 6u);
    EXPECT_TRUE(commandLines(text.str(), "zelvane-render").empty()) << "needs an install first";
    expectEachRuns(lines, scratch, launchOf("/bin/sh", scratch.path(), {}));
}

} // namespace
} // namespace zelvane::test
