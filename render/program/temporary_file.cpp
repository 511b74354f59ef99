#include "render/program/temporary_file.h"

#include "render/program/interrupt_cleanup.h"
#include "render/render_error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvane {

namespace {

// Read and write for everyone, less the umask, as a new file gets.
constexpr mode_t kNewFileMode = 0666;
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t kPermissionBits = S_IRWXU | S_IRWXG | S_IRWXO;

RenderError cannotWrite(const std::string& path, const std::string& reason) {
    return RenderError(RenderFailure::Output, "cannot write " + path + ": " + reason);
}

} // namespace

TemporaryFile::TemporaryFile(const std::string& path)
    : path_(path), temporary_(path + ".partial-" + std::to_string(getpid())) {
    struct stat existing {};
    const bool replaces = stat(path.c_str(), &existing) == 0;
    if (replaces) {
        if (S_ISDIR(existing.st_mode)) throw cannotWrite(path, "it is a folder");
        if (!S_ISREG(existing.st_mode)) throw cannotWrite(path, "it is not a regular file");
        // Even root, whom access() lets through, keeps off a file nobody may write.
        if ((existing.st_mode & kWriteBits) == 0 || access(path.c_str(), W_OK) != 0) {
            throw RenderError(RenderFailure::Output, path + " is write-protected");
        }
    }
    removeOnInterrupt(temporary_.c_str());
    descriptor_ = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kNewFileMode);
    if (descriptor_ < 0) {
        const std::string reason = std::strerror(errno);
        forgetOnInterrupt(temporary_.c_str());
        throw cannotWrite(path, reason);
    }
    if (replaces) fchmod(descriptor_, existing.st_mode & kPermissionBits);
}

TemporaryFile::~TemporaryFile() {
    if (descriptor_ >= 0) close(descriptor_);
    if (!committed_) std::remove(temporary_.c_str());
    forgetOnInterrupt(temporary_.c_str());
}

int TemporaryFile::takeDescriptor() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    return descriptor;
}

void TemporaryFile::commit() {
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        throw cannotWrite(path_,
                          std::string("cannot put the finished file in place: ") + std::strerror(errno));
    }
    committed_ = true;
}

} // namespace zelvane
