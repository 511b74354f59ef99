#pragma once

#include <string>
#include <sys/types.h>

namespace zelvane {

// A file written under a temporary name beside its path and put in its place
// only when complete, so the path holds either the whole file or what it
// held before. Removed unless committed, also when an interrupt ends the
// program (removeTemporaryFilesOnInterrupt).
class TemporaryFile {
public:
    // Refuses a path that is a folder, another kind of file or
    // write-protected, and creates the temporary file, with the mode of the
    // file it will replace. Throws a RenderError when it cannot.
    explicit TemporaryFile(const std::string& path);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& path() const { return path_; }

    // The open temporary file; whoever takes it closes it before commit.
    int takeDescriptor();

    // Puts the written file in place of the path. Throws a RenderError when
    // it cannot.
    void commit();

private:
    std::string path_;
    std::string temporary_;
    int descriptor_ = -1;
    bool committed_ = false;
};

} // namespace zelvane
