#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace zelvane {

// Reading and mending the header of a closed sound file of chunks (AIFF,
// WAV, RF64) through its descriptor, where libsndfile miscounts one.

// Every chunk starts with its four-letter id and its size in 32 bits, and
// the first chunks follow the FORM or RIFF chunk's id, size and form type.
inline constexpr std::uint64_t kChunkHeaderBytes = 8;
inline constexpr std::uint64_t kFirstChunk = 12;

enum class ByteOrder { BigEndian, LittleEndian };

// Each returns false, with errno set, when it cannot read or write the file.

bool fileBytesOf(int descriptor, std::uint64_t& fileBytes);

// A transfer that comes short is an error too: the file is no longer as
// closed.
bool readAt(int descriptor, unsigned char* bytes, std::size_t count, std::uint64_t offset);

std::uint32_t number32(const unsigned char* bytes, ByteOrder order);

bool writeNumber32At(int descriptor, std::uint32_t value, std::uint64_t offset, ByteOrder order);

// A chunk as a walk meets it: its id, where it starts and the size its
// header counts, without the pad byte an odd size takes.
struct ChunkHeader {
    char id[4];
    std::uint64_t at;
    std::uint64_t size;
};

// Walks the chunks from the first by their sizes, each with the pad byte an
// odd size takes, and shows `visit` each whose header the file holds whole,
// until it returns false. `visit` may set the size a chunk stands for (an
// RF64's data chunk's, in its ds64 chunk) before the walk steps past it.
// Sets `end` to where the walk ended: where the chunk it stopped at starts,
// else past the last chunk, beyond the file where a chunk or a header cut
// short reaches past it.
bool walkChunks(int descriptor, std::uint64_t fileBytes, ByteOrder order,
                const std::function<bool(ChunkHeader&)>& visit, std::uint64_t& end);

// Sets `chunkAt` to where the chunk `id` starts, walking them by their sizes,
// or to 0 when it is not there.
bool findChunk(int descriptor, std::uint64_t fileBytes, ByteOrder order, const char* id,
               std::uint64_t& chunkAt);

} // namespace zelvane
