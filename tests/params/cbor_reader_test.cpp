#include "params/cbor_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/params/cbor_test_bytes.h"

namespace zelvane {
namespace {

using test::exactBytes;
using test::headOf;
using test::itemOf;

constexpr std::uint64_t kTwoTo63 = std::uint64_t{1} << 63;

std::uint64_t code(CborError error) { return static_cast<std::uint64_t>(error); }

struct HeadCase {
    std::vector<std::uint8_t> bytes;
    CborKind kind;
    std::uint64_t arg;
    std::ptrdiff_t contentOffset; // -1: no content
};

TEST(CborCursor_DecodeHead, GivesKindArgumentAndContent) {
    const std::vector<HeadCase> cases = {
        {{0x17}, CborKind::unsignedInt, 23, 1},
        {{0x18, 0x18}, CborKind::unsignedInt, 24, 2},
        {{0x19, 0x01, 0xF4}, CborKind::unsignedInt, 500, 3},
        {{0x1A, 0x00, 0x01, 0x00, 0x00}, CborKind::unsignedInt, 65536, 5},
        {{0x1B, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}, CborKind::unsignedInt, 0x100000000, 9},
        {{0x20}, CborKind::negativeInt, 0, 1},
        {{0x38, 0x18}, CborKind::negativeInt, 24, 2},
        {{0x45}, CborKind::byteString, 5, 1},
        {{0x78, 0x18}, CborKind::textString, 24, 2},
        {{0x82}, CborKind::array, 2, 1},
        {{0xA1}, CborKind::map, 1, 1},
        {{0xD8, 0x55}, CborKind::tag, 85, 2},
        {{0xF4}, CborKind::simple, 20, 1},
        {{0xF5}, CborKind::simple, 21, 1},
        {{0xF6}, CborKind::simple, 22, 1},
        {{0xF8, 0x20}, CborKind::simple, 32, 2},
        {{0xF9, 0x3C, 0x00}, CborKind::simple, 0, 3}, // half float: not converted
        {{0xFA, 0x3F, 0x80, 0x00, 0x00}, CborKind::float32, 0x3F800000, 5},
        {{0xFB, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}, CborKind::float64, 0x3FF0000000000000, 9},
        {{0x5F}, CborKind::indefiniteByteString, 31, 1},
        {{0x7F}, CborKind::indefiniteTextString, 31, 1},
        {{0x9F}, CborKind::indefiniteArray, 31, 1},
        {{0xBF}, CborKind::indefiniteMap, 31, 1},
        {{0xFF}, CborKind::breakMark, 31, 1},
        {{0x1C}, CborKind::error, 28, 1},
        {{0x3D}, CborKind::error, 29, 1},
        {{0xFE}, CborKind::error, 30, 1},
        {{0x1F}, CborKind::error, 31, 1},
        {{0x3F}, CborKind::error, 31, 1},
        {{0xDF}, CborKind::error, 31, 1},
        {{}, CborKind::error, 1, -1},
        {{0x18}, CborKind::error, 1, -1},
        {{0x19, 0x01}, CborKind::error, 1, -1},
        {{0x1A, 0x00, 0x01, 0x00}, CborKind::error, 1, -1},
        {{0x1B, 0, 0, 0, 1, 0, 0, 0}, CborKind::error, 1, -1},
        {{0xF9, 0x3C}, CborKind::error, 1, -1},
        {{0xFB, 0x3F, 0xF0, 0, 0, 0, 0, 0}, CborKind::error, 1, -1},
    };
    for (const HeadCase& c : cases) {
        std::vector<std::uint8_t> bytes(c.bytes);
        bytes.shrink_to_fit();
        const CborCursor head = headOf(bytes);
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(head.kind, c.kind);
        EXPECT_EQ(head.arg, c.arg);
        EXPECT_EQ(head.pos, bytes.data());
        EXPECT_EQ(head.end, bytes.data() + bytes.size());
        if (c.contentOffset >= 0) {
            EXPECT_EQ(head.content, bytes.data() + c.contentOffset);
        }
    }
}

// `next` over the first item; the input ends with a 0x00 sentinel that the
// result lands on unless an error is expected.
struct NextCase {
    std::vector<std::uint8_t> bytes;
    std::ptrdiff_t landing; // offset of the item after, or -1 for an error
    CborError error;
};

TEST(CborCursor_Next, SkipsWholeItemsOrStopsAtTheFirstError) {
    const std::vector<NextCase> cases = {
        {{0x17, 0x00}, 1, CborError::none},
        {{0x63, 'a', 'b', 'c', 0x00}, 4, CborError::none},
        {{0xF9, 0x3C, 0x00, 0x00}, 3, CborError::none},
        {{0xFF, 0x00}, 1, CborError::none},
        {{0x80, 0x00}, 1, CborError::none},
        {{0xA0, 0x00}, 1, CborError::none},
        {{0x9F, 0x01, 0x02, 0xFF, 0x00}, 4, CborError::none},
        {{0x82, 0x01, 0x82, 0x02, 0x03, 0x00}, 5, CborError::none},
        {{0xA2, 0x61, 'a', 0x01, 0x61, 'b', 0x82, 0x01, 0x02, 0x00}, 9, CborError::none},
        {{0x5F, 0x41, 0x61, 0x42, 0x62, 0x63, 0xFF, 0x00}, 7, CborError::none},
        {{0x7F, 0x61, 'a', 0x60, 0xFF, 0x00}, 5, CborError::none},
        {{0xBF, 0x61, 0x61, 0x01, 0xFF, 0x00}, 5, CborError::none},
        {{0xD9, 0xD9, 0xF7, 0xC1, 0x01, 0x00}, 5, CborError::none},
        {{0xC1, 0x9F, 0xC2, 0x01, 0xFF, 0x00}, 5, CborError::none},
        // A break is an ordinary one-byte item inside a definite array, and is
        // only looked for where a key is due in an indefinite map.
        {{0x82, 0xFF, 0x01, 0x00}, 3, CborError::none},
        {{0xBF, 0x01, 0xFF, 0xFF, 0x00}, 4, CborError::none},
        {{0x5F, 0x61, 0x61, 0xFF, 0x00}, -1, CborError::wrongChunk},
        {{0x7F, 0x41, 0x61, 0xFF, 0x00}, -1, CborError::wrongChunk},
        {{0x7F, 0x7F, 0xFF, 0xFF, 0x00}, -1, CborError::wrongChunk},
        {{0x5F, 0x01, 0xFF, 0x00}, -1, CborError::wrongChunk},
        {{0x82, 0x01, 0x1C, 0x00}, -1, CborError::reserved28},
        {{0x9F, 0x3F, 0xFF, 0x00}, -1, CborError::indefiniteNotAllowed},
    };
    for (const NextCase& c : cases) {
        std::vector<std::uint8_t> bytes(c.bytes);
        bytes.shrink_to_fit();
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const CborCursor after = CborCursor::next(headOf(bytes));
        if (c.landing >= 0) {
            EXPECT_FALSE(after.isError());
            EXPECT_EQ(after.pos, bytes.data() + c.landing);
        } else {
            EXPECT_EQ(after.kind, CborKind::error);
            EXPECT_EQ(after.arg, code(c.error));
        }
    }
}

TEST(CborCursor_Next, LastItemOfTheBufferGivesEndOfData) {
    const auto bytes = exactBytes({0x82, 0x01, 0x02});
    const CborCursor after = CborCursor::next(headOf(bytes));
    EXPECT_EQ(after.kind, CborKind::error);
    EXPECT_EQ(after.arg, code(CborError::endOfData));
}

TEST(CborCursor_Next, DefiniteMapShortOfPairsGivesEndOfData) {
    const auto bytes = exactBytes({0xA3, 0x61, 'a', 0x01, 0x61, 'b'});
    EXPECT_EQ(CborCursor::next(headOf(bytes)).arg, code(CborError::endOfData));
}

TEST(CborCursor_Next, ErrorItemsPassUnchangedAndUnknownKindsAreRefused) {
    const auto bytes = exactBytes({0x1D, 0x00});
    const CborCursor error = headOf(bytes);
    const CborCursor passed = CborCursor::next(error);
    EXPECT_EQ(passed.pos, error.pos);
    EXPECT_EQ(passed.arg, 29u);
    EXPECT_EQ(CborCursor::enter(error).pos, error.pos);

    CborCursor unknown = headOf(bytes);
    unknown.kind = static_cast<CborKind>(16);
    for (const CborCursor& result : {CborCursor::next(unknown), CborCursor::enter(unknown)}) {
        EXPECT_EQ(result.kind, CborKind::error);
        EXPECT_EQ(result.arg, code(CborError::invalidKind));
        EXPECT_EQ(result.pos, unknown.pos);
        EXPECT_EQ(result.content, nullptr);
    }
}

TEST(CborCursor_Enter, GoesToFirstChildTaggedItemOrFirstChunk) {
    struct EnterCase {
        std::vector<std::uint8_t> bytes;
        std::ptrdiff_t landing;
    };
    const std::vector<EnterCase> cases = {
        {{0x82, 0x05, 0x06}, 1},
        {{0xA1, 0x61, 'a', 0x01}, 1},
        {{0x9F, 0x05, 0xFF}, 1},
        {{0xBF, 0x61, 'a', 0x01, 0xFF}, 1},
        {{0xD8, 0x55, 0x40}, 2},
        {{0x5F, 0x41, 0x61, 0xFF}, 1},
        {{0x7F, 0x61, 'a', 0xFF}, 1},
        {{0x61, 'a', 0x07}, 2}, // not a container: same as next
        {{0x05, 0x07}, 1},
    };
    for (const EnterCase& c : cases) {
        std::vector<std::uint8_t> bytes(c.bytes);
        bytes.shrink_to_fit();
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const CborCursor entered = CborCursor::enter(headOf(bytes));
        EXPECT_FALSE(entered.isError());
        EXPECT_EQ(entered.pos, bytes.data() + c.landing);
    }
}

TEST(CborCursor_Enter, EmptyContainerAtEndOfBufferGivesEndOfData) {
    const auto bytes = exactBytes({0x80});
    EXPECT_EQ(CborCursor::enter(headOf(bytes)).arg, code(CborError::endOfData));
}

TEST(CborCursor_AsUint, ConvertsEveryKind) {
    struct UintCase {
        std::vector<std::uint8_t> bytes;
        std::uint64_t expected;
    };
    const std::vector<UintCase> cases = {
        {{0x19, 0x01, 0xF4}, 500},
        {{0x20}, ~std::uint64_t{0}},
        {{0x38, 0x18}, static_cast<std::uint64_t>(-25)},
        {{0x65, 'h', 'e', 'l', 'l', 'o'}, 5},
        {{0x83, 1, 2, 3}, 3},
        {{0xA2}, 2},
        {{0xF5}, 21},
        {{0xF9, 0x3C, 0x00}, 0},
        {{0x1C}, 28},
        {{0xFF}, 0},
        {{0x5F}, 0},
        {{0xBF}, 0},
        {{0xFA, 0x40, 0x40, 0x00, 0x00}, 3},                                          // 3.0f
        {{0xFB, 0x40, 0x07, 0x33, 0x33, 0x33, 0x33, 0x33, 0x33}, 2},                  // 2.9
        {{0xFB, 0xC0, 0x08, 0, 0, 0, 0, 0, 0}, ~std::uint64_t{0} - 2},                // -3.0 wraps
        {{0xFB, 0xBF, 0xE0, 0, 0, 0, 0, 0, 0}, 0},                                    // -0.5
        {{0xFB, 0x7F, 0xF8, 0, 0, 0, 0, 0, 0}, kTwoTo63},                             // NaN
        {{0xFB, 0x43, 0xF0, 0, 0, 0, 0, 0, 0}, kTwoTo63},                             // 2^64
        {{0xFB, 0xC3, 0xE0, 0, 0, 0, 0, 0, 0}, kTwoTo63},                             // -2^63
        {{0xFB, 0x43, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFFFFFFF800}, // below 2^64
    };
    for (const UintCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(CborCursor::asUint(headOf(c.bytes)), c.expected);
    }
}

TEST(CborCursor_AsDouble, ConvertsNumbersAndGivesZeroOtherwise) {
    struct DoubleCase {
        std::vector<std::uint8_t> bytes;
        double expected;
    };
    const std::vector<DoubleCase> cases = {
        {{0x18, 0x18}, 24.0},
        {{0x1B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 18446744073709551615.0},
        {{0x38, 0x18}, -25.0},
        {{0x3B, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, -9223372036854775808.0},
        {{0xFA, 0x3F, 0x80, 0x00, 0x00}, 1.0},
        {{0xFA, 0x3D, 0xCC, 0xCC, 0xCD}, static_cast<double>(0.1f)},
        {{0xFB, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}, 1.0},
        {{0xF9, 0x3C, 0x00}, 0.0},
        {{0x63, 'a', 'b', 'c'}, 0.0},
        {{0xF5}, 0.0},
    };
    for (const DoubleCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(CborCursor::asDouble(headOf(c.bytes)), c.expected);
    }
}

TEST(CborItem_FromCursor, RemembersOnlyAnOutermostTypedArrayTag) {
    const auto typed = exactBytes({0xD8, 0x55, 0x48, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40});
    const CborItem item = itemOf(typed);
    EXPECT_EQ(item.kind, CborKind::byteString);
    EXPECT_EQ(item.arg, 8u);
    EXPECT_EQ(item.typedArrayTag, 85);
    EXPECT_EQ(item.tagCount, 1u);
    EXPECT_EQ(item.itemStart, typed.data());
    EXPECT_EQ(item.pos, typed.data() + 2);
    EXPECT_EQ(CborItem::typedArrayCount(item), 2u);

    const auto plainTag = exactBytes({0xC1, 0x01});
    const CborItem one = itemOf(plainTag);
    EXPECT_EQ(one.kind, CborKind::unsignedInt);
    EXPECT_EQ(one.arg, 1u);
    EXPECT_EQ(one.typedArrayTag, 0);

    const auto underSecondTag = exactBytes({0xD9, 0xD9, 0xF7, 0xD8, 0x55, 0x44, 0, 0, 0x80, 0x3F});
    const CborItem inner = itemOf(underSecondTag);
    EXPECT_EQ(inner.kind, CborKind::byteString);
    EXPECT_EQ(inner.typedArrayTag, 0);
    EXPECT_EQ(inner.tagCount, 2u);

    const auto tag87 = exactBytes({0xD8, 0x57, 0x40});
    EXPECT_EQ(itemOf(tag87).typedArrayTag, 0);
    const auto tag64 = exactBytes({0xD8, 0x40, 0x40});
    EXPECT_EQ(itemOf(tag64).typedArrayTag, 64);
}

TEST(CborItem_FromCursor, TagsRunningToTheEndGiveEndOfData) {
    const auto bytes = exactBytes({0xD8, 0x55, 0xC1});
    const CborItem item = itemOf(bytes);
    EXPECT_EQ(item.kind, CborKind::error);
    EXPECT_EQ(item.arg, code(CborError::endOfData));
}

TEST(CborItem_TypedArrayCount, DividesByTheElementSizeOfTheTag) {
    struct CountCase {
        std::uint8_t tag;
        std::uint64_t count;
    };
    // 16 bytes: element sizes 1, 2, 4, 8 (integers) and 2, 4, 8, 16 (floats).
    const std::vector<CountCase> cases = {
        {64, 16}, {65, 8}, {66, 4}, {67, 2}, {68, 16}, {71, 2}, {72, 16}, {75, 2},
        {80, 8},  {81, 4}, {82, 2}, {83, 1}, {84, 8},  {85, 4}, {86, 2},
    };
    for (const CountCase& c : cases) {
        std::vector<std::uint8_t> bytes = {0xD8, c.tag, 0x50};
        bytes.resize(3 + 16, 0);
        SCOPED_TRACE(int{c.tag});
        EXPECT_EQ(CborItem::typedArrayCount(itemOf(bytes)), c.count);
    }
    const auto untaggedBytes = exactBytes({0x43, 1, 2, 3});
    EXPECT_EQ(CborItem::typedArrayCount(itemOf(untaggedBytes)), 3u);
    const auto indefinite = exactBytes({0xD8, 0x55, 0x5F, 0x44, 0, 0, 0, 0, 0xFF});
    EXPECT_EQ(CborItem::typedArrayCount(itemOf(indefinite)), 0u);
}

TEST(CborCursor_BoundedCount, NeverExceedsWhatTheRemainingBytesHold) {
    struct BoundCase {
        std::vector<std::uint8_t> bytes;
        std::uint64_t count;
    };
    const std::vector<BoundCase> cases = {
        {{0x83, 1, 2, 3}, 3},
        {{0xA2, 1, 2, 3, 4}, 2},
        {{0x62, 'a', 'b'}, 2},
        {{0x9B, 0x10, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3}, 3}, // claims 2^60 items
        {{0xBB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3}, 1},
        {{0x5A, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}, 1},
        {{0x9F, 1, 0xFF}, 0},
        {{0x18, 0xFF}, 0},
    };
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(CborCursor::boundedCount(headOf(c.bytes)), c.count);
    }
}

} // namespace
} // namespace zelvane
