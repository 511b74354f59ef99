#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace zelvane {

enum class ByteOrder { BigEndian, LittleEndian };

// The containers of chunks the renderer reads and checks by hand.
enum class ContainerKind { Riff, Rifx, Rf64, Aiff, W64 };

// How a container lays out its chunks: each starts with its id and its
// size, W64's a 16-byte id and a 64-bit size that counts the chunk's own
// header, the others' four letters and 32 bits; a chunk is padded to an
// even size, W64's to a multiple of 8.
struct Container {
    ContainerKind kind;
    ByteOrder order;
    std::size_t firstChunk; // where the first chunk starts, past the form type
    std::size_t idBytes;
    std::size_t sizeBytes;
    bool sizeCountsHeader;
    std::size_t alignment;
    // The id of the chunk that holds the samples: "data" or "SSND".
    const char* soundId;
    // The id of the chunk that describes them: "fmt " or "COMM".
    const char* formatId;
    // The container's own id, as a message names it.
    const char* name;

    std::size_t chunkHeaderBytes() const { return idBytes + sizeBytes; }
};

// A size of all ones in an RF64 file stands for the 64-bit one in its ds64
// chunk.
inline constexpr std::uint32_t kSizeInDs64 = 0xFFFFFFFFu;

// Enough of a stream's start to tell its container.
inline constexpr std::size_t kContainerOpeningBytes = 40;
// Enough to tell every container but W64, which those bytes start.
inline constexpr std::size_t kShortOpeningBytes = 12;

// The container these opening bytes start: RIFF, RIFX, RF64 (with WAVE),
// FORM (with AIFF or AIFC) or W64; none for another. `count` may be
// kShortOpeningBytes but for W64.
std::optional<Container> containerOf(const unsigned char* bytes, std::size_t count);

// Whether the opening bytes could still begin one of those containers.
bool mayBeginAContainer(const unsigned char* bytes, std::size_t count);
// Whether they begin as W64 does, which takes kContainerOpeningBytes to tell.
bool beginsAsW64(const unsigned char* bytes, std::size_t count);

// Whether a chunk id read from `container` is the four-letter `id`: W64's
// ids are those letters and a fixed 12 bytes.
bool isChunk(const Container& container, const unsigned char* chunkId, const char* id);

std::uint64_t numberOf(const unsigned char* bytes, std::size_t count, ByteOrder order);
std::uint32_t number32(const unsigned char* bytes, ByteOrder order);
void putNumber32(unsigned char* bytes, std::uint32_t value, ByteOrder order);

} // namespace zelvane
