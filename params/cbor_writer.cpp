#include "params/cbor_writer.h"

#include <bit>

namespace zelvane {

namespace {

constexpr int kMajorTypeTag = 6;
constexpr int kMajorTypeByteString = 2;
constexpr int kMajorTypeText = 3;
constexpr int kMajorTypeSimple = 7;
constexpr std::uint64_t kTagFloat32LittleEndian = 85; // RFC 8746
constexpr std::uint64_t kSimpleFalse = 20;
constexpr std::uint64_t kSimpleTrue = 21;
constexpr std::uint8_t kFloat64Head = 0xFB;
constexpr std::uint8_t kBreak = 0xFF;
constexpr std::uint8_t kIndefiniteMap = 0xBF;

void appendBigEndian(std::vector<std::uint8_t>& bytes, std::uint64_t value, int count) {
    for (int shift = 8 * (count - 1); shift >= 0; shift -= 8)
        bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

} // namespace

void CborWriter::writeHead(int majorType, std::uint64_t argument) {
    const auto initial = static_cast<std::uint8_t>(majorType << 5);
    if (argument < 24) {
        bytes->push_back(static_cast<std::uint8_t>(initial | argument));
    } else if (argument < 0x100) {
        bytes->push_back(initial | 24);
        appendBigEndian(*bytes, argument, 1);
    } else if (argument < 0x10000) {
        bytes->push_back(initial | 25);
        appendBigEndian(*bytes, argument, 2);
    } else if (argument < 0x100000000) {
        bytes->push_back(initial | 26);
        appendBigEndian(*bytes, argument, 4);
    } else {
        bytes->push_back(initial | 27);
        appendBigEndian(*bytes, argument, 8);
    }
}

void CborWriter::writeDouble(double x) {
    bytes->push_back(kFloat64Head);
    appendBigEndian(*bytes, std::bit_cast<std::uint64_t>(x), 8);
}

void CborWriter::writeBreak() { bytes->push_back(kBreak); }

void CborWriter::writeFloat32Array(std::span<const float> floats) {
    writeHead(kMajorTypeTag, kTagFloat32LittleEndian);
    writeHead(kMajorTypeByteString, 4 * static_cast<std::uint64_t>(floats.size()));
    const std::size_t start = bytes->size();
    bytes->resize(start + 4 * floats.size());
    std::uint8_t* out = bytes->data() + start;
    for (float f : floats) {
        const auto bits = std::bit_cast<std::uint32_t>(f);
        for (int shift = 0; shift < 32; shift += 8) *out++ = static_cast<std::uint8_t>(bits >> shift);
    }
}

void CborWriter::writeText(std::string_view text) {
    writeHead(kMajorTypeText, text.size());
    bytes->insert(bytes->end(), text.begin(), text.end());
}

void CborWriter::writeInt(std::int64_t n) {
    if (n >= 0)
        writeHead(0, static_cast<std::uint64_t>(n));
    else
        writeHead(1, static_cast<std::uint64_t>(-1 - n));
}

void CborWriter::writeBool(bool value) { writeHead(kMajorTypeSimple, value ? kSimpleTrue : kSimpleFalse); }

void CborWriter::beginObject() { bytes->push_back(kIndefiniteMap); }

void CborWriter::writeByte(std::uint8_t byte) { bytes->push_back(byte); }

} // namespace zelvane
