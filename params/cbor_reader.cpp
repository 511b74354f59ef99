#include "params/cbor_reader.h"

#include <algorithm>
#include <bit>

namespace zelvane {

namespace {

constexpr int kMajorTypeSimple = 7;

std::uint64_t readBigEndian(const std::uint8_t* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
    return value;
}

std::uint64_t bytesAfterHead(const CborCursor& cursor) {
    if (cursor.content == nullptr || cursor.content > cursor.end) return 0;
    return static_cast<std::uint64_t>(cursor.end - cursor.content);
}

bool isDefiniteContainer(CborKind kind) { return kind == CborKind::array || kind == CborKind::map; }

bool isIndefiniteContainer(CborKind kind) {
    return kind == CborKind::indefiniteArray || kind == CborKind::indefiniteMap;
}

bool isKnownKind(CborKind kind) {
    const auto value = static_cast<std::int32_t>(kind);
    return value >= 0 && value <= static_cast<std::int32_t>(CborKind::indefiniteMap);
}

CborCursor skipIndefiniteString(const CborCursor& string) {
    const CborKind chunkKind =
        string.kind == CborKind::indefiniteByteString ? CborKind::byteString : CborKind::textString;
    CborCursor chunk = CborCursor::decodeHead(string.content, string.end);
    for (;;) {
        if (chunk.isBreak()) return CborCursor::decodeHead(chunk.content, chunk.end);
        if (chunk.kind == CborKind::error) return chunk;
        if (chunk.kind != chunkKind)
            return CborCursor::errorAt(string.pos, string.end, CborError::wrongChunk);
        chunk = CborCursor::next(chunk);
    }
}

// Recursion is bounded by `depthLeft`: each array or map level spends one.
CborCursor skipItem(const CborCursor& cursor, int depthLeft) {
    switch (cursor.kind) {
    case CborKind::error:
        return cursor;
    case CborKind::unsignedInt:
    case CborKind::negativeInt:
    case CborKind::simple:
    case CborKind::float32:
    case CborKind::float64:
    case CborKind::breakMark:
        return CborCursor::decodeHead(cursor.content, cursor.end);
    case CborKind::byteString:
    case CborKind::textString:
        if (cursor.arg > bytesAfterHead(cursor))
            return CborCursor::errorAt(cursor.end, cursor.end, CborError::endOfData);
        return CborCursor::decodeHead(cursor.content + cursor.arg, cursor.end);
    case CborKind::tag: {
        CborCursor tagged = CborCursor::decodeHead(cursor.content, cursor.end);
        while (tagged.kind == CborKind::tag) tagged = CborCursor::decodeHead(tagged.content, tagged.end);
        return skipItem(tagged, depthLeft);
    }
    case CborKind::indefiniteByteString:
    case CborKind::indefiniteTextString:
        return skipIndefiniteString(cursor);
    default:
        break;
    }
    if (!isDefiniteContainer(cursor.kind) && !isIndefiniteContainer(cursor.kind))
        return CborCursor::errorAt(cursor.pos, cursor.end, CborError::invalidKind);
    if (depthLeft == 0) return CborCursor::errorAt(cursor.pos, cursor.end, CborError::tooDeep);

    const int itemsPerEntry = cursor.kind == CborKind::map || cursor.kind == CborKind::indefiniteMap ? 2 : 1;
    CborCursor child = CborCursor::decodeHead(cursor.content, cursor.end);
    if (isDefiniteContainer(cursor.kind)) {
        // Stopping at the first error keeps a huge claimed count from spinning.
        for (std::uint64_t entry = 0; entry < cursor.arg; ++entry) {
            for (int i = 0; i < itemsPerEntry; ++i) {
                if (child.kind == CborKind::error) return child;
                child = skipItem(child, depthLeft - 1);
            }
        }
        return child;
    }
    for (;;) {
        if (child.isBreak()) return CborCursor::decodeHead(child.content, child.end);
        for (int i = 0; i < itemsPerEntry; ++i) {
            if (child.kind == CborKind::error) return child;
            child = skipItem(child, depthLeft - 1);
        }
    }
}

} // namespace

CborCursor CborCursor::errorAt(const std::uint8_t* position, const std::uint8_t* end, CborError code) {
    return CborCursor{position, end, nullptr, CborKind::error, static_cast<std::uint64_t>(code)};
}

CborCursor CborCursor::decodeHead(const std::uint8_t* position, const std::uint8_t* end) {
    if (position == nullptr || position >= end) return errorAt(position, end, CborError::endOfData);
    const std::uint8_t initial = *position;
    const int majorType = initial >> 5;
    const int info = initial & 31;
    CborCursor head{position, end, position + 1, static_cast<CborKind>(majorType), 0};

    if (info < 24) {
        head.arg = static_cast<std::uint64_t>(info);
        return head;
    }
    if (info <= 27) {
        const int argumentBytes = 1 << (info - 24);
        if (end - position - 1 < argumentBytes) return errorAt(position, end, CborError::endOfData);
        head.content = position + 1 + argumentBytes;
        head.arg = readBigEndian(position + 1, argumentBytes);
        if (majorType == kMajorTypeSimple) {
            // Half floats are not converted: they read as simple value 0.
            if (info == 25) head.arg = 0;
            if (info == 26) head.kind = CborKind::float32;
            if (info == 27) head.kind = CborKind::float64;
        }
        return head;
    }
    if (info < 31) {
        head.kind = CborKind::error;
        head.arg = static_cast<std::uint64_t>(info);
        return head;
    }
    head.arg = 31;
    switch (majorType) {
    case 2:
        head.kind = CborKind::indefiniteByteString;
        break;
    case 3:
        head.kind = CborKind::indefiniteTextString;
        break;
    case 4:
        head.kind = CborKind::indefiniteArray;
        break;
    case 5:
        head.kind = CborKind::indefiniteMap;
        break;
    case kMajorTypeSimple:
        head.kind = CborKind::breakMark;
        break;
    default:
        head.kind = CborKind::error;
        head.arg = static_cast<std::uint64_t>(CborError::indefiniteNotAllowed);
        break;
    }
    return head;
}

CborCursor CborCursor::next(CborCursor cursor) {
    if (!isKnownKind(cursor.kind)) return errorAt(cursor.pos, cursor.end, CborError::invalidKind);
    return skipItem(cursor, kMaxCborNesting);
}

CborCursor CborCursor::enter(CborCursor cursor) {
    if (!isKnownKind(cursor.kind)) return errorAt(cursor.pos, cursor.end, CborError::invalidKind);
    switch (cursor.kind) {
    case CborKind::array:
    case CborKind::map:
    case CborKind::tag:
    case CborKind::indefiniteByteString:
    case CborKind::indefiniteTextString:
    case CborKind::indefiniteArray:
    case CborKind::indefiniteMap:
        return decodeHead(cursor.content, cursor.end);
    case CborKind::error:
        return cursor;
    default:
        return next(cursor);
    }
}

std::uint64_t CborCursor::asUint(CborCursor cursor) {
    switch (cursor.kind) {
    case CborKind::negativeInt:
        return ~cursor.arg;
    case CborKind::float32:
    case CborKind::float64: {
        const double x = asDouble(cursor);
        constexpr double kTwoTo63 = 9223372036854775808.0;
        constexpr double kTwoTo64 = 18446744073709551616.0;
        if (!(x > -kTwoTo63 && x < kTwoTo64)) return std::uint64_t{1} << 63;
        // Negative values wrap modulo 2^64, as their two's-complement bits.
        if (x < 0.0) return static_cast<std::uint64_t>(static_cast<std::int64_t>(x));
        return static_cast<std::uint64_t>(x);
    }
    default:
        break;
    }
    if (static_cast<std::int32_t>(cursor.kind) > static_cast<std::int32_t>(CborKind::error) ||
        static_cast<std::int32_t>(cursor.kind) < 0)
        return 0;
    return cursor.arg;
}

double CborCursor::asDouble(CborCursor cursor) {
    switch (cursor.kind) {
    case CborKind::unsignedInt:
        return static_cast<double>(cursor.arg);
    case CborKind::negativeInt:
        return static_cast<double>(static_cast<std::int64_t>(~cursor.arg));
    case CborKind::float32:
        return static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(cursor.arg)));
    case CborKind::float64:
        return std::bit_cast<double>(cursor.arg);
    default:
        return 0.0;
    }
}

std::uint64_t CborCursor::boundedCount(CborCursor cursor) {
    const std::uint64_t available = bytesAfterHead(cursor);
    switch (cursor.kind) {
    case CborKind::byteString:
    case CborKind::textString:
    case CborKind::array:
        return std::min(cursor.arg, available);
    case CborKind::map:
        return std::min(cursor.arg, available / 2);
    default:
        return 0;
    }
}

CborItem CborItem::fromCursor(CborCursor cursor) {
    CborItem item;
    static_cast<CborCursor&>(item) = cursor;
    item.itemStart = cursor.pos;
    skipTags(item);
    return item;
}

void CborItem::skipTags(CborItem& item) {
    if (item.kind != CborKind::tag || item.pos >= item.end) return;
    // RFC 8746 typed arrays use tags 64 to 87; 87 (float128 little-endian) is never taken.
    constexpr std::uint64_t kFirstTypedArrayTag = 64;
    constexpr std::uint64_t kLastTypedArrayTag = 86;
    if (item.arg >= kFirstTypedArrayTag && item.arg <= kLastTypedArrayTag)
        item.typedArrayTag = static_cast<std::uint8_t>(item.arg);
    CborCursor tagged = CborCursor::decodeHead(item.content, item.end);
    ++item.tagCount;
    while (tagged.kind == CborKind::tag) {
        tagged = CborCursor::decodeHead(tagged.content, tagged.end);
        ++item.tagCount;
    }
    static_cast<CborCursor&>(item) = tagged;
}

std::uint64_t CborItem::typedArrayCount(const CborItem& item) {
    const unsigned tag = item.typedArrayTag;
    const int sizeLog2 = ((tag & 0x18u) == 0x10u ? 1 : 0) + static_cast<int>(tag & 3u);
    const std::uint64_t bytes = std::min(CborCursor::asUint(item), bytesAfterHead(item));
    return bytes >> sizeLog2;
}

} // namespace zelvane
