/*
 * Reads and writes fixed spots of a chunked sound file by absolute offset with pread and pwrite,
 * which leave the descriptor's own position where it was, and walks its chunk list from
 * kFirstChunk. findChunk is walkChunks with a visitor that stops at the first matching id, and
 * number32 and writeNumber32At turn four bytes to and from a number in the container's byte order.
 */
#include "render/program/chunked_file.h"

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

bool readAt(int descriptor, unsigned char* bytes, std::size_t count, std::uint64_t offset) {
    const ssize_t done = pread(descriptor, bytes, count, static_cast<off_t>(offset));
    // pread reports a short transfer by its count alone and sets no errno, so EIO is set for it
    // here; a failed call keeps pread's own errno.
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
        // Byte i takes bits 8i to 8i + 7 of the value, so big-endian puts the lowest byte last.
        bytes[order == ByteOrder::BigEndian ? 3 - i : i] = static_cast<unsigned char>(value >> (8 * i));
    }
    const ssize_t done = pwrite(descriptor, bytes, sizeof bytes, static_cast<off_t>(offset));
    if (done >= 0 && done != static_cast<ssize_t>(sizeof bytes)) errno = EIO;
    return done == static_cast<ssize_t>(sizeof bytes);
}

bool walkChunks(int descriptor, std::uint64_t fileBytes, ByteOrder order,
                const std::function<bool(ChunkHeader&)>& visit, std::uint64_t& end) {
    end = kFirstChunk;
    while (end < fileBytes) {
        // A tail too short for a header counts as a header cut short: end is put past the file and
        // the walk still succeeds.
        if (fileBytes - end < kChunkHeaderBytes) {
            end += kChunkHeaderBytes;
            return true;
        }
        unsigned char header[kChunkHeaderBytes];
        if (!readAt(descriptor, header, sizeof header, end)) return false;
        ChunkHeader chunk{.id = {}, .at = end, .size = number32(header + 4, order)};
        std::memcpy(chunk.id, header, sizeof chunk.id);
        if (!visit(chunk)) return true;
        // A size past the file counts as the file's, which ends the walk as
        // surely and overflows nothing.
        const std::uint64_t size = std::min(chunk.size, fileBytes);
        // A chunk of size 5 at 12 moves end to 12 + 8 + 5 + 1 = 26; the size used is the one the
        // visitor left, after any change it made.
        end += kChunkHeaderBytes + size + (size & 1);
    }
    return true;
}

bool findChunk(int descriptor, std::uint64_t fileBytes, ByteOrder order, const char* id,
               std::uint64_t& chunkAt) {
    // No chunk starts below kFirstChunk, so a 0 left here reads as not found, and the walk's
    // result tells only whether reading failed.
    chunkAt = 0;
    std::uint64_t end = 0;
    return walkChunks(
        descriptor, fileBytes, order,
        [&](const ChunkHeader& chunk) {
            if (std::memcmp(chunk.id, id, sizeof chunk.id) != 0) return true;
            chunkAt = chunk.at;
            return false;
        },
        end);
}

} // namespace zelvane
