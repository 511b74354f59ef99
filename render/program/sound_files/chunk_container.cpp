#include "render/program/sound_files/chunk_container.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace zelvane {

namespace {

// W64's ids: the four letters, then these bytes (its "riff" id has others).
constexpr unsigned char kW64IdTail[12] = {0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1,
                                          0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
constexpr unsigned char kW64Riff[16] = {'r',  'i',  'f',  'f',  0x2E, 0x91, 0xCF, 0x11,
                                        0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
// W64's "riff" id, its 64-bit size, then its "wave" id.
constexpr std::size_t kW64FormAt = 24;

constexpr Container kChunksOfFour(ContainerKind kind, ByteOrder order, const char* name, const char* soundId,
                                  const char* formatId) {
    return Container{.kind = kind,
                     .order = order,
                     .firstChunk = kShortOpeningBytes,
                     .idBytes = 4,
                     .sizeBytes = 4,
                     .sizeCountsHeader = false,
                     .alignment = 2,
                     .soundId = soundId,
                     .formatId = formatId,
                     .name = name};
}

struct Opening {
    const char* id;
    const char* forms[2];
    Container container;
};

// RIFX is a RIFF in big-endian order.
constexpr Opening kOpenings[] = {
    {"RIFF",
     {"WAVE", "WAVE"},
     kChunksOfFour(ContainerKind::Riff, ByteOrder::LittleEndian, "RIFF", "data", "fmt ")},
    {"RIFX",
     {"WAVE", "WAVE"},
     kChunksOfFour(ContainerKind::Rifx, ByteOrder::BigEndian, "RIFX", "data", "fmt ")},
    {"RF64",
     {"WAVE", "WAVE"},
     kChunksOfFour(ContainerKind::Rf64, ByteOrder::LittleEndian, "RF64", "data", "fmt ")},
    {"FORM",
     {"AIFF", "AIFC"},
     kChunksOfFour(ContainerKind::Aiff, ByteOrder::BigEndian, "FORM", "SSND", "COMM")},
};

constexpr Container kW64{.kind = ContainerKind::W64,
                         .order = ByteOrder::LittleEndian,
                         .firstChunk = kContainerOpeningBytes,
                         .idBytes = 16,
                         .sizeBytes = 8,
                         .sizeCountsHeader = true,
                         .alignment = 8,
                         .soundId = "data",
                         .formatId = "fmt ",
                         .name = "W64"};

bool hasW64Id(const unsigned char* bytes, const char* id) {
    return std::memcmp(bytes, id, 4) == 0 && std::memcmp(bytes + 4, kW64IdTail, sizeof kW64IdTail) == 0;
}

} // namespace

std::optional<Container> containerOf(const unsigned char* bytes, std::size_t count) {
    if (count >= kContainerOpeningBytes && std::memcmp(bytes, kW64Riff, sizeof kW64Riff) == 0 &&
        hasW64Id(bytes + kW64FormAt, "wave")) {
        return kW64;
    }
    if (count < kShortOpeningBytes) return std::nullopt;
    for (const Opening& opening : kOpenings) {
        if (std::memcmp(bytes, opening.id, 4) == 0 && (std::memcmp(bytes + 8, opening.forms[0], 4) == 0 ||
                                                       std::memcmp(bytes + 8, opening.forms[1], 4) == 0)) {
            return opening.container;
        }
    }
    return std::nullopt;
}

bool mayBeginAContainer(const unsigned char* bytes, std::size_t count) {
    const auto begins = [&](const void* id, std::size_t idBytes) {
        return std::memcmp(bytes, id, std::min(count, idBytes)) == 0;
    };
    return beginsAsW64(bytes, count) ||
           std::any_of(std::begin(kOpenings), std::end(kOpenings),
                       [&](const Opening& opening) { return begins(opening.id, 4); });
}

bool beginsAsW64(const unsigned char* bytes, std::size_t count) {
    return std::memcmp(bytes, kW64Riff, std::min(count, sizeof kW64Riff)) == 0;
}

bool isChunk(const Container& container, const unsigned char* chunkId, const char* id) {
    return container.kind == ContainerKind::W64 ? hasW64Id(chunkId, id) : std::memcmp(chunkId, id, 4) == 0;
}

std::uint64_t numberOf(const unsigned char* bytes, std::size_t count, ByteOrder order) {
    std::uint64_t number = 0;
    for (std::size_t i = 0; i < count; ++i)
        number = number << 8 | bytes[order == ByteOrder::BigEndian ? i : count - 1 - i];
    return number;
}

std::uint32_t number32(const unsigned char* bytes, ByteOrder order) {
    return static_cast<std::uint32_t>(numberOf(bytes, 4, order));
}

void putNumber32(unsigned char* bytes, std::uint32_t value, ByteOrder order) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[order == ByteOrder::BigEndian ? 3 - i : i] = static_cast<unsigned char>(value >> (8 * i));
    }
}

} // namespace zelvane
