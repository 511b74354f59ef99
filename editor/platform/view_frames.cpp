/*
 * Encodes and decodes the frames that cross the editor process's socket. FrameWriter reserves four
 * bytes for the length, appends the kind and each field in little-endian order, and fills in the
 * length when finish is called. FrameReader reads the same fields back in order; each read is
 * bounds-checked through take, and once a read fails, every later read fails. FrameCollector
 * appends socket bytes to a buffer, tracks the consumed part with an offset, and cuts whole frames
 * from it, flagging a length of zero or one that is too large.
 */
#include "editor/platform/view_frames.h"

#include <bit>
#include <utility>

namespace zelvane::platform::frames {

namespace {

constexpr std::size_t kLengthSize = 4;

// The tags of a ScriptValue on the wire.
enum class ValueTag : std::uint8_t { null = 0, boolean = 1, number = 2, string = 3 };

// Little-endian: for example, 0x01020304 is stored as 04 03 02 01.
void putU32(std::uint8_t* at, std::uint32_t value) {
    for (int index = 0; index < 4; ++index) at[index] = static_cast<std::uint8_t>(value >> (8 * index));
}

std::uint32_t getU32(const std::uint8_t* at) {
    std::uint32_t value = 0;
    for (int index = 0; index < 4; ++index) value |= std::uint32_t{at[index]} << (8 * index);
    return value;
}

} // namespace

// Four zero bytes hold the place of the length, so the body that finish measures includes the kind
// byte.
FrameWriter::FrameWriter(Kind kind) : frame(kLengthSize, 0) {
    frame.push_back(static_cast<std::uint8_t>(kind));
}

FrameWriter& FrameWriter::u8(std::uint8_t value) {
    frame.push_back(value);
    return *this;
}

FrameWriter& FrameWriter::u32(std::uint32_t value) {
    const std::size_t at = frame.size();
    frame.resize(at + 4);
    putU32(frame.data() + at, value);
    return *this;
}

// The low word comes first, matching FrameReader::u64.
FrameWriter& FrameWriter::u64(std::uint64_t value) {
    u32(static_cast<std::uint32_t>(value));
    return u32(static_cast<std::uint32_t>(value >> 32));
}

// bit_cast carries the bits unchanged, so -0 and NaN payloads survive the round trip.
FrameWriter& FrameWriter::f64(double value) { return u64(std::bit_cast<std::uint64_t>(value)); }

FrameWriter& FrameWriter::text(std::string_view value) {
    return bytes(reinterpret_cast<const std::uint8_t*>(value.data()), value.size());
}

// A size beyond 32 bits cannot fit a frame; finish then refuses the frame.
FrameWriter& FrameWriter::bytes(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxFrame) {
        // Growing the body to kMaxFrame + 1 bytes makes finish refuse the frame whatever is
        // appended afterwards.
        frame.resize(kLengthSize + kMaxFrame + 1);
        return *this;
    }
    u32(static_cast<std::uint32_t>(size));
    frame.insert(frame.end(), data, data + size);
    return *this;
}

FrameWriter& FrameWriter::value(const ScriptValue& item) {
    if (const auto* flag = std::get_if<bool>(&item))
        return u8(std::uint8_t(ValueTag::boolean)).u8(*flag ? 1 : 0);
    if (const auto* number = std::get_if<double>(&item))
        return u8(std::uint8_t(ValueTag::number)).f64(*number);
    if (const auto* string = std::get_if<std::string>(&item))
        return u8(std::uint8_t(ValueTag::string)).text(*string);
    // Every alternative other than bool, double and string, std::monostate included, is written as
    // the null tag.
    return u8(std::uint8_t(ValueTag::null));
}

std::vector<std::uint8_t> FrameWriter::finish() {
    const std::size_t body = frame.size() - kLengthSize;
    // The empty result is what ViewConnection::send ignores.
    if (body > kMaxFrame) return {};
    putU32(frame.data(), static_cast<std::uint32_t>(body));
    return std::move(frame);
}

bool FrameReader::take(std::size_t count) {
    // Comparing the bytes that are left avoids forming a pointer past the end. The ok check makes
    // a failure stick.
    if (!ok || static_cast<std::size_t>(end - at) < count) {
        ok = false;
        return false;
    }
    return true;
}

std::uint8_t FrameReader::u8() {
    // A failed read yields zero, so the caller checks ok or complete.
    if (!take(1)) return 0;
    return *at++;
}

std::uint32_t FrameReader::u32() {
    if (!take(4)) return 0;
    const std::uint32_t value = getU32(at);
    at += 4;
    return value;
}

std::uint64_t FrameReader::u64() {
    const std::uint64_t low = u32();
    // low is read in its own statement, so the low word is always read first.
    return low | (std::uint64_t{u32()} << 32);
}

double FrameReader::f64() { return std::bit_cast<double>(u64()); }

std::string FrameReader::text() {
    const std::uint32_t size = u32();
    // The declared size is checked against what is left before anything is allocated, so a huge
    // length fails cheaply.
    if (!take(size)) return {};
    std::string value(reinterpret_cast<const char*>(at), size);
    at += size;
    return value;
}

std::vector<std::uint8_t> FrameReader::bytes() {
    const std::uint32_t size = u32();
    if (!take(size)) return {};
    std::vector<std::uint8_t> value(at, at + size);
    at += size;
    return value;
}

ScriptValue FrameReader::value() {
    switch (static_cast<ValueTag>(u8())) {
    case ValueTag::null:
        return std::monostate{};
    case ValueTag::boolean:
        return u8() != 0;
    case ValueTag::number:
        return f64();
    case ValueTag::string:
        return text();
    }
    // An unknown tag falls out of the switch and fails the reader.
    ok = false;
    return std::monostate{};
}

std::optional<int> readScale(FrameReader& reader) {
    // Reading into a long long keeps the whole 32-bit range. For example, 0 clamps to 1 and
    // 4294967295 clamps to 8; both differ from the value read, so both are refused.
    const long long scale = reader.u32();
    if (!reader.complete() || clampScale(scale) != scale) return std::nullopt;
    return static_cast<int>(scale);
}

void FrameCollector::add(const std::uint8_t* data, std::size_t size) {
    // Once everything is consumed, the buffer is cleared instead of growing.
    if (start > 0 && start == pending.size()) {
        pending.clear();
        start = 0;
    }
    pending.insert(pending.end(), data, data + size);
}

bool FrameCollector::ready() const {
    if (broken || pending.size() - start < kLengthSize) return false;
    const std::uint32_t length = getU32(pending.data() + start);
    // A malformed length also counts as ready, so next gets called and sets broken.
    return length == 0 || length > largestFrame || pending.size() - start - kLengthSize >= length;
}

std::optional<std::vector<std::uint8_t>> FrameCollector::next() {
    if (broken || pending.size() - start < kLengthSize) return std::nullopt;
    const std::uint32_t length = getU32(pending.data() + start);
    if (length == 0 || length > largestFrame) {
        broken = true;
        return std::nullopt;
    }
    // An incomplete frame is left in place and waits for more bytes.
    if (pending.size() - start - kLengthSize < length) return std::nullopt;
    const auto first = pending.begin() + static_cast<std::ptrdiff_t>(start + kLengthSize);
    std::vector<std::uint8_t> body(first, first + length);
    start += kLengthSize + length;
    // Keep the buffer from growing with every frame read out of it.
    if (start > (1u << 20)) {
        // The consumed bytes are dropped, and any partial frame after them moves to the front.
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(start));
        start = 0;
    }
    return body;
}

} // namespace zelvane::platform::frames
