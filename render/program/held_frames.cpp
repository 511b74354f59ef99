#include "render/program/held_frames.h"

#include <algorithm>
#include <cstring>

namespace zelvane {

namespace {

// A file of the header's bytes and then silence, read without being held.
struct HeaderThenSilence {
    const std::vector<unsigned char>* header;
    sf_count_t length;
    sf_count_t position = 0;
};

SF_VIRTUAL_IO headerThenSilenceIo() {
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* file) { return static_cast<HeaderThenSilence*>(file)->length; };
    io.seek = [](sf_count_t offset, int whence, void* data) {
        auto* file = static_cast<HeaderThenSilence*>(data);
        const sf_count_t base = whence == SEEK_CUR ? file->position : whence == SEEK_END ? file->length : 0;
        file->position = std::clamp<sf_count_t>(base + offset, 0, file->length);
        return file->position;
    };
    io.read = [](void* bytes, sf_count_t count, void* data) {
        auto* file = static_cast<HeaderThenSilence*>(data);
        const sf_count_t done = std::clamp<sf_count_t>(file->length - file->position, 0, count);
        const auto headerBytes = static_cast<sf_count_t>(file->header->size());
        const sf_count_t fromHeader = std::clamp<sf_count_t>(headerBytes - file->position, 0, done);
        if (fromHeader > 0) {
            std::memcpy(bytes, file->header->data() + file->position, static_cast<std::size_t>(fromHeader));
        }
        std::memset(static_cast<unsigned char*>(bytes) + fromHeader, 0,
                    static_cast<std::size_t>(done - fromHeader));
        file->position += done;
        return done;
    };
    io.write = [](const void*, sf_count_t, void*) -> sf_count_t { return 0; };
    io.tell = [](void* file) { return static_cast<HeaderThenSilence*>(file)->position; };
    return io;
}

} // namespace

std::optional<SF_INFO> soundHeldBy(const std::vector<unsigned char>& header, std::uint64_t soundBytes) {
    constexpr auto kLargest = static_cast<std::uint64_t>(SF_COUNT_MAX / 2);
    HeaderThenSilence file{.header = &header,
                           .length = static_cast<sf_count_t>(header.size() + std::min(soundBytes, kLargest))};
    SF_VIRTUAL_IO io = headerThenSilenceIo();
    SF_INFO info{};
    SNDFILE* sound = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (sound == nullptr) return std::nullopt;
    sf_close(sound);
    return info;
}

} // namespace zelvane
