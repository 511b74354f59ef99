#include "render/program/sound_files/sound_header.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace zelvane {

namespace {

// The most of a describing chunk that is held: a WAV fmt chunk's 18 bytes
// and the extra bytes its 16-bit count allows, the largest any reader
// takes (a COMM chunk is a few hundred bytes, a ds64 chunk's table and a
// fact chunk fewer), made even so that a chunk cut to it needs no padding.
constexpr std::uint64_t kHeldDescriptionBytes = 18 + 0xFFFF + 1;

// fmt: the format tag and channels in 16 bits, the rate and bytes a second
// in 32, then the bytes of a block in 16.
constexpr std::size_t kFmtBlockAlignAt = 12;

// ds64: the RIFF size, then the data chunk's, 64 bits each.
constexpr std::size_t kDs64SoundBytesAt = 8;

// The chunks that describe the samples in each container, of which the
// first of each kind is held.
constexpr std::array<const char*, 3> kWavDescriptions = {"fmt ", "fact", "ds64"};
constexpr std::array<const char*, 3> kAiffDescriptions = {"COMM", "FVER", nullptr};

// Which kind of describing chunk `id` is, as an index into its container's
// list; none for a chunk that does not describe the samples.
std::optional<std::size_t> descriptionKindOf(const Container& container, const unsigned char* id) {
    const auto& kinds = container.kind == ContainerKind::Aiff ? kAiffDescriptions : kWavDescriptions;
    for (std::size_t kind = 0; kind < kinds.size(); ++kind) {
        if (kinds[kind] != nullptr && isChunk(container, id, kinds[kind])) return kind;
    }
    return std::nullopt;
}

std::uint64_t paddingOf(const Container& container, std::uint64_t size) {
    return (container.alignment - size % container.alignment) % container.alignment;
}

} // namespace

std::vector<unsigned char> headerBytesOf(const Container& container, const ChunkHeader& chunk) {
    std::vector<unsigned char> bytes(chunk.id, chunk.id + container.idBytes);
    const std::uint64_t size = chunk.size + (container.sizeCountsHeader ? container.chunkHeaderBytes() : 0);
    bytes.resize(container.chunkHeaderBytes());
    for (std::size_t i = 0; i < container.sizeBytes; ++i) {
        const std::size_t at = container.order == ByteOrder::BigEndian ? container.sizeBytes - 1 - i : i;
        bytes[container.idBytes + at] = static_cast<unsigned char>(size >> (8 * i));
    }
    return bytes;
}

std::optional<std::uint64_t> SoundHeader::countedEnd() const {
    if (container.kind == ContainerKind::W64) return numberOf(opening.data() + 16, 8, container.order);
    // The RIFF or FORM size counts what follows its own id and size.
    constexpr std::uint64_t kCountedFrom = 8;
    const std::uint32_t size = number32(opening.data() + 4, container.order);
    if (container.kind == ContainerKind::Rf64 && size == kSizeInDs64) {
        if (!ds64FormBytes) return std::nullopt;
        return kCountedFrom + *ds64FormBytes;
    }
    return kCountedFrom + size;
}

std::uint64_t SoundHeader::samplesAt() const {
    if (!sound) return 0;
    const std::uint64_t fields = container.kind == ContainerKind::Aiff ? kSsndFieldBytes + ssndOffset : 0;
    return sound->at + container.chunkHeaderBytes() + fields;
}

std::optional<std::uint64_t> SoundHeader::countedSoundBytes() const {
    // An RF64's data size is its ds64 chunk's, whatever its data chunk says,
    // also where the data chunk's header is cut.
    if (container.kind == ContainerKind::Rf64 && ds64SoundBytes) return ds64SoundBytes;
    if (!sound) return std::nullopt;
    if (container.kind != ContainerKind::Aiff) return sound->size;
    if (sound->size < kSsndFieldBytes) return std::nullopt;
    return sound->size - std::min<std::uint64_t>(sound->size, kSsndFieldBytes + std::uint64_t{ssndOffset});
}

bool SoundHeader::ssndOffsetPastChunk() const {
    return container.kind == ContainerKind::Aiff && sound && sound->size >= kSsndFieldBytes &&
           sound->size - kSsndFieldBytes < ssndOffset;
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
        // at once; the chunk counts that much less. One too small for its
        // fields counts none, which leaves the length open.
        unsigned char fields[kSsndFieldBytes] = {};
        putNumber32(fields + 4, ssndBlockSize, container.order);
        bytes.insert(bytes.end(), std::begin(fields), std::end(fields));
        const std::optional<std::uint64_t> samples = countedSoundBytes();
        const std::uint64_t counted = samples ? kSsndFieldBytes + *samples : 0;
        putNumber32(bytes.data() + soundHeaderAt + container.idBytes, static_cast<std::uint32_t>(counted),
                    container.order);
    }
    return bytes;
}

bool readSoundHeader(ChunkSource& source, const Container& container, std::vector<unsigned char> opening,
                     HeaderReach reach, SoundHeader& header, HeaderWalkEnd& walked) {
    header = SoundHeader{};
    header.container = container;
    header.opening = std::move(opening);
    walked = HeaderWalkEnd{};
    bool failed = false;
    unsigned heldKinds = 0;
    const auto visit = [&](ChunkHeader& chunk) {
        walked.last = chunk;
        const std::uint64_t bodyAt = chunk.at + container.chunkHeaderBytes();
        if (isChunk(container, chunk.id, container.soundId) && !header.sound) {
            header.sound = chunk;
            if (container.kind == ContainerKind::Aiff) {
                unsigned char fields[kSsndFieldBytes];
                const ssize_t got = source.readAt(bodyAt, fields, sizeof fields);
                if (got < 0) failed = true;
                if (got != static_cast<ssize_t>(sizeof fields)) {
                    header.sound.reset();
                    return false;
                }
                header.ssndOffset = number32(fields, container.order);
                header.ssndBlockSize = number32(fields + 4, container.order);
            }
            return reach == HeaderReach::SoundAndFormat && !header.format;
        }
        const std::optional<std::size_t> kind = descriptionKindOf(container, chunk.id);
        if (!kind) return true;
        if ((heldKinds & (1u << *kind)) != 0) {
            if (isChunk(container, chunk.id, container.formatId) && !header.secondFormat)
                header.secondFormat = chunk;
            return true;
        }
        heldKinds |= 1u << *kind;
        // Past what is held, a chunk's bytes are passed over with the rest.
        ChunkHeader held = chunk;
        held.size = std::min(chunk.size, kHeldDescriptionBytes);
        std::vector<unsigned char> bytes = headerBytesOf(container, held);
        const std::size_t bodyStart = bytes.size();
        bytes.resize(bodyStart + held.size + paddingOf(container, held.size));
        const ssize_t got = source.readAt(bodyAt, bytes.data() + bodyStart, bytes.size() - bodyStart);
        if (got < 0) failed = true;
        // A chunk that ends the bytes may lack its padding, not its body.
        if (got < 0 || static_cast<std::uint64_t>(got) < held.size) return false;
        bytes.resize(bodyStart + static_cast<std::size_t>(got));
        const unsigned char* body = bytes.data() + bodyStart;
        if (isChunk(container, chunk.id, container.formatId)) {
            header.format = chunk;
            if (container.kind == ContainerKind::Aiff && held.size >= kCommFramesAt + 4) {
                header.aiffFrames = number32(body + kCommFramesAt, container.order);
            }
            if (container.kind != ContainerKind::Aiff && held.size >= kFmtBlockAlignAt + 2) {
                header.blockAlign =
                    static_cast<std::uint16_t>(numberOf(body + kFmtBlockAlignAt, 2, container.order));
            }
        }
        if (isChunk(container, chunk.id, "ds64") && held.size >= kDs64SoundBytesAt + 8) {
            header.ds64FormBytes = numberOf(body, 8, container.order);
            header.ds64SoundBytes = numberOf(body + kDs64SoundBytesAt, 8, container.order);
        }
        header.describing.insert(header.describing.end(), bytes.begin(), bytes.end());
        return !(header.sound && header.format);
    };
    return walkChunks(source, container, visit, walked.end) && !failed;
}

bool soundHeaderOfDescriptor(int descriptor, std::optional<SoundHeader>& header) {
    header.reset();
    std::uint64_t fileBytes = 0;
    if (!fileBytesOf(descriptor, fileBytes)) return false;
    FileChunks chunks(descriptor, fileBytes);
    std::vector<unsigned char> opening(kContainerOpeningBytes);
    const ssize_t got = chunks.readAt(0, opening.data(), opening.size());
    if (got < 0) return false;
    const std::optional<Container> container = containerOf(opening.data(), static_cast<std::size_t>(got));
    if (!container) return true;
    opening.resize(container->firstChunk);
    SoundHeader read;
    HeaderWalkEnd walked;
    if (!readSoundHeader(chunks, *container, std::move(opening), HeaderReach::SoundAndFormat, read, walked))
        return false;
    header = std::move(read);
    return true;
}

std::optional<SoundHeader> soundHeaderOfFile(const std::string& path) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return std::nullopt;
    std::optional<SoundHeader> header;
    if (!soundHeaderOfDescriptor(descriptor, header)) header.reset();
    close(descriptor);
    return header;
}

} // namespace zelvane
