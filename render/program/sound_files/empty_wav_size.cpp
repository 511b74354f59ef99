#include "render/program/sound_files/empty_wav_size.h"

#include "render/program/sound_files/sound_header.h"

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
    std::optional<SoundHeader> header;
    if (!fileBytesOf(descriptor, fileBytes) || !soundHeaderOfDescriptor(descriptor, header)) return false;
    // A file that stayed RF64 counts its sizes elsewhere.
    if (!header || header->container.kind != ContainerKind::Riff || !header->sound) return true;
    const ChunkHeader& data = *header->sound;
    // Only that miscount is mended: an empty data chunk ending the file, the
    // RIFF size short of it by just that.
    const std::uint64_t wholeRiff = fileBytes - kRiffCountsFrom;
    const bool shortCounted =
        data.size == 0 && data.at + header->container.chunkHeaderBytes() == fileBytes &&
        number32(header->opening.data() + kRiffSizeAt, kWavOrder) + kMiscountedBytes == wholeRiff;
    if (!shortCounted) return true;
    return writeNumber32At(descriptor, static_cast<std::uint32_t>(wholeRiff), kRiffSizeAt, kWavOrder);
}

} // namespace zelvane
