#include "render/program/sound_files/announced_frames.h"

#include "render/program/sound_files/held_frames.h"
#include "render/program/sound_files/sample_bytes.h"

#include <algorithm>
#include <iterator>

namespace zelvane {

namespace {

// A WAV data chunk's sizes for a length not known when the header was
// written, as to a pipe: the largest and the largest signed.
constexpr std::uint64_t kUnknownChunkSizes[] = {0xFFFFFFFFu, 0x7FFFFFFFu};
// sox's placeholders, written to a pipe, hold the whole frames that fit in
// these bytes (sox 14.4.2, every sample size mono and stereo): a WAV's data
// chunk 0x7FFFF000 bytes but 0x7FFFEFFC for 24-bit stereo, an AIFF's COMM
// 0x7F000000 bytes counted in frames. Each frame size has its own, matched
// exactly, so that a file cut short of any other count is still told.
constexpr std::uint64_t kSoxUnknownWavBytes = 0x7FFFF000u;
constexpr std::uint64_t kSoxUnknownAiffBytes = 0x7F000000u;

// Whether a WAV's data chunk size leaves the length open; sox's placeholder
// is taken whole where the frames differ in size.
bool isUnknownWavSize(std::uint64_t size, std::uint64_t frameBytes) {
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

// Bytes of one frame; 0 where its samples differ in size.
std::uint64_t frameBytesOf(const SF_INFO& info) {
    return static_cast<std::uint64_t>(fixedSampleBytes(info.format)) *
           static_cast<std::uint64_t>(info.channels);
}

// The frames `soundBytes` bytes of the header's samples hold: for samples
// coded in blocks, as libsndfile counts them.
std::optional<std::uint64_t> framesIn(const SoundHeader& header, std::uint64_t soundBytes,
                                      std::uint64_t frameBytes) {
    if (frameBytes != 0) return soundBytes / frameBytes;
    return framesHeldBy(header, soundBytes);
}

} // namespace

HeaderCount headerCount(const std::optional<SoundHeader>& header, const SF_INFO& info) {
    const auto counted = static_cast<std::uint64_t>(std::max<sf_count_t>(info.frames, 0));
    if (!header) return {.frames = counted};
    const std::uint64_t frameBytes = frameBytesOf(info);
    if (header->container.kind == ContainerKind::Aiff) {
        // A writer that cannot seek leaves both counts at 0 (ffmpeg's), which
        // leaves the length open.
        if (!header->aiffFrames || (*header->aiffFrames == 0 && !header->countedSoundBytes())) return {};
        if (isUnknownAiffCount(*header->aiffFrames, frameBytes))
            return {.frames = std::nullopt, .placeholder = true};
        return {.frames = *header->aiffFrames};
    }
    const std::optional<std::uint64_t> soundBytes = header->countedSoundBytes();
    if (!soundBytes) return {};
    const bool wav =
        header->container.kind == ContainerKind::Riff || header->container.kind == ContainerKind::Rifx;
    if (wav && isUnknownWavSize(*soundBytes, frameBytes))
        return {.frames = std::nullopt, .placeholder = true};
    return {.frames = framesIn(*header, *soundBytes, frameBytes)};
}

std::optional<std::uint64_t> announcedFrames(const std::optional<SoundHeader>& header, const SF_INFO& info,
                                             bool piped) {
    const std::optional<std::uint64_t> counted = headerCount(header, info).frames;
    if (!counted || isOpenLength(*counted)) return std::nullopt;
    // Of a pipe, libsndfile's count is one it took from the header too, not
    // one it measured. An AIFF's COMM and SSND chunks each count its sound,
    // and a writer may leave either at all ones: the smaller is taken.
    if (piped) {
        const std::uint64_t frameBytes = frameBytesOf(info);
        const std::optional<std::uint64_t> soundBytes = header ? header->countedSoundBytes() : std::nullopt;
        if (header && header->container.kind == ContainerKind::Aiff && frameBytes != 0 && soundBytes)
            return std::min(*counted, *soundBytes / frameBytes);
        return counted;
    }
    return std::max(*counted, static_cast<std::uint64_t>(std::max<sf_count_t>(info.frames, 0)));
}

} // namespace zelvane
