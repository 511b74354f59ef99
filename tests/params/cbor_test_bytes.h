#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "params/cbor_reader.h"

namespace zelvane::test {

// A heap buffer of exactly these bytes, so that a read one byte past the end
// is caught by AddressSanitizer.
inline std::vector<std::uint8_t> exactBytes(std::initializer_list<std::uint8_t> bytes) {
    std::vector<std::uint8_t> buffer(bytes);
    buffer.shrink_to_fit();
    return buffer;
}

inline CborCursor headOf(const std::vector<std::uint8_t>& bytes) {
    return CborCursor::decodeHead(bytes.data(), bytes.data() + bytes.size());
}

inline CborItem itemOf(const std::vector<std::uint8_t>& bytes) { return CborItem::fromCursor(headOf(bytes)); }

} // namespace zelvane::test
