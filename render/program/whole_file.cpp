#include "render/program/whole_file.h"

#include "render/render_error.h"

#include <cerrno>
#include <cstdio>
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

std::string temporaryNameFor(const std::string& path) {
    return path + ".partial-" + std::to_string(getpid());
}

void writeWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const std::string temporary = temporaryNameFor(path);
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            throw RenderError(RenderFailure::Output, "cannot write " + path + ": " + std::strerror(errno));
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            throw RenderError(RenderFailure::Output, "cannot write " + path);
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        std::remove(temporary.c_str());
        throw RenderError(RenderFailure::Output, "cannot write " + path + ": " + reason);
    }
}

} // namespace zelvane
