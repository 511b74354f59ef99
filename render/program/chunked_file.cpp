#include "render/program/chunked_file.h"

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

bool readAt(int descriptor, unsigned char* bytes, std::size_t count, std::uint64_t offset) {
    const ssize_t done = pread(descriptor, bytes, count, static_cast<off_t>(offset));
    if (done >= 0 && static_cast<std::size_t>(done) != count) errno = EIO;
    return done >= 0 && static_cast<std::size_t>(done) == count;
}

std::uint32_t number32(const unsigned char* bytes, ByteOrder order) {
    std::uint32_t number = 0;
    for (std::size_t i = 0; i < 4; ++i)
        number = number << 8 | bytes[order == ByteOrder::BigEndian ? i : 3 - i];
    return number;
}

bool writeNumber32At(int descriptor, std::uint32_t value, std::uint64_t offset, ByteOrder order) {
    unsigned char bytes[4];
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[order == ByteOrder::BigEndian ? 3 - i : i] = static_cast<unsigned char>(value >> (8 * i));
    }
    const ssize_t done = pwrite(descriptor, bytes, sizeof bytes, static_cast<off_t>(offset));
    if (done >= 0 && done != static_cast<ssize_t>(sizeof bytes)) errno = EIO;
    return done == static_cast<ssize_t>(sizeof bytes);
}

bool findChunk(int descriptor, std::uint64_t fileBytes, ByteOrder order, const char* id,
               std::uint64_t& chunkAt) {
    chunkAt = 0;
    for (std::uint64_t at = kFirstChunk; at + kChunkHeaderBytes <= fileBytes;) {
        unsigned char header[kChunkHeaderBytes];
        if (!readAt(descriptor, header, sizeof header, at)) return false;
        if (std::memcmp(header, id, 4) == 0) {
            chunkAt = at;
            return true;
        }
        const std::uint32_t size = number32(header + 4, order);
        at += kChunkHeaderBytes + size + (size & 1);
    }
    return true;
}

} // namespace zelvane
