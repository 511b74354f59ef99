#include "render/program/header_length.h"

#include "render/program/chunked_file.h"

#include <sndfile.h>

#include <algorithm>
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
    std::uint64_t counted = kFormCountsFrom + formSize;
    if (counted == fileBytes) {
        // Where the chunks end; past the file where one reaches beyond it.
        counted = kFirstChunk;
        while (counted < fileBytes) {
            if (fileBytes - counted < kChunkHeaderBytes) {
                counted += kChunkHeaderBytes;
                break;
            }
            unsigned char chunk[kChunkHeaderBytes];
            if (!readAt(descriptor, chunk, sizeof chunk, counted)) return false;
            std::uint64_t size = number32(chunk + 4, order);
            if (rf64 && size == kSizeInDs64 && std::memcmp(chunk, "data", 4) == 0) size = dataSize;
            // A size past the file counts as the file's, which ends the walk
            // as surely and overflows nothing.
            size = std::min(size, fileBytes);
            counted += kChunkHeaderBytes + size + (size & 1);
        }
    }
    if (counted != fileBytes) {
        fault = "holds " + std::to_string(fileBytes) + " bytes where its header counts " +
                std::to_string(counted);
    }
    return true;
}

} // namespace zelvane
