#include "render/program/temporary_file.h"

#include "render/program/access_acl.h"
#include "render/program/ending_signal_cleanup.h"
#include "render/render_error.h"
#include "render/utf8_text.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zelvane {

namespace {

// Read and write for everyone, less the umask, as a new file gets.
constexpr mode_t kNewFileMode = 0666;
// A file that replaces another is its owner's alone until it has the
// other's owner, group and mode: a private file is never readable by others
// while it is written.
constexpr mode_t kOwnerOnlyMode = S_IRUSR | S_IWUSR;
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t kPermissionBits = S_IRWXU | S_IRWXG | S_IRWXO;
// 62^10 names: another file at one drawn is as good as never met, and
// O_EXCL draws again if it is.
constexpr std::size_t kRandomLetters = 10;
constexpr int kNameTries = 100;

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The longest name the folder holds, by its file system.
std::size_t longestNameIn(const std::string& folder) {
    const long longest = pathconf(folder.c_str(), _PC_NAME_MAX);
    return longest > 0 ? static_cast<std::size_t>(longest) : NAME_MAX;
}

// Whether this process may replace files it does not own in a sticky
// folder: root's capability, which a plain user lacks.
bool mayReplaceOthersFiles() {
    __user_cap_header_struct header{.version = _LINUX_CAPABILITY_VERSION_3, .pid = 0};
    __user_cap_data_struct capabilities[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, capabilities) != 0) return geteuid() == 0;
    return (capabilities[CAP_FOWNER / 32].effective & (1U << (CAP_FOWNER % 32))) != 0;
}

// A sticky folder (as /tmp) lets a file be replaced only by its owner, the
// folder's owner or root: refused before the render, not when the finished
// file would move into place.
void refuseWhatAStickyFolderKeeps(const std::string& path, const std::string& folder) {
    struct stat folderStatus {};
    struct stat entry {};
    if (stat(folder.c_str(), &folderStatus) != 0 || (folderStatus.st_mode & S_ISVTX) == 0) return;
    if (lstat(path.c_str(), &entry) != 0) return;
    const uid_t user = geteuid();
    if (entry.st_uid == user || folderStatus.st_uid == user || mayReplaceOthersFiles()) return;
    throw cannotWrite(path, "it belongs to another user in the sticky folder " + folder +
                                ", which only its owner or the folder's may replace");
}

// `linkFlags` says whether a link at the path's end is read itself
// (AT_SYMLINK_NOFOLLOW) or followed (0).
bool isAppendOnly(const std::string& path, int linkFlags) {
    struct statx status {};
    return statx(AT_FDCWD, path.c_str(), linkFlags, 0, &status) == 0 &&
           (status.stx_attributes & STATX_ATTR_APPEND) != 0;
}

// An append-only file (chattr +a) cannot be replaced, and in an append-only
// folder no file can be renamed, nor removed: refused before the render and
// before a temporary file is made there for good, not when the finished
// file would move into place. A link to the folder leads to the folder the
// file lands in; a link at the path is replaced itself, whatever its target
// is.
void refuseWhatIsAppendOnly(const std::string& path, const std::string& folder) {
    if (isAppendOnly(folder, 0)) {
        throw cannotWrite(path, "its folder " + folder +
                                    " is append-only: no finished file can move into place there");
    }
    if (isAppendOnly(path, AT_SYMLINK_NOFOLLOW)) {
        throw cannotWrite(path, "it is append-only: no file can take its place");
    }
}

std::string cannotCreateIn(const std::string& folder, int error) {
    return "cannot create a file in its folder " + folder + ": " + std::strerror(error);
}

// Why an existing file may not be written, 0 when it may: a read-only file
// system first, whatever the file's mode says. Even root, whom access()
// lets through, keeps off a file nobody may write.
int writeErrorOf(const std::string& path, const struct stat& status) {
    const int error = access(path.c_str(), W_OK) == 0 ? 0 : errno;
    if (error != EROFS && (status.st_mode & kWriteBits) == 0) return EACCES;
    return error;
}

bool isOnAReadOnlyFileSystem(const std::string& path) {
    return access(path.c_str(), W_OK) != 0 && errno == EROFS;
}

// Why a file on a read-only file system is refused: in a folder there, in
// the words a new file there gets; reached through a link from a writable
// folder, by the link's target, which would be left as it is.
std::string whyOnAReadOnlyFileSystem(const std::string& path, const std::string& folder) {
    if (isOnAReadOnlyFileSystem(folder)) return cannotCreateIn(folder, EROFS);
    struct stat entry {};
    char target[PATH_MAX];
    if (lstat(path.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode) && realpath(path.c_str(), target)) {
        return std::string("it is a link to ") + target +
               ", a file on a read-only file system; remove the link to write a new file in its place";
    }
    return "it is a file on a read-only file system";
}

// A file left in this user's group, not the old file's, gives nobody more
// than before: its group only what the old file gave everyone, and
// everyone only what it gave its group too, since the old group's members
// now count as everyone.
mode_t withoutRightsBeyondGroupAndOthers(mode_t mode) {
    const mode_t both = (mode >> 3) & mode & S_IRWXO;
    return (mode & S_IRWXU) | both << 3 | both;
}

std::string randomLetters() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[kRandomLetters];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t count = getrandom(bytes + got, sizeof bytes - got, 0);
        if (count < 0 && errno != EINTR) throw std::runtime_error("no random bytes for a file name");
        if (count > 0) got += static_cast<std::size_t>(count);
    }
    std::string letters;
    for (const unsigned char byte : bytes) letters += kLetters[byte % (sizeof kLetters - 1)];
    return letters;
}

// NAME.partial-RANDOM beside the path, NAME cut (at a character's start)
// where the whole would pass the folder's longest name.
std::string temporaryName(const std::string& path, const std::string& folder) {
    const std::size_t slash = path.find_last_of('/');
    std::string name = nameOf(path);
    const std::string suffix = ".partial-" + randomLetters();
    const std::size_t room = longestNameIn(folder) - suffix.size();
    name.resize(characterCut(name, room));
    return path.substr(0, slash == std::string::npos ? 0 : slash + 1) + name + suffix;
}

// Signals held off while a file is created and listed for removal, so that
// none can end the program between the two.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &previous_);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_{};
};

} // namespace

TemporaryFile::TemporaryFile(const std::string& path, const std::function<void()>& checkReplaced)
    : path_(path) {
    const std::string folder = folderOf(path);
    // Refused here, the finished file would fail to move into place only
    // after the whole render.
    if (nameOf(path).size() > longestNameIn(folder)) {
        throw cannotWrite(path, "its name is longer than the " + std::to_string(longestNameIn(folder)) +
                                    " bytes its folder allows");
    }
    // A link, dangling or not, is replaced itself: another user's in a
    // sticky folder is theirs to keep.
    refuseWhatAStickyFolderKeeps(path, folder);
    refuseWhatIsAppendOnly(path, folder);
    struct stat existing {};
    const bool replaces = stat(path.c_str(), &existing) == 0;
    if (replaces) {
        if (S_ISDIR(existing.st_mode)) throw cannotWrite(path, "it is a folder");
        if (!S_ISREG(existing.st_mode)) throw cannotWrite(path, "it is not a regular file");
        const int writeError = writeErrorOf(path, existing);
        if (writeError == EROFS) throw cannotWrite(path, whyOnAReadOnlyFileSystem(path, folder));
        if (writeError != 0) throw RenderError(RenderFailure::Output, path + " is write-protected");
        if (checkReplaced) checkReplaced();
    }
    // Exclusive and never through a link: whatever is already at a name,
    // planted or left, is neither followed nor truncated.
    for (int attempt = 0; attempt < kNameTries && descriptor_ < 0; ++attempt) {
        temporary_ = temporaryName(path, folder);
        const SignalsHeld held;
        descriptor_ = open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           replaces ? kOwnerOnlyMode : kNewFileMode);
        if (descriptor_ < 0 && errno != EEXIST) throw cannotWrite(path, cannotCreateIn(folder, errno));
        if (descriptor_ < 0) continue;
        try {
            removeOnEndingSignal(temporary_.c_str());
        } catch (...) {
            // The destructor will not run: nothing made here may stay.
            close(descriptor_);
            unlink(temporary_.c_str());
            throw;
        }
    }
    if (descriptor_ < 0) throw cannotWrite(path, "no free temporary name beside it");
    if (replaces) {
        const mode_t existingMode = existing.st_mode & kPermissionBits;
        AccessAcl acl(path);
        // Only root may give a file away; anyone else may still give their
        // own file a group they belong to, so the group keeps its access.
        mode_t mode = existingMode;
        if (fchown(descriptor_, existing.st_uid, existing.st_gid) != 0 &&
            fchown(descriptor_, static_cast<uid_t>(-1), existing.st_gid) != 0) {
            mode = withoutRightsBeyondGroupAndOthers(mode);
            acl.limitOwningGroupAndEveryone();
        }
        // An ACL carried over sets the mode with it, in one step: the mode
        // first would give the owning group the ACL's mask meanwhile. Where
        // it cannot be carried, the owning group and everyone get only what
        // every user but the owner had: nobody gains, if some lose.
        if (!acl.giveTo(descriptor_, mode)) {
            const mode_t rights = acl.rightsOfEveryUserButTheOwner(existingMode);
            fchmod(descriptor_, (mode & S_IRWXU) | rights << 3 | rights);
        }
    }
}

TemporaryFile::~TemporaryFile() {
    if (descriptor_ >= 0) close(descriptor_);
    if (!committed_ && !temporary_.empty()) unlink(temporary_.c_str());
    forgetOnEndingSignal(temporary_.c_str());
}

void TemporaryFile::commit() {
    // On disk before the name moves, or a crash of the system could leave
    // the name on an empty file and the old one gone.
    if (fsync(descriptor_) != 0) throw cannotWrite(path_, std::strerror(errno));
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (close(descriptor) != 0) throw cannotWrite(path_, std::strerror(errno));
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        throw cannotWrite(path_,
                          std::string("cannot put the finished file in place: ") + std::strerror(errno));
    }
    committed_ = true;
    forgetOnEndingSignal(temporary_.c_str());
    // The rename itself lasts only once the folder is on disk.
    const int folder = open(folderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 && errno == EACCES) {
        // A folder its user may write but not read (a drop box): the file
        // is there and whole, only a crash of the system could undo that.
        warning_ = path_ + " is in place, but its folder cannot be read to sync it to disk (" +
                   std::strerror(errno) + ")";
        return;
    }
    const bool synced = folder >= 0 && (fsync(folder) == 0 || errno == EINVAL);
    const std::string reason = synced ? "" : std::strerror(errno);
    if (folder >= 0) close(folder);
    if (!synced) {
        throw RenderError(RenderFailure::Output,
                          path_ + " is in place, but its folder could not be synced to disk: " + reason);
    }
}

} // namespace zelvane
