#include "render/program/header_length.h"

#include "render/program/chunked_file.h"

#include <sndfile.h>

#include <cstdint>
#include <cstring>

namespace zelvane {

namespace {

// The RIFF or FORM size counts what follows its own id and size.
constexpr std::uint64_t kFormCountsFrom = 8;
// A size of all ones in an RF64 file stands for the 64-bit one in its ds64
// chunk, which comes first: the whole file's size, then the data chunk's.
constexpr std::uint32_t kSizeInDs64 = 0xFFFFFFFFu;
constexpr std::uint64_t kDs64RiffSizeAt = kFirstChunk + kChunkHeaderBytes;
constexpr std::uint64_t kDs64DataSizeAt = kDs64RiffSizeAt + 8;

std::uint64_t number64(const unsigned char* bytes) {
    return std::uint64_t{number32(bytes + 4, ByteOrder::LittleEndian)} << 32 |
           number32(bytes, ByteOrder::LittleEndian);
}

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
    const bool aiff = std::memcmp(header, "FORM", 4) == 0;
    const bool rf64 =
        std::memcmp(header, "RF64", 4) == 0 && std::memcmp(header + kFirstChunk, "ds64", 4) == 0;
    if (headerBytes < kFirstChunk || (!aiff && !rf64 && std::memcmp(header, "RIFF", 4) != 0)) {
        fault = "holds " + std::to_string(fileBytes) + " bytes and no RIFF, RF64 or FORM header";
        return true;
    }
    const ByteOrder order = aiff ? ByteOrder::BigEndian : ByteOrder::LittleEndian;
    std::uint64_t formSize = number32(header + 4, order);
    std::uint64_t dataSize = kSizeInDs64;
    if (rf64 && headerBytes == sizeof header) {
        if (formSize == kSizeInDs64) formSize = number64(header + kDs64RiffSizeAt);
        dataSize = number64(header + kDs64DataSizeAt);
    }
    const auto sizeInDs64 = [&](ChunkHeader& chunk) {
        if (rf64 && chunk.size == kSizeInDs64 && std::memcmp(chunk.id, "data", 4) == 0) chunk.size = dataSize;
        return true;
    };
    std::uint64_t counted = kFormCountsFrom + formSize;
    // Then where the chunks end; past the file where one reaches beyond it.
    if (counted == fileBytes && !walkChunks(descriptor, fileBytes, order, sizeInDs64, counted)) return false;
    if (counted != fileBytes) {
        fault = "holds " + std::to_string(fileBytes) + " bytes where its header counts " +
                std::to_string(counted);
    }
    return true;
}

} // namespace zelvane
