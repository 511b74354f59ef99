#include "render/program/sound_files/held_frames.h"

#include "render/program/sound_files/virtual_sound_file.h"

#include <algorithm>

namespace zelvane {

namespace {

// The bits a sample takes in the G.72x codecs, whose samples follow one
// another in a stream of bits; 0 for others.
std::uint64_t bitsPerCodedSample(int subtype) {
    switch (subtype) {
    case SF_FORMAT_G723_24:
        return 3;
    case SF_FORMAT_G721_32:
        return 4;
    case SF_FORMAT_G723_40:
        return 5;
    default:
        return 0;
    }
}

// The frames the first `bytes` bytes of a block hold, of a codec whose
// block starts with a header for each channel: IMA ADPCM's of 4 bytes (one
// sample), then 4 bytes of 8 samples for each channel in turn; MS ADPCM's
// of 7 bytes (two samples), then a sample for each channel in every 4
// bits. Of other codecs a block's samples are not told apart: none.
std::uint64_t framesOfBlockStart(int subtype, std::uint64_t channels, std::uint64_t bytes) {
    switch (subtype) {
    case SF_FORMAT_IMA_ADPCM:
        if (bytes < 4 * channels) return 0;
        return 1 + (bytes - 4 * channels) / (4 * channels) * 8;
    case SF_FORMAT_MS_ADPCM:
        if (bytes < 7 * channels) return 0;
        return 2 + (bytes - 7 * channels) * 2 / channels;
    default:
        return 0;
    }
}

std::uint64_t framesOf(const SF_INFO& info) {
    return static_cast<std::uint64_t>(std::max<sf_count_t>(info.frames, 0));
}

} // namespace

std::optional<SF_INFO> soundHeldBy(const std::vector<unsigned char>& header, std::uint64_t soundBytes) {
    constexpr auto kLargest = static_cast<std::uint64_t>(SF_COUNT_MAX / 2);
    VirtualSoundFile file{.start = &header,
                          .length = static_cast<sf_count_t>(header.size() + std::min(soundBytes, kLargest)),
                          .position = 0};
    SF_VIRTUAL_IO io = virtualSoundFileIo();
    SF_INFO info{};
    SNDFILE* sound = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (sound == nullptr) return std::nullopt;
    sf_close(sound);
    return info;
}

std::optional<std::uint64_t> framesHeldBy(const SoundHeader& header, std::uint64_t soundBytes) {
    const std::vector<unsigned char> start = header.forLibsndfile();
    const std::optional<SF_INFO> counted = soundHeldBy(start, soundBytes);
    if (!counted || counted->channels < 1) return std::nullopt;
    const std::uint64_t frames = framesOf(*counted);
    const int subtype = counted->format & SF_FORMAT_SUBMASK;
    const auto channels = static_cast<std::uint64_t>(counted->channels);
    if (const std::uint64_t bits = bitsPerCodedSample(subtype); bits != 0)
        return std::min(frames, soundBytes * 8 / bits / channels);
    if (!header.blockAlign || *header.blockAlign == 0) return frames;
    const std::uint64_t wholeBlocks = soundBytes / *header.blockAlign * *header.blockAlign;
    if (wholeBlocks == soundBytes) return frames;
    const std::optional<SF_INFO> whole = soundHeldBy(start, wholeBlocks);
    if (!whole) return frames;
    return std::min(frames,
                    framesOf(*whole) + framesOfBlockStart(subtype, channels, soundBytes - wholeBlocks));
}

} // namespace zelvane
