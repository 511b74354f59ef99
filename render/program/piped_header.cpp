#include "render/program/piped_header.h"

#include "render/program/chunked_file.h"
#include "render/render_error.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <unistd.h>

namespace zelvane {

namespace {

// More than the chunks before the sound of any file met (text, pictures);
// a header past it is refused rather than held.
constexpr std::uint64_t kLargestHeader = std::uint64_t{64} << 20;

// An SSND chunk's offset and block size, before its samples.
constexpr std::size_t kSsndFields = 8;

struct Container {
    const char id[5];
    const char forms[2][5];
    ByteOrder order;
    const char soundId[5];
};

// RIFX is a RIFF in big-endian order.
constexpr Container kContainers[] = {
    {"RIFF", {"WAVE", "WAVE"}, ByteOrder::LittleEndian, "data"},
    {"RIFX", {"WAVE", "WAVE"}, ByteOrder::BigEndian, "data"},
    {"RF64", {"WAVE", "WAVE"}, ByteOrder::LittleEndian, "data"},
    {"FORM", {"AIFF", "AIFC"}, ByteOrder::BigEndian, "SSND"},
};

bool startsWith(const std::vector<unsigned char>& bytes, std::size_t at, const char* id) {
    return std::memcmp(bytes.data() + at, id, 4) == 0;
}

// Whether the bytes could begin one of the containers whose header is read.
bool beginsAContainer(const std::vector<unsigned char>& bytes) {
    return std::any_of(std::begin(kContainers), std::end(kContainers), [&](const Container& container) {
        return std::memcmp(bytes.data(), container.id, std::min<std::size_t>(bytes.size(), 4)) == 0;
    });
}

class HeaderReader {
public:
    HeaderReader(int input, const std::string& path) : input_(input), path_(path) {}

    // Appends up to `count` bytes; false where the stream ends first.
    bool take(std::uint64_t count) {
        if (bytes_.size() + count > kLargestHeader) {
            throw RenderError(RenderFailure::Input,
                              "cannot read " + path_ + ": its header runs on past " +
                                  std::to_string(kLargestHeader >> 20) +
                                  " MiB before its sound, more than a pipe's is held; give the input as a "
                                  "file");
        }
        const std::size_t wanted = bytes_.size() + count;
        while (bytes_.size() < wanted) {
            const std::size_t held = bytes_.size();
            bytes_.resize(wanted);
            const ssize_t got = read(input_, bytes_.data() + held, wanted - held);
            bytes_.resize(held + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
            if (got == 0) return false;
            if (got < 0 && errno != EINTR) {
                throw RenderError(RenderFailure::Input, "cannot read " + path_ + ": " + std::strerror(errno));
            }
        }
        return true;
    }

    // The stream's end inside the header, said with where it came.
    RenderError cutShort() const {
        return RenderError(RenderFailure::Input, "cannot read " + path_ + ": it ends after " +
                                                     std::to_string(bytes_.size()) +
                                                     " bytes, inside its header; the input is cut short");
    }

    std::vector<unsigned char>& bytes() { return bytes_; }

private:
    int input_;
    const std::string& path_;
    std::vector<unsigned char> bytes_;
};

} // namespace

std::vector<unsigned char> readPipedHeader(int input, const std::string& path) {
    HeaderReader reader(input, path);
    std::vector<unsigned char>& bytes = reader.bytes();
    if (!reader.take(kFirstChunk)) {
        if (!bytes.empty() && beginsAContainer(bytes)) throw reader.cutShort();
        return bytes;
    }
    const auto container =
        std::find_if(std::begin(kContainers), std::end(kContainers), [&](const Container& candidate) {
            return startsWith(bytes, 0, candidate.id) &&
                   (startsWith(bytes, 8, candidate.forms[0]) || startsWith(bytes, 8, candidate.forms[1]));
        });
    if (container == std::end(kContainers)) return bytes;
    for (;;) {
        const std::size_t chunk = bytes.size();
        if (!reader.take(kChunkHeaderBytes)) throw reader.cutShort();
        if (startsWith(bytes, chunk, container->soundId)) {
            const bool hasFields = std::strcmp(container->soundId, "SSND") == 0;
            if (hasFields && !reader.take(kSsndFields)) throw reader.cutShort();
            return bytes;
        }
        const std::uint64_t size = number32(bytes.data() + chunk + 4, container->order);
        if (!reader.take(size + (size & 1))) throw reader.cutShort();
    }
}

} // namespace zelvane
