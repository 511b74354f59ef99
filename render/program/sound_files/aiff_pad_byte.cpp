#include "render/program/sound_files/aiff_pad_byte.h"

#include "render/program/sound_files/sample_bytes.h"
#include "render/program/sound_files/sound_header.h"

#include <sndfile.h>

#include <optional>

namespace zelvane {

bool uncountAiffPadByte(int descriptor, int format, std::size_t channelCount, std::uint64_t frames) {
    const std::uint64_t frameBytes = channelCount * fixedSampleBytes(format);
    const std::uint64_t soundBytes = frames * frameBytes;
    if ((format & SF_FORMAT_TYPEMASK) != SF_FORMAT_AIFF || soundBytes % 2 == 0) return true;
    std::uint64_t fileBytes = 0;
    std::optional<SoundHeader> header;
    if (!fileBytesOf(descriptor, fileBytes) || !soundHeaderOfDescriptor(descriptor, header)) return false;
    if (!header || header->container.kind != ContainerKind::Aiff || !header->format || !header->aiffFrames ||
        !header->sound) {
        return true;
    }
    const Container& container = header->container;
    const ChunkHeader& ssnd = *header->sound;
    // Only that miscount is mended: the pad byte counted as sound data, the
    // frames counted from that, and the pad byte there.
    const bool padCounted = *header->aiffFrames == (soundBytes + 1) / frameBytes &&
                            ssnd.size == kSsndFieldBytes + header->ssndOffset + soundBytes + 1 &&
                            ssnd.at + container.chunkHeaderBytes() + ssnd.size <= fileBytes;
    if (!padCounted) return true;
    const std::uint64_t sizeAt = ssnd.at + container.idBytes;
    const std::uint64_t framesAt = header->format->at + container.chunkHeaderBytes() + kCommFramesAt;
    return writeNumber32At(descriptor, static_cast<std::uint32_t>(frames), framesAt, container.order) &&
           writeNumber32At(descriptor, static_cast<std::uint32_t>(ssnd.size - 1), sizeAt, container.order);
}

} // namespace zelvane
