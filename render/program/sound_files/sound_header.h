#pragma once

#include "render/program/sound_files/chunked_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelvane {

// COMM: the channels in 16 bits, then the frames in 32.
inline constexpr std::size_t kCommFramesAt = 2;
// The bytes of an SSND chunk's offset and block size, before the offset's
// bytes and the samples.
inline constexpr std::size_t kSsndFieldBytes = 8;

// What the header of a WAV, RF64, AIFF or W64 says of its sound, read by
// walking its chunks. Of the chunks that describe the samples only the
// first of each kind is held, and no more of it than any reader needs, so
// that what is held does not grow with their number or size.
struct SoundHeader {
    Container container;
    // The bytes of the container's opening.
    std::vector<unsigned char> opening;
    // The chunks that describe the samples (WAV's fmt, fact and ds64,
    // AIFF's COMM and FVER), as held, in order, each as its container
    // writes it: what libsndfile needs before the sound.
    std::vector<unsigned char> describing;
    // The fmt or COMM chunk, where the walk met it, and a second one, which
    // libsndfile takes for damage.
    std::optional<ChunkHeader> format;
    std::optional<ChunkHeader> secondFormat;
    std::optional<std::uint32_t> aiffFrames;
    // A fmt chunk's bytes in a block of samples.
    std::optional<std::uint16_t> blockAlign;
    // An RF64's ds64 chunk: the sizes of the whole RIFF and of the data.
    std::optional<std::uint64_t> ds64FormBytes;
    std::optional<std::uint64_t> ds64SoundBytes;
    // The data or SSND chunk, where the walk met it; an SSND's offset and
    // block size follow its header.
    std::optional<ChunkHeader> sound;
    std::uint32_t ssndOffset = 0;
    std::uint32_t ssndBlockSize = 0;

    // Where the RIFF, FORM or W64 size says the bytes end (an RF64's in its
    // ds64 chunk); none where an RF64 leaves it to a ds64 chunk it lacks.
    std::optional<std::uint64_t> countedEnd() const;
    // Where the samples start, past an SSND's fields and offset.
    std::uint64_t samplesAt() const;
    // The bytes of samples the header counts (an RF64's in its ds64 chunk,
    // an SSND's less its fields and offset); none where it tells none: no
    // sound chunk, or an SSND too small for its own fields, as a writer
    // that cannot seek leaves it.
    std::optional<std::uint64_t> countedSoundBytes() const;
    // Whether an SSND counts fewer bytes than its fields and offset take,
    // though enough for its fields: a damaged chunk.
    bool ssndOffsetPastChunk() const;
    // The header libsndfile is given in its place: the opening, the
    // describing chunks and the sound chunk's header, an SSND's offset
    // taken out. A stream's bytes then follow from samplesAt().
    std::vector<unsigned char> forLibsndfile() const;
};

// Where a walk over a header ended, for the words of one that ended early.
struct HeaderWalkEnd {
    // The last chunk met.
    std::optional<ChunkHeader> last;
    // Where the walk ended: past the bytes where a chunk reaches beyond them.
    std::uint64_t end = 0;
};

// How far a header is read.
enum class HeaderReach {
    // Up to its sound chunk: a stream's samples follow it.
    Sound,
    // Until its sound chunk and the fmt or COMM chunk are both met, in
    // either order: a file's.
    SoundAndFormat,
};

// A chunk's header as its container writes it.
std::vector<unsigned char> headerBytesOf(const Container& container, const ChunkHeader& chunk);

// Reads the header of the container `opening` starts (its first
// container.firstChunk bytes) from `source`, as far as `reach` says.
// Returns false, with errno set, where the source cannot be read.
bool readSoundHeader(ChunkSource& source, const Container& container, std::vector<unsigned char> opening,
                     HeaderReach reach, SoundHeader& header, HeaderWalkEnd& walked);

// Sets `header` to that of the closed sound file open as `descriptor`,
// where it is one of those containers; leaves it empty for another. Returns
// false, with errno set, when it cannot read the file.
bool soundHeaderOfDescriptor(int descriptor, std::optional<SoundHeader>& header);

// The header of the sound file at `path`, where it is one of those
// containers and can be read.
std::optional<SoundHeader> soundHeaderOfFile(const std::string& path);

} // namespace zelvane
