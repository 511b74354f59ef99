#include "render/program/aiff_pad_byte.h"

#include "render/program/chunked_file.h"
#include "render/program/sample_bytes.h"

#include <sndfile.h>

#include <optional>

namespace zelvane {

namespace {

// COMM: the channels in 16 bits, then the frames in 32.
constexpr std::uint64_t kCommFramesAt = kChunkHeaderBytes + 2;
// SSND: an offset and a block size in 32 bits each, then the offset's
// bytes, then the samples.
constexpr std::uint64_t kSsndFieldBytes = 8;
constexpr ByteOrder kAiffOrder = ByteOrder::BigEndian;

} // namespace

bool uncountAiffPadByte(int descriptor, int format, std::size_t channelCount, std::uint64_t frames) {
    const std::uint64_t frameBytes = channelCount * fixedSampleBytes(format);
    const std::uint64_t soundBytes = frames * frameBytes;
    if ((format & SF_FORMAT_TYPEMASK) != SF_FORMAT_AIFF || soundBytes % 2 == 0) return true;
    std::uint64_t fileBytes = 0;
    std::uint64_t commAt = 0;
    std::uint64_t ssndAt = 0;
    unsigned char opening[kShortOpeningBytes] = {};
    if (!fileBytesOf(descriptor, fileBytes) ||
        (fileBytes >= sizeof opening && !readAt(descriptor, opening, sizeof opening, 0))) {
        return false;
    }
    const std::optional<Container> container = containerOf(opening, sizeof opening);
    if (!container || container->kind != ContainerKind::Aiff) return true;
    if (!findChunk(descriptor, fileBytes, *container, "COMM", commAt) ||
        !findChunk(descriptor, fileBytes, *container, "SSND", ssndAt)) {
        return false;
    }
    if (commAt == 0 || ssndAt == 0) return true;
    unsigned char counted[4];
    unsigned char ssnd[kChunkHeaderBytes + kSsndFieldBytes];
    if (!readAt(descriptor, counted, sizeof counted, commAt + kCommFramesAt) ||
        !readAt(descriptor, ssnd, sizeof ssnd, ssndAt)) {
        return false;
    }
    const std::uint64_t ssndSize = number32(ssnd + 4, kAiffOrder);
    const std::uint64_t samplesFrom = kSsndFieldBytes + number32(ssnd + 8, kAiffOrder);
    // Only that miscount is mended: the pad byte counted as sound data, the
    // frames counted from that, and the pad byte there.
    const bool padCounted = number32(counted, kAiffOrder) == (soundBytes + 1) / frameBytes &&
                            ssndSize == samplesFrom + soundBytes + 1 &&
                            ssndAt + kChunkHeaderBytes + ssndSize <= fileBytes;
    if (!padCounted) return true;
    return writeNumber32At(descriptor, static_cast<std::uint32_t>(frames), commAt + kCommFramesAt,
                           kAiffOrder) &&
           writeNumber32At(descriptor, static_cast<std::uint32_t>(ssndSize - 1), ssndAt + 4, kAiffOrder);
}

} // namespace zelvane
