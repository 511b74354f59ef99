#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zelvane::test {

// What one run of the built zelvane-render did.
struct RendererRun {
    int status = -1;
    std::string output;
    std::string errors;
};

// Runs the built program with these arguments, without a shell, its output
// and errors caught in files of `scratch`.
RendererRun runRenderer(const std::vector<std::string>& arguments, const std::filesystem::path& scratch);

// Runs the built program on a pseudo-terminal, as from a shell, and returns
// everything it wrote there.
RendererRun runRendererOnTerminal(const std::vector<std::string>& arguments);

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
