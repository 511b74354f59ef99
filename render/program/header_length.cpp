#include "render/program/header_length.h"

#include "render/program/chunked_file.h"

#include <sndfile.h>

#include <cstdint>
#include <cstring>
#include <optional>

namespace zelvane {

namespace {

// The RIFF or FORM size counts what follows its own id and size.
constexpr std::uint64_t kFormCountsFrom = 8;
// A size of all ones in an RF64 file stands for the 64-bit one in its ds64
// chunk, which comes first: the whole file's size, then the data chunk's.
constexpr std::uint32_t kSizeInDs64 = 0xFFFFFFFFu;
constexpr std::uint64_t kDs64RiffSizeAt = kFirstChunk + kChunkHeaderBytes;
constexpr std::uint64_t kDs64DataSizeAt = kDs64RiffSizeAt + 8;

bool countsChunks(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_RF64:
    case SF_FORMAT_AIFF:
        return true;
    default:
        return false;
    }
}

} // namespace

bool headerLengthFault(int descriptor, int format, std::string& fault) {
    fault.clear();
    if (!countsChunks(format)) return true;
    std::uint64_t fileBytes = 0;
    if (!fileBytesOf(descriptor, fileBytes)) return false;
    unsigned char header[kDs64DataSizeAt + 8] = {};
    const std::uint64_t headerBytes = fileBytes < sizeof header ? fileBytes : sizeof header;
    if (!readAt(descriptor, header, headerBytes, 0)) return false;
    const std::optional<Container> container = containerOf(header, headerBytes);
    if (!container || container->kind == ContainerKind::Rifx || container->kind == ContainerKind::W64) {
        fault = "holds " + std::to_string(fileBytes) + " bytes and no RIFF, RF64 or FORM header";
        return true;
    }
    const bool rf64 =
        container->kind == ContainerKind::Rf64 && std::memcmp(header + kFirstChunk, "ds64", 4) == 0;
    std::uint64_t formSize = number32(header + 4, container->order);
    std::uint64_t dataSize = kSizeInDs64;
    if (rf64 && headerBytes == sizeof header) {
        if (formSize == kSizeInDs64)
            formSize = numberOf(header + kDs64RiffSizeAt, 8, ByteOrder::LittleEndian);
        dataSize = numberOf(header + kDs64DataSizeAt, 8, ByteOrder::LittleEndian);
    }
    const auto sizeInDs64 = [&](ChunkHeader& chunk) {
        if (rf64 && chunk.size == kSizeInDs64 && isChunk(*container, chunk.id, "data")) chunk.size = dataSize;
        return true;
    };
    std::uint64_t counted = kFormCountsFrom + formSize;
    // Then where the chunks end; past the file where one reaches beyond it.
    FileChunks file(descriptor, fileBytes);
    if (counted == fileBytes && !walkChunks(file, *container, sizeInDs64, counted)) return false;
    if (counted != fileBytes) {
        fault = "holds " + std::to_string(fileBytes) + " bytes where its header counts " +
                std::to_string(counted);
    }
    return true;
}

} // namespace zelvane
