#include "render/program/whole_file.h"

#include "render/render_error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvane {

std::vector<std::uint8_t> readWholeFile(const std::string& path, std::size_t limit) {
    auto cannotRead = [&](const std::string& reason) {
        return RenderError(RenderFailure::Input, "cannot read " + path + ": " + reason);
    };
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) throw cannotRead(std::strerror(errno));
    struct stat status {};
    fstat(descriptor, &status);
    std::vector<std::uint8_t> bytes;
    std::string problem;
    if (S_ISDIR(status.st_mode)) problem = "it is a folder; name a file";
    std::uint8_t chunk[4096];
    while (problem.empty()) {
        const ssize_t count = ::read(descriptor, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) problem = std::strerror(errno);
        if (count <= 0) break;
        bytes.insert(bytes.end(), chunk, chunk + count);
        if (bytes.size() > limit) {
            close(descriptor);
            throw RenderError(RenderFailure::Input, path + " is too large for a saved state");
        }
    }
    close(descriptor);
    if (!problem.empty()) throw cannotRead(problem);
    return bytes;
}

void writeWholeFile(TemporaryFile& file, const std::vector<std::uint8_t>& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(file.descriptor(), bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        written += static_cast<std::size_t>(count);
    }
    if (written != bytes.size()) {
        throw cannotWrite(file.path(), std::strerror(errno));
    }
    file.commit();
}

} // namespace zelvane
