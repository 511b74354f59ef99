#pragma once

#include "render/program/sound_files/chunk_container.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <sys/types.h>

namespace zelvane {

// The one walk over a sound file's chunks, which the reading of a header
// from a file or a pipe and the checks of a written file share, and the
// writes into a closed file's header those checks make.

// Each returns false, with errno set, when it cannot read or write the file.

bool fileBytesOf(int descriptor, std::uint64_t& fileBytes);

// A write that comes short is an error too: the file is no longer as
// closed.
bool writeNumber32At(int descriptor, std::uint32_t value, std::uint64_t offset, ByteOrder order);

// What a walk reads chunks from: a file by offsets, or a stream in order.
class ChunkSource {
public:
    virtual ~ChunkSource() = default;
    // Reads up to `count` bytes from `offset`, which a stream takes only at
    // or past where its last read ended. Returns the bytes read, fewer only
    // where the bytes end, or -1 with errno set.
    virtual ssize_t readAt(std::uint64_t offset, unsigned char* bytes, std::size_t count) = 0;
    // A size no chunk passes: past it a walk is sure to end, whatever a
    // size claims, and no offset overflows.
    virtual std::uint64_t largestChunk() const { return std::uint64_t{1} << 62; }
};

// A file's bytes by their offsets.
class FileChunks : public ChunkSource {
public:
    FileChunks(int descriptor, std::uint64_t fileBytes) : descriptor_(descriptor), fileBytes_(fileBytes) {}
    ssize_t readAt(std::uint64_t offset, unsigned char* bytes, std::size_t count) override;
    std::uint64_t largestChunk() const override { return fileBytes_; }

private:
    int descriptor_;
    std::uint64_t fileBytes_;
};

// A chunk as a walk meets it: its id, where it starts and the size of what
// follows its header, without the padding an odd size takes.
struct ChunkHeader {
    unsigned char id[16];
    std::uint64_t at;
    std::uint64_t size;
};

// Walks the chunks of `container` from the first by their sizes, each with
// its padding, and shows `visit` each whose header the source holds whole,
// until it returns false. `visit` may read the chunk's bytes, and may set
// the size a chunk stands for (an RF64's data chunk's, in its ds64 chunk)
// before the walk steps past it. Sets `end` to where the walk ended: where
// the chunk it stopped at starts, else past the last chunk, beyond the
// bytes where a chunk or a header cut short reaches past them. Returns
// false, with errno set, where the source cannot be read.
bool walkChunks(ChunkSource& source, const Container& container,
                const std::function<bool(ChunkHeader&)>& visit, std::uint64_t& end);

} // namespace zelvane
