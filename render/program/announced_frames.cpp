#include "render/program/announced_frames.h"

#include "render/program/sample_bytes.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace zelvane {

namespace {

// A WAV data chunk's sizes for a length not known when the header was
// written, as to a pipe: the largest and the largest signed.
constexpr std::uint32_t kUnknownChunkSizes[] = {0xFFFFFFFFu, 0x7FFFFFFFu};
// sox's placeholders, written to a pipe, hold the whole frames that fit in
// these bytes (sox 14.4.2, every sample size mono and stereo): a WAV's data
// chunk 0x7FFFF000 bytes but 0x7FFFEFFC for 24-bit stereo, an AIFF's COMM
// 0x7F000000 bytes counted in frames. Each frame size has its own, matched
// exactly, so that a file cut short of any other count is still told.
constexpr std::uint64_t kSoxUnknownWavBytes = 0x7FFFF000u;
constexpr std::uint64_t kSoxUnknownAiffBytes = 0x7F000000u;

// Whether a WAV's data chunk size leaves the length open; sox's placeholder
// is taken whole where the frames differ in size.
bool isUnknownWavSize(std::uint32_t size, std::uint64_t frameBytes) {
    const std::uint64_t soxSize =
        frameBytes == 0 ? kSoxUnknownWavBytes : kSoxUnknownWavBytes / frameBytes * frameBytes;
    return std::find(std::begin(kUnknownChunkSizes), std::end(kUnknownChunkSizes), size) !=
               std::end(kUnknownChunkSizes) ||
           size == soxSize;
}

// Whether an AIFF's frames are sox's placeholder.
bool isUnknownAiffCount(std::uint64_t frames, std::uint64_t frameBytes) {
    return frameBytes != 0 && frames == kSoxUnknownAiffBytes / frameBytes;
}

struct Chunk {
    std::uint32_t size = 0;
    std::vector<unsigned char> start; // its first bytes, as many as asked for
};

// A chunk of the file's header and its first `startBytes` bytes, read
// alone whatever size the chunk claims; none where it is shorter.
std::optional<Chunk> chunkOf(SNDFILE* file, const char* id, std::uint32_t startBytes) {
    SF_CHUNK_INFO wanted{};
    wanted.id_size = static_cast<unsigned>(std::strlen(id));
    std::memcpy(wanted.id, id, wanted.id_size);
    SF_CHUNK_ITERATOR* iterator = sf_get_chunk_iterator(file, &wanted);
    if (iterator == nullptr) return std::nullopt;
    SF_CHUNK_INFO found{};
    if (sf_get_chunk_size(iterator, &found) != SF_ERR_NO_ERROR) return std::nullopt;
    Chunk chunk{.size = found.datalen, .start = std::vector<unsigned char>(startBytes)};
    if (startBytes > 0) {
        if (found.datalen < startBytes) return std::nullopt;
        found.datalen = startBytes;
        found.data = chunk.start.data();
        if (sf_get_chunk_data(iterator, &found) != SF_ERR_NO_ERROR) return std::nullopt;
    }
    return chunk;
}

std::uint64_t bigEndian(const unsigned char* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
    return value;
}

std::uint64_t littleEndian(const unsigned char* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
    return value;
}

// Bytes of one frame; 0 where its samples differ in size.
std::uint64_t frameBytesOf(const SF_INFO& info) {
    return static_cast<std::uint64_t>(fixedSampleBytes(info.format)) *
           static_cast<std::uint64_t>(info.channels);
}

// The frames the header's own count says, where libsndfile keeps a
// shortened one.
std::optional<std::uint64_t> headerCount(SNDFILE* file, const SF_INFO& info, bool piped) {
    // A chunk's data is read again from the file, which a pipe cannot do
    // without losing samples; there libsndfile's count is the header's.
    const auto counted = static_cast<std::uint64_t>(info.frames);
    switch (info.format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_AIFF: {
        std::uint64_t frames = counted;
        if (!piped) {
            // COMM: channels (2 bytes), then the frames (4), big-endian.
            const std::optional<Chunk> common = chunkOf(file, "COMM", 6);
            if (!common) return std::nullopt;
            frames = bigEndian(common->start.data() + 2, 4);
        }
        if (isUnknownAiffCount(frames, frameBytesOf(info))) return std::nullopt;
        return frames;
    }
    case SF_FORMAT_RF64:
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX: {
        const std::uint64_t frameBytes = frameBytesOf(info);
        if (frameBytes == 0) return std::nullopt;
        if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64) {
            if (piped) return counted;
            // ds64: the RIFF size, then the data size (8 bytes each).
            const std::optional<Chunk> sizes = chunkOf(file, "ds64", 16);
            if (!sizes) return std::nullopt;
            return littleEndian(sizes->start.data() + 8, 8) / frameBytes;
        }
        const std::optional<Chunk> data = chunkOf(file, "data", 0);
        if (!data || isUnknownWavSize(data->size, frameBytes)) return std::nullopt;
        return data->size / frameBytes;
    }
    default:
        return counted;
    }
}

} // namespace

bool holdsLengthPlaceholder(SNDFILE* file, const SF_INFO& info) {
    switch (info.format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_AIFF:
        return isUnknownAiffCount(static_cast<std::uint64_t>(info.frames), frameBytesOf(info));
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX: {
        const std::optional<Chunk> data = chunkOf(file, "data", 0);
        return data && isUnknownWavSize(data->size, frameBytesOf(info));
    }
    default:
        return false;
    }
}

std::optional<std::uint64_t> announcedFrames(SNDFILE* file, const SF_INFO& info, bool piped) {
    const std::optional<std::uint64_t> counted = headerCount(file, info, piped);
    if (!counted || isOpenLength(*counted)) return std::nullopt;
    return std::max(*counted, static_cast<std::uint64_t>(std::max<sf_count_t>(info.frames, 0)));
}

} // namespace zelvane
