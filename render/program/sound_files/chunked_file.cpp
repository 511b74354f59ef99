#include "render/program/sound_files/chunked_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvane {

bool fileBytesOf(int descriptor, std::uint64_t& fileBytes) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0) return false;
    fileBytes = static_cast<std::uint64_t>(status.st_size);
    return true;
}

bool writeNumber32At(int descriptor, std::uint32_t value, std::uint64_t offset, ByteOrder order) {
    unsigned char bytes[4];
    putNumber32(bytes, value, order);
    const ssize_t done = pwrite(descriptor, bytes, sizeof bytes, static_cast<off_t>(offset));
    if (done >= 0 && done != static_cast<ssize_t>(sizeof bytes)) errno = EIO;
    return done == static_cast<ssize_t>(sizeof bytes);
}

ssize_t FileChunks::readAt(std::uint64_t offset, unsigned char* bytes, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = pread(descriptor_, bytes + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

bool walkChunks(ChunkSource& source, const Container& container,
                const std::function<bool(ChunkHeader&)>& visit, std::uint64_t& end) {
    const std::size_t headerBytes = container.chunkHeaderBytes();
    end = container.firstChunk;
    for (;;) {
        unsigned char header[24];
        const ssize_t got = source.readAt(end, header, headerBytes);
        if (got < 0) return false;
        if (got == 0) return true;
        if (static_cast<std::size_t>(got) < headerBytes) {
            end += headerBytes;
            return true;
        }
        ChunkHeader chunk{.id = {},
                          .at = end,
                          .size = numberOf(header + container.idBytes, container.sizeBytes, container.order)};
        std::memcpy(chunk.id, header, container.idBytes);
        // A W64 size smaller than its own header is taken for none.
        if (container.sizeCountsHeader) chunk.size -= std::min<std::uint64_t>(chunk.size, headerBytes);
        if (!visit(chunk)) return true;
        const std::uint64_t size = std::min(chunk.size, source.largestChunk());
        const std::uint64_t padding =
            (container.alignment - size % container.alignment) % container.alignment;
        end += headerBytes + size + padding;
    }
}

} // namespace zelvane
