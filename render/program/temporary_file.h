#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

namespace zelvane {

// A file written under a temporary name beside its path and put in its place
// only when complete and on disk, so the path holds either the whole file or
// what it held before, also after a crash of the system. Removed unless
// committed, also when a signal ends the program
// (removeTemporaryFilesOnSignals).
class TemporaryFile {
public:
    // Refuses a path that is a folder, another kind of file,
    // write-protected, on a read-only file system (or a link to a file on
    // one, whose target it names), append-only or in an
    // append-only folder (the one a link to it leads to too), named longer
    // than its folder allows or a file or link (dangling too) a sticky
    // folder will not let this user replace, runs `checkReplaced` (which
    // throws to refuse) on a file it would replace, and creates the
    // temporary file: over a file, owner-only, then given that file's mode,
    // its access ACL and, where the system lets it, its owner and group, so
    // it is never open to more users than the file was (where the group
    // cannot be kept, the user's own group and everyone get only what the
    // old group and everyone, and every user and group its ACL names, had;
    // where the ACL cannot be carried, the mode alone gives them only that).
    // Throws a RenderError when it cannot.
    explicit TemporaryFile(const std::string& path, const std::function<void()>& checkReplaced = {});
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& path() const { return path_; }

    // The open temporary file, readable and writable; it stays open until
    // commit or destruction, whoever writes through it leaves it open.
    int descriptor() const { return descriptor_; }

    // Syncs the written file, puts it in place of the path and syncs the
    // folder. Throws a RenderError when it cannot.
    void commit();

    // What commit could not do although the file is in place, for the user
    // to be told: a folder they may write but not read cannot be synced.
    // Empty when there is nothing to say.
    const std::string& warning() const { return warning_; }

private:
    std::string path_;
    std::string temporary_;
    int descriptor_ = -1;
    bool committed_ = false;
    std::string warning_;
};

} // namespace zelvane
