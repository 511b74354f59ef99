// libFuzzer target for the CBOR reader and typed-array reading: arbitrary
// bytes are walked the way the state readers walk saved state and page
// messages. Out-of-bounds reads and undefined behaviour are the sanitizers'
// to find; the checks below catch cursors that leave the buffer or stop
// advancing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "params/cbor_reader.h"
#include "params/typed_array.h"

namespace zelvane {
namespace {

// Deeper than the codec's own bound, so that refusals are exercised too.
constexpr int kMaxWalkDepth = kMaxCborNesting + 4;

struct Buffer {
    const std::uint8_t* begin;
    const std::uint8_t* end;
};

void require(bool condition) {
    if (!condition) std::abort();
}

void checkCursor(const Buffer& buffer, const CborCursor& cursor) {
    require(cursor.end == buffer.end);
    if (cursor.kind == CborKind::error) {
        require(cursor.arg != 0);
        require(cursor.pos == nullptr || (cursor.pos >= buffer.begin && cursor.pos <= buffer.end));
        return;
    }
    require(cursor.pos >= buffer.begin && cursor.pos < buffer.end);
    require(cursor.content > cursor.pos && cursor.content <= buffer.end);
    require(CborCursor::boundedCount(cursor) <= static_cast<std::uint64_t>(buffer.end - cursor.content));
}

// Every step lands strictly further on, or on an error: no walk can spin.
CborCursor step(const Buffer& buffer, const CborCursor& cursor) {
    const CborCursor after = CborCursor::next(cursor);
    checkCursor(buffer, after);
    require(after.isError() || after.pos > cursor.pos);
    return after;
}

void readNumbers(const CborItem& item) {
    volatile std::uint64_t asUint = CborCursor::asUint(item);
    volatile double asDouble = CborCursor::asDouble(item);
    (void)asUint;
    (void)asDouble;
}

void readTypedArrays(const Buffer& buffer, const CborItem& item) {
    if (item.typedArrayTag == 0) return;
    std::vector<float> floats;
    const std::size_t converted = readTypedArrayInto(item, floats);
    require(converted <= floats.size());
    if (item.content != nullptr)
        require(floats.size() <= static_cast<std::size_t>(buffer.end - item.content));

    float fixed[16];
    require(readTypedArray(item, fixed, 16) <= 16);
}

void walk(const Buffer& buffer, const CborCursor& cursor, int depth);

void walkChildren(const Buffer& buffer, const CborItem& container, int depth) {
    const bool isMap = container.kind == CborKind::map || container.kind == CborKind::indefiniteMap;
    const bool definite = container.kind == CborKind::array || container.kind == CborKind::map;
    CborCursor child = CborCursor::enter(container);
    checkCursor(buffer, child);
    for (std::uint64_t entry = 0; !definite || entry < container.arg; ++entry) {
        if (child.isError() || (!definite && child.isBreak())) return;
        for (int i = 0; i < (isMap ? 2 : 1) && !child.isError(); ++i) {
            walk(buffer, child, depth + 1);
            child = step(buffer, child);
        }
    }
}

void walk(const Buffer& buffer, const CborCursor& cursor, int depth) {
    checkCursor(buffer, cursor);
    const CborItem item = CborItem::fromCursor(cursor);
    checkCursor(buffer, item);
    readNumbers(item);
    readTypedArrays(buffer, item);
    if (depth >= kMaxWalkDepth) return;
    switch (item.kind) {
    case CborKind::array:
    case CborKind::map:
    case CborKind::indefiniteArray:
    case CborKind::indefiniteMap:
    case CborKind::indefiniteByteString:
    case CborKind::indefiniteTextString:
        walkChildren(buffer, item, depth);
        break;
    default:
        break;
    }
}

} // namespace
} // namespace zelvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zelvane;
    const Buffer buffer{data, data + size};
    // A document, then whatever follows it: every top-level item in turn.
    for (CborCursor item = CborCursor::decodeHead(buffer.begin, buffer.end); !item.isError();
         item = step(buffer, item)) {
        walk(buffer, item, 0);
        checkCursor(buffer, CborCursor::enter(item));
    }
    return 0;
}
