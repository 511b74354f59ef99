/*
 * Reads the chunk headers of a WAV, RF64, AIFF or W64 through a ChunkSource, and rebuilds from
 * them the header that libsndfile is given in place of the real one. readSoundHeader first takes
 * the size that the opening counts, then hands a visitor to walkChunks. The visitor notes the
 * first sound chunk, with an SSND's offset and block size, and copies each chunk that describes
 * the samples into `describing` whole. samplesAt, countedSoundBytes and forLibsndfile then work
 * only from what the walk kept. soundHeaderOfFile opens a file and walks it through every chunk.
 */
#include "render/program/sound_header.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace zelvane {

namespace {

// Far more than a chunk that describes samples takes (a WAV's fmt chunk is
// at most 40 bytes, an AIFC's COMM a few hundred); past it the chunk's size
// is taken for damage rather than held.
constexpr std::uint64_t kLargestDescribingChunk = std::uint64_t{1} << 20;

// A size of all ones in an RF64 file stands for the 64-bit one in its ds64
// chunk, which holds the whole file's size, then the data chunk's.
constexpr std::uint32_t kSizeInDs64 = 0xFFFFFFFFu;
// A ds64 body holds the RIFF's size first, then at this offset the data chunk's size, read as 8
// bytes.
constexpr std::size_t kDs64SoundBytesAt = 8;

// COMM: the channels in 16 bits, then the frames in 32.
constexpr std::size_t kCommFramesAt = 2;

// Only these chunks are copied into `describing`; the walk passes over every other chunk except
// the sound chunk.
bool describesSamples(const Container& container, const unsigned char* id) {
    if (container.kind == ContainerKind::Aiff)
        return isChunk(container, id, "COMM") || isChunk(container, id, "FVER");
    return isChunk(container, id, "fmt ") || isChunk(container, id, "fact") || isChunk(container, id, "ds64");
}

// The bytes that bring a body to the container's alignment: with alignment 2, a size of 5 gives 1
// and a size of 6 gives 0.
std::uint64_t paddingOf(const Container& container, std::uint64_t size) {
    return (container.alignment - size % container.alignment) % container.alignment;
}

} // namespace

std::vector<unsigned char> headerBytesOf(const Container& container, const ChunkHeader& chunk) {
    std::vector<unsigned char> bytes(chunk.id, chunk.id + container.idBytes);
    // Where the container's size counts the chunk's own header, those header bytes are added back
    // onto the body size.
    const std::uint64_t size = chunk.size + (container.sizeCountsHeader ? container.chunkHeaderBytes() : 0);
    bytes.resize(container.chunkHeaderBytes());
    for (std::size_t i = 0; i < container.sizeBytes; ++i) {
        // Byte i holds bits 8i and up; big-endian stores it from the last size byte backwards, so
        // the most significant byte comes first.
        const std::size_t at = container.order == ByteOrder::BigEndian ? container.sizeBytes - 1 - i : i;
        bytes[container.idBytes + at] = static_cast<unsigned char>(size >> (8 * i));
    }
    return bytes;
}

std::uint64_t SoundHeader::samplesAt() const {
    // Without a sound chunk, the samples are taken to start where the walk ended.
    if (!sound) return end;
    // An SSND's samples follow its 8 bytes of offset and block size and then `ssndOffset` skipped
    // bytes; a data chunk's samples follow its header at once.
    const std::uint64_t fields = container.kind == ContainerKind::Aiff ? kSsndFieldBytes + ssndOffset : 0;
    return sound->at + container.chunkHeaderBytes() + fields;
}

std::optional<std::uint64_t> SoundHeader::countedSoundBytes() const {
    if (!sound) return std::nullopt;
    // An RF64 data chunk whose size is all ones takes its size from ds64 where one was read;
    // otherwise the all-ones size is returned as it stands.
    if (container.kind == ContainerKind::Rf64 && sound->size == kSizeInDs64 && ds64SoundBytes)
        return ds64SoundBytes;
    if (container.kind != ContainerKind::Aiff) return sound->size;
    const std::uint64_t fields = kSsndFieldBytes + std::uint64_t{ssndOffset};
    // Example: an SSND of size 8 with offset 4 needs 12 bytes, so nothing is counted; a size of
    // 1032 with offset 4 gives 1020.
    if (sound->size < fields) return std::nullopt;
    return sound->size - fields;
}

std::vector<unsigned char> SoundHeader::forLibsndfile() const {
    std::vector<unsigned char> bytes = opening;
    bytes.insert(bytes.end(), describing.begin(), describing.end());
    if (!sound) return bytes;
    const std::size_t soundHeaderAt = bytes.size();
    const std::vector<unsigned char> soundHeader = headerBytesOf(container, *sound);
    bytes.insert(bytes.end(), soundHeader.begin(), soundHeader.end());
    if (container.kind == ContainerKind::Aiff) {
        // The offset's bytes are left out, so the samples follow the fields
        // at once; the chunk counts that much less.
        unsigned char fields[kSsndFieldBytes] = {};
        // The offset's four bytes stay zero; only the block size is written.
        putNumber32(fields + 4, ssndBlockSize, container.order);
        bytes.insert(bytes.end(), std::begin(fields), std::end(fields));
        // The rebuilt header's size drops the offset, so 1032 with offset 16 becomes 1016; where
        // the offset passes the size, the size is kept unchanged.
        const std::uint64_t counted = sound->size >= ssndOffset ? sound->size - ssndOffset : sound->size;
        putNumber32(bytes.data() + soundHeaderAt + container.idBytes, static_cast<std::uint32_t>(counted),
                    container.order);
    }
    return bytes;
}

bool readSoundHeader(ChunkSource& source, const Container& container, std::vector<unsigned char> opening,
                     bool pastSound, SoundHeader& header) {
    // Reset first, so that nothing from an earlier read carries over.
    header = SoundHeader{};
    header.container = container;
    header.opening = std::move(opening);
    const std::vector<unsigned char>& start = header.opening;
    // W64 holds its size in 64 bits at byte 16. RIFF and FORM hold 32 bits at byte 4, counted from
    // byte 8, so 8 is added. An RF64 whose size is all ones leaves countedEnd empty.
    if (container.kind == ContainerKind::W64) {
        header.countedEnd = numberOf(start.data() + 16, 8, container.order);
    } else if (container.kind != ContainerKind::Rf64 ||
               number32(start.data() + 4, container.order) != kSizeInDs64) {
        header.countedEnd = std::uint64_t{8} + number32(start.data() + 4, container.order);
    }
    // A counted end no further than the first chunk is treated as no count at all.
    if (header.countedEnd && *header.countedEnd <= container.firstChunk) header.countedEnd.reset();
    bool failed = false;
    // The visitor's return value tells walkChunks whether to go on. `failed` records a read error
    // on its own, since a short read also returns false.
    const auto visit = [&](ChunkHeader& chunk) {
        header.last = chunk;
        const std::uint64_t bodyAt = chunk.at + container.chunkHeaderBytes();
        // Only the first sound chunk is kept. A later one falls through to the describing check,
        // which passes over it.
        if (isChunk(container, chunk.id, container.soundId) && !header.sound) {
            header.sound = chunk;
            if (container.kind == ContainerKind::Aiff) {
                unsigned char fields[kSsndFieldBytes];
                const ssize_t got = source.readAt(bodyAt, fields, sizeof fields);
                if (got < 0) failed = true;
                // A read error, or an SSND body shorter than its 8 bytes of fields, drops the
                // sound chunk and stops the walk.
                if (got != static_cast<ssize_t>(sizeof fields)) {
                    header.sound.reset();
                    return false;
                }
                header.ssndOffset = number32(fields, container.order);
                header.ssndBlockSize = number32(fields + 4, container.order);
            }
            // With pastSound the walk goes on past the sound chunk; without it, a stream's walk
            // stops here, with its samples next.
            return pastSound;
        }
        if (!describesSamples(container, chunk.id)) return true;
        // A describing chunk over 1 MiB is recorded as oversized and stops the walk instead of
        // being held.
        if (chunk.size > kLargestDescribingChunk) {
            header.oversized = chunk;
            return false;
        }
        std::vector<unsigned char> bytes = headerBytesOf(container, chunk);
        const std::size_t bodyStart = bytes.size();
        // The body is read together with its padding, so that `describing` keeps each chunk as it
        // is laid out in the file.
        bytes.resize(bodyStart + chunk.size + paddingOf(container, chunk.size));
        const ssize_t got = source.readAt(bodyAt, bytes.data() + bodyStart, bytes.size() - bodyStart);
        if (got < 0) failed = true;
        // A chunk that ends the bytes may lack its padding, not its body.
        if (got < 0 || static_cast<std::uint64_t>(got) < chunk.size) return false;
        // Only what was read is kept, so a missing pad byte at the end of the bytes leaves the
        // chunk unpadded.
        bytes.resize(bodyStart + static_cast<std::size_t>(got));
        const unsigned char* body = bytes.data() + bodyStart;
        if (isChunk(container, chunk.id, container.formatId)) {
            header.described = true;
            // The COMM frame count is read only where the chunk reaches past it, which takes at
            // least 6 bytes.
            if (container.kind == ContainerKind::Aiff && chunk.size >= kCommFramesAt + 4) {
                header.aiffFrames = number32(body + kCommFramesAt, container.order);
            }
        }
        // The data size at byte 8 is read only from a ds64 of at least 16 bytes.
        if (isChunk(container, chunk.id, "ds64") && chunk.size >= kDs64SoundBytesAt + 8) {
            header.ds64SoundBytes = numberOf(body + kDs64SoundBytesAt, 8, container.order);
        }
        header.describing.insert(header.describing.end(), bytes.begin(), bytes.end());
        return true;
    };
    // A walk that finishes but met a read error along the way still returns false.
    if (!walkChunks(source, container, visit, header.end) || failed) return false;
    return true;
}

std::optional<SoundHeader> soundHeaderOfFile(const std::string& path) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return std::nullopt;
    std::optional<SoundHeader> header;
    std::uint64_t fileBytes = 0;
    // Read into a fixed-size buffer, then cut to the container's first chunk once containerOf has
    // named the container.
    std::vector<unsigned char> opening(kContainerOpeningBytes);
    if (fileBytesOf(descriptor, fileBytes)) {
        FileChunks chunks(descriptor, fileBytes);
        const ssize_t got = chunks.readAt(0, opening.data(), opening.size());
        const std::optional<Container> container =
            containerOf(opening.data(), static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        if (container) {
            opening.resize(container->firstChunk);
            SoundHeader read;
            // Any read failure gives no header at all rather than a partial one.
            if (readSoundHeader(chunks, *container, opening, true, read)) header = std::move(read);
        }
    }
    // Reached on every path once the open has succeeded.
    close(descriptor);
    return header;
}

} // namespace zelvane
