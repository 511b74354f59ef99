#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace zelvane {

// Appends CBOR to a byte vector it does not own: heads in their shortest
// form, reals always as float64, float vectors as RFC 8746 float32
// little-endian typed arrays. It only appends; the owner clears the vector
// before each document. Grows the vector as needed, nothing else.
struct CborWriter {
    std::vector<std::uint8_t>* bytes;

    explicit CborWriter(std::vector<std::uint8_t>& target) : bytes(&target) {}

    void writeHead(int majorType, std::uint64_t argument);
    void writeDouble(double x);
    void writeBreak();
    void writeFloat32Array(std::span<const float> floats);

    void writeText(std::string_view text);
    void writeInt(std::int64_t n);
    void writeBool(bool value);
    // An object is written entry by entry: 0xBF, the entries, then writeBreak().
    // The 0xBF is a raw byte, since writeHead(5, 31) would give 0xB8 0x1F.
    void beginObject();
    void writeByte(std::uint8_t byte);
};

} // namespace zelvane
