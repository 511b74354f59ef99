#include "vst3/class_ids.h"

#include "vst3/sha1.h"

#include <cstdint>

namespace zelvane::vst3 {

namespace {

// RFC 4122's DNS namespace, 6ba7b810-9dad-11d1-80b4-00c04fd430c8, in network order.
constexpr std::uint8_t kDnsNamespace[16] = {0x6b, 0xa7, 0xb8, 0x10, 0x9d, 0xad, 0x11, 0xd1,
                                            0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};

uint32 bigEndianWord(const std::uint8_t* bytes) {
    return (uint32{bytes[0]} << 24) | (uint32{bytes[1]} << 16) | (uint32{bytes[2]} << 8) | uint32{bytes[3]};
}

} // namespace

Uid classIdOf(std::string_view clapId) {
    Sha1 hash;
    hash.add(kDnsNamespace, sizeof kDnsNamespace);
    hash.add(clapId.data(), clapId.size());
    const auto digest = hash.finish();

    std::uint8_t uuid[16];
    for (int i = 0; i < 16; ++i) uuid[i] = digest[static_cast<std::size_t>(i)];
    uuid[6] = static_cast<std::uint8_t>((uuid[6] & 0x0F) | 0x50); // version 5
    uuid[8] = static_cast<std::uint8_t>((uuid[8] & 0x3F) | 0x80); // RFC 4122 variant

    // Stored as the platform stores an id written as its text, so hosts print
    // the canonical UUID everywhere and projects move between platforms.
    return inlineUid(bigEndianWord(uuid), bigEndianWord(uuid + 4), bigEndianWord(uuid + 8),
                     bigEndianWord(uuid + 12));
}

} // namespace zelvane::vst3
