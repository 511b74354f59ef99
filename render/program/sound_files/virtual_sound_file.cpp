/*
 * Builds the libsndfile virtual I/O calls over a VirtualSoundFile, reached through the data
 * pointer that libsndfile hands back to each call. Reads copy from `start` and give zeros after it
 * up to `length`. Writes and seeks only move the position and the end.
 */
#include "render/program/sound_files/virtual_sound_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zelvane {

namespace {

VirtualSoundFile& fileOf(void* data) { return *static_cast<VirtualSoundFile*>(data); }

} // namespace

SF_VIRTUAL_IO virtualSoundFileIo() {
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* data) { return fileOf(data).length; };
    io.seek = [](sf_count_t offset, int whence, void* data) {
        VirtualSoundFile& file = fileOf(data);
        // A seek counts from the position for SEEK_CUR, from the end for SEEK_END and from zero
        // otherwise; a result below zero is held at zero rather than refused.
        const sf_count_t base = whence == SEEK_CUR ? file.position : whence == SEEK_END ? file.length : 0;
        file.position = std::max<sf_count_t>(base + offset, 0);
        return file.position;
    };
    io.read = [](void* bytes, sf_count_t count, void* data) {
        VirtualSoundFile& file = fileOf(data);
        // Example: length 100, position 40, count 10 and a 44-byte start give done 10 and
        // fromStart 4, so 4 bytes are copied and 6 are zeroed.
        const sf_count_t done = std::clamp<sf_count_t>(file.length - file.position, 0, count);
        const auto startBytes = static_cast<sf_count_t>(file.start == nullptr ? 0 : file.start->size());
        const sf_count_t fromStart = std::clamp<sf_count_t>(startBytes - file.position, 0, done);
        if (fromStart > 0) {
            std::memcpy(bytes, file.start->data() + file.position, static_cast<std::size_t>(fromStart));
        }
        std::memset(static_cast<unsigned char*>(bytes) + fromStart, 0,
                    static_cast<std::size_t>(done - fromStart));
        file.position += done;
        return done;
    };
    io.write = [](const void*, sf_count_t count, void* data) {
        VirtualSoundFile& file = fileOf(data);
        // The bytes are dropped; a write past the end makes the file that much longer.
        file.position += count;
        file.length = std::max(file.length, file.position);
        return count;
    };
    io.tell = [](void* data) { return fileOf(data).position; };
    return io;
}

} // namespace zelvane
