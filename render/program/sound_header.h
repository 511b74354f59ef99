#pragma once

#include "render/program/chunked_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelvane {

// What the header of a WAV, RF64, AIFF or W64 says of its sound, read by
// walking its chunks: for a file, all of them; for a stream, up to its
// sound, never holding more than the chunks that describe the samples.
struct SoundHeader {
    Container container;
    // The bytes of the container's opening.
    std::vector<unsigned char> opening;
    // Where the RIFF, FORM or W64 size says the bytes end; none where it
    // leaves that to a ds64 chunk or counts less than the opening.
    std::optional<std::uint64_t> countedEnd;
    // The chunks that describe the samples (WAV's fmt, fact and ds64,
    // AIFF's COMM and FVER), in order, each whole with its padding: what
    // libsndfile needs before the sound.
    std::vector<unsigned char> describing;
    bool described = false; // the fmt or COMM chunk was met
    std::optional<std::uint32_t> aiffFrames;
    std::optional<std::uint64_t> ds64SoundBytes;
    // The data or SSND chunk, where the walk met it; an SSND's offset and
    // block size follow its header.
    std::optional<ChunkHeader> sound;
    std::uint32_t ssndOffset = 0;
    std::uint32_t ssndBlockSize = 0;
    // A describing chunk too large to hold, which stopped the walk.
    std::optional<ChunkHeader> oversized;
    // The last chunk met, and where the walk ended: past the bytes where a
    // chunk reaches beyond them.
    std::optional<ChunkHeader> last;
    std::uint64_t end = 0;

    // Where the samples start, past an SSND's fields and offset.
    std::uint64_t samplesAt() const;
    // The bytes of samples the sound chunk counts (an RF64's in its ds64
    // chunk, an SSND's less its fields and offset); none where it counts
    // less than those.
    std::optional<std::uint64_t> countedSoundBytes() const;
    // The header libsndfile is given in its place: the opening, the
    // describing chunks and the sound chunk's header, an SSND's offset
    // taken out. A stream's bytes then follow from samplesAt().
    std::vector<unsigned char> forLibsndfile() const;
};

// A chunk's header as its container writes it.
std::vector<unsigned char> headerBytesOf(const Container& container, const ChunkHeader& chunk);

// The bytes of an SSND chunk's offset and block size.
inline constexpr std::size_t kSsndFieldBytes = 8;

// Reads the header of the container `opening` starts (its first
// container.firstChunk bytes) from `source`: up to its sound, or through
// every chunk where `pastSound`. Returns false, with errno set, where the
// source cannot be read.
bool readSoundHeader(ChunkSource& source, const Container& container, std::vector<unsigned char> opening,
                     bool pastSound, SoundHeader& header);

// The header of the sound file at `path`, where it is one of those
// containers and can be read.
std::optional<SoundHeader> soundHeaderOfFile(const std::string& path);

} // namespace zelvane
