#include "render/program/aiff_pad_byte.h"

#include <sndfile.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvane {

namespace {

// Every chunk starts with its four-letter id and its size in 32 bits, and
// the first chunks follow the FORM chunk's id, size and form type.
constexpr std::uint64_t kChunkHeaderBytes = 8;
constexpr std::uint64_t kFirstChunk = 12;
// COMM: the channels in 16 bits, then the frames in 32.
constexpr std::uint64_t kCommFramesAt = kChunkHeaderBytes + 2;
// SSND: an offset and a block size in 32 bits each, then the offset's
// bytes, then the samples.
constexpr std::uint64_t kSsndFieldBytes = 8;

bool oneByteSamples(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return true;
    default:
        return false;
    }
}

std::uint32_t bigEndian32(const unsigned char* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 |
           std::uint32_t{bytes[3]};
}

// A transfer that comes short is an error too: the file is no longer as
// closed.
bool readAt(int descriptor, unsigned char* bytes, std::size_t count, std::uint64_t offset) {
    const ssize_t done = pread(descriptor, bytes, count, static_cast<off_t>(offset));
    if (done >= 0 && static_cast<std::size_t>(done) != count) errno = EIO;
    return done >= 0 && static_cast<std::size_t>(done) == count;
}

bool writeBigEndian32At(int descriptor, std::uint32_t value, std::uint64_t offset) {
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
        static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    const ssize_t done = pwrite(descriptor, bytes, sizeof bytes, static_cast<off_t>(offset));
    if (done >= 0 && done != static_cast<ssize_t>(sizeof bytes)) errno = EIO;
    return done == static_cast<ssize_t>(sizeof bytes);
}

// Where the COMM and SSND chunks start, 0 for one not found. Returns false
// when the file cannot be read.
bool findChunks(int descriptor, std::uint64_t fileBytes, std::uint64_t& commAt, std::uint64_t& ssndAt) {
    for (std::uint64_t chunkAt = kFirstChunk; chunkAt + kChunkHeaderBytes <= fileBytes;) {
        unsigned char header[kChunkHeaderBytes];
        if (!readAt(descriptor, header, sizeof header, chunkAt)) return false;
        if (std::memcmp(header, "COMM", 4) == 0) commAt = chunkAt;
        if (std::memcmp(header, "SSND", 4) == 0) ssndAt = chunkAt;
        const std::uint32_t size = bigEndian32(header + 4);
        chunkAt += kChunkHeaderBytes + size + (size & 1);
    }
    return true;
}

} // namespace

bool uncountAiffPadByte(int descriptor, int format, std::size_t channelCount, std::uint64_t frames) {
    if ((format & SF_FORMAT_TYPEMASK) != SF_FORMAT_AIFF || channelCount != 1 || !oneByteSamples(format) ||
        frames % 2 == 0) {
        return true;
    }
    struct stat status {};
    if (fstat(descriptor, &status) != 0) return false;
    const auto fileBytes = static_cast<std::uint64_t>(status.st_size);
    std::uint64_t commAt = 0;
    std::uint64_t ssndAt = 0;
    if (!findChunks(descriptor, fileBytes, commAt, ssndAt)) return false;
    if (commAt == 0 || ssndAt == 0) return true;
    unsigned char counted[4];
    unsigned char ssnd[kChunkHeaderBytes + kSsndFieldBytes];
    if (!readAt(descriptor, counted, sizeof counted, commAt + kCommFramesAt) ||
        !readAt(descriptor, ssnd, sizeof ssnd, ssndAt)) {
        return false;
    }
    const std::uint64_t ssndSize = bigEndian32(ssnd + 4);
    const std::uint64_t samplesFrom = kSsndFieldBytes + bigEndian32(ssnd + 8);
    // Only that miscount is mended: the pad byte counted in both, and there.
    const bool padCounted = bigEndian32(counted) == frames + 1 && ssndSize == samplesFrom + frames + 1 &&
                            ssndAt + kChunkHeaderBytes + ssndSize <= fileBytes;
    if (!padCounted) return true;
    return writeBigEndian32At(descriptor, static_cast<std::uint32_t>(frames), commAt + kCommFramesAt) &&
           writeBigEndian32At(descriptor, static_cast<std::uint32_t>(ssndSize - 1), ssndAt + 4);
}

} // namespace zelvane
