#include "render/program/whole_file.h"

#include "render/render_error.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace zelvane {

std::vector<std::uint8_t> readWholeFile(const std::string& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw RenderError(RenderFailure::Input, "cannot read " + path + ": " + std::strerror(errno));
    std::vector<std::uint8_t> bytes;
    char chunk[4096];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        bytes.insert(bytes.end(), chunk, chunk + in.gcount());
        if (bytes.size() > limit) {
            throw RenderError(RenderFailure::Input, path + " is too large for a saved state");
        }
    }
    if (in.bad()) throw RenderError(RenderFailure::Input, "cannot read " + path);
    return bytes;
}

void writeWholeFile(TemporaryFile& file, const std::vector<std::uint8_t>& bytes) {
    const int descriptor = file.takeDescriptor();
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        written += static_cast<std::size_t>(count);
    }
    bool complete = written == bytes.size();
    std::string reason = complete ? "" : std::strerror(errno);
    if (close(descriptor) != 0 && complete) {
        complete = false;
        reason = std::strerror(errno);
    }
    if (!complete) throw RenderError(RenderFailure::Output, "cannot write " + file.path() + ": " + reason);
    file.commit();
}

} // namespace zelvane
