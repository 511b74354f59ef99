#include "render/program/empty_wav_size.h"

#include "render/program/chunked_file.h"

#include <sndfile.h>

#include <optional>

namespace zelvane {

namespace {

constexpr ByteOrder kWavOrder = ByteOrder::LittleEndian;
// The RIFF size counts what follows its own id and size.
constexpr std::uint64_t kRiffSizeAt = 4;
constexpr std::uint64_t kRiffCountsFrom = 8;
// How far short of the file libsndfile's RIFF size falls.
constexpr std::uint64_t kMiscountedBytes = 8;

} // namespace

bool countEmptyWavWhole(int descriptor, int format, std::uint64_t frames) {
    if ((format & SF_FORMAT_TYPEMASK) != SF_FORMAT_RF64 || frames != 0) return true;
    std::uint64_t fileBytes = 0;
    if (!fileBytesOf(descriptor, fileBytes)) return false;
    if (fileBytes < kFirstChunk) return true;
    unsigned char riff[kFirstChunk];
    if (!readAt(descriptor, riff, sizeof riff, 0)) return false;
    // A file that stayed RF64 counts its sizes elsewhere.
    const std::optional<Container> container = containerOf(riff, sizeof riff);
    if (!container || container->kind != ContainerKind::Riff) return true;
    std::uint64_t dataAt = 0;
    if (!findChunk(descriptor, fileBytes, *container, "data", dataAt)) return false;
    if (dataAt == 0) return true;
    unsigned char dataSize[4];
    if (!readAt(descriptor, dataSize, sizeof dataSize, dataAt + 4)) return false;
    // Only that miscount is mended: an empty data chunk ending the file, the
    // RIFF size short of it by just that.
    const std::uint64_t wholeRiff = fileBytes - kRiffCountsFrom;
    const bool shortCounted = number32(dataSize, kWavOrder) == 0 && dataAt + kChunkHeaderBytes == fileBytes &&
                              number32(riff + kRiffSizeAt, kWavOrder) + kMiscountedBytes == wholeRiff;
    if (!shortCounted) return true;
    return writeNumber32At(descriptor, static_cast<std::uint32_t>(wholeRiff), kRiffSizeAt, kWavOrder);
}

} // namespace zelvane
