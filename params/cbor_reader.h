#pragma once

#include <cstdint>

namespace zelvane {

// What the head at a cursor's position is. The values are fixed: callers
// compare them numerically ("above 15" is no kind at all).
enum class CborKind : std::int32_t {
    unsignedInt = 0,
    negativeInt = 1,
    byteString = 2,
    textString = 3,
    array = 4,
    map = 5,
    tag = 6,
    simple = 7, // also a half-precision float, which reads as simple value 0
    float32 = 8,
    float64 = 9,
    error = 10,
    breakMark = 11,
    indefiniteByteString = 12,
    indefiniteTextString = 13,
    indefiniteArray = 14,
    indefiniteMap = 15,
};

// Codes carried in the `arg` of an error item; no error item has code 0.
enum class CborError : std::uint64_t {
    none = 0,
    endOfData = 1,          // a head at or past the end, or bytes that run past it
    breakWhereValueDue = 3, // made by the map walks of the state readers
    wrongChunk = 4,         // an indefinite string holding something else than its own chunks
    notAContainer = 6,      // made by the map walks of the state readers
    invalidKind = 7,        // a cursor of a kind above 15 was skipped or entered
    tooDeep = 8,            // containers nested deeper than kMaxCborNesting
    reserved28 = 28,        // additional information 28 to 30 is reserved in CBOR
    reserved29 = 29,
    reserved30 = 30,
    indefiniteNotAllowed = 31, // additional information 31 on an integer or a tag
};

// Arrays and maps nested deeper than this are refused when skipped. Saved
// state and page messages nest a handful of levels; the bound keeps hostile
// input from exhausting the stack.
inline constexpr int kMaxCborNesting = 64;

// The decoded head of one item inside [pos, end). A plain value: every
// operation takes cursors by value and returns a new one, never reading at or
// past `end`, never allocating. Problems come back as error items.
struct CborCursor {
    const std::uint8_t* pos = nullptr;
    const std::uint8_t* end = nullptr;
    const std::uint8_t* content = nullptr; // first byte after the head; null on most errors
    CborKind kind = CborKind::error;
    std::uint64_t arg = static_cast<std::uint64_t>(CborError::endOfData);

    bool isError() const { return kind == CborKind::error && arg != 0; }
    bool isBreak() const { return kind == CborKind::breakMark; }

    static CborCursor decodeHead(const std::uint8_t* position, const std::uint8_t* end);
    static CborCursor errorAt(const std::uint8_t* position, const std::uint8_t* end, CborError code);

    // The item after the whole item under `cursor`; error items pass unchanged.
    static CborCursor next(CborCursor cursor);
    // First child of a container, the tagged item of a tag, the first chunk of
    // an indefinite string; `next` for every other kind.
    static CborCursor enter(CborCursor cursor);

    static std::uint64_t asUint(CborCursor cursor);
    static double asDouble(CborCursor cursor);

    // The length of a definite string, the item count of a definite array or
    // the pair count of a definite map, capped at what the bytes after the head
    // can hold (every item takes at least one byte); 0 for every other kind.
    // Size containers from this, never from `arg`.
    static std::uint64_t boundedCount(CborCursor cursor);
};

// A cursor with the tags in front of the item passed over. `typedArrayTag`
// remembers the outermost tag when it names an RFC 8746 typed array (64-86).
struct CborItem : CborCursor {
    std::uint64_t tagCount = 0;
    const std::uint8_t* itemStart = nullptr; // first tag in front of the item, or the item itself
    std::uint8_t typedArrayTag = 0;

    static CborItem fromCursor(CborCursor cursor);
    static void skipTags(CborItem& item);

    // Element count of a typed array, from the bytes actually present.
    static std::uint64_t typedArrayCount(const CborItem& item);
};

} // namespace zelvane
