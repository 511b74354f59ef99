/*
 * Checks that a finished chunked sound file holds exactly the bytes its header counts: first the
 * container's own size, then, only if that matches, the end reached by walking its chunks. The
 * file length and parsed header come from the sound_header helpers, and FileChunks reads the
 * chunks from the descriptor for the walk.
 */
#include "render/program/sound_files/header_length.h"

#include "render/program/sound_files/sound_header.h"

#include <sndfile.h>

#include <cstdint>
#include <optional>

namespace zelvane {

namespace {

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
    std::optional<SoundHeader> header;
    if (!fileBytesOf(descriptor, fileBytes) || !soundHeaderOfDescriptor(descriptor, header)) return false;
    // A missing header counts as having no container, and so does one read as RIFX or W64.
    if (!header || header->container.kind == ContainerKind::Rifx ||
        header->container.kind == ContainerKind::W64) {
        fault = "holds " + std::to_string(fileBytes) + " bytes and no RIFF, RF64 or FORM header";
        return true;
    }
    const Container& container = header->container;
    // An RF64 without its ds64 chunk counts all ones.
    constexpr std::uint64_t kUncountedEnd = std::uint64_t{8} + kSizeInDs64;
    std::uint64_t counted = header->countedEnd().value_or(kUncountedEnd);
    // Called for each chunk the walk meets: an RF64 data chunk whose 32-bit size is the ds64
    // marker takes the ds64 sound count, or keeps the marker where the ds64 gave none; it returns
    // true for every chunk.
    const auto sizeInDs64 = [&](ChunkHeader& chunk) {
        if (container.kind == ContainerKind::Rf64 && chunk.size == kSizeInDs64 &&
            isChunk(container, chunk.id, "data")) {
            chunk.size = header->ds64SoundBytes.value_or(kSizeInDs64);
        }
        return true;
    };
    // Then where the chunks end; past the file where one reaches beyond it.
    FileChunks file(descriptor, fileBytes);
    // The walk runs only when the container size already matches the file, so a wrong size is
    // reported without reading any chunk; after the walk, `counted` holds where the chunks end.
    if (counted == fileBytes && !walkChunks(file, container, sizeInDs64, counted)) return false;
    if (counted != fileBytes) {
        fault = "holds " + std::to_string(fileBytes) + " bytes where its header counts " +
                std::to_string(counted);
    }
    return true;
}

} // namespace zelvane
