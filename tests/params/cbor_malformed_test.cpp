#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "params/cbor_reader.h"
#include "tests/params/cbor_test_bytes.h"

// Hostile bytes, as a saved project or a page message may carry them: every
// one must give a clean error without reading past the buffer (the sanitizer
// build checks the reads), overflowing the stack or spinning.
namespace zelvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes concat(const Bytes& front, const Bytes& back) {
    Bytes bytes(front.size() + back.size());
    std::copy(front.begin(), front.end(), bytes.begin());
    std::copy(back.begin(), back.end(), bytes.begin() + static_cast<std::ptrdiff_t>(front.size()));
    return bytes;
}

Bytes repeated(std::uint8_t byte, std::size_t count, const Bytes& tail = {}) {
    return concat(Bytes(count, byte), tail);
}

Bytes interleaved(const Bytes& unit, std::size_t count) {
    Bytes bytes(unit.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        std::copy(unit.begin(), unit.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i * unit.size()));
    return bytes;
}

struct MalformedCase {
    std::string name;
    Bytes bytes;
    CborError error;
};

std::vector<MalformedCase> malformedCases() {
    const Bytes twoTo60 = {0x10, 0, 0, 0, 0, 0, 0, 0};
    const Bytes allOnes = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    auto head = [](std::uint8_t initial, const Bytes& argument, const Bytes& tail = {}) {
        return concat(concat({initial}, argument), tail);
    };
    return {
        {"empty", {}, CborError::endOfData},
        {"truncated one-byte argument", {0x18}, CborError::endOfData},
        {"truncated two-byte argument", {0x39, 0x01}, CborError::endOfData},
        {"truncated four-byte argument", {0x9A, 0, 0, 0}, CborError::endOfData},
        {"truncated eight-byte argument", {0xBB, 0, 0, 0, 0, 0, 0, 0}, CborError::endOfData},
        {"truncated half float", {0xF9, 0x3C}, CborError::endOfData},
        {"truncated float32", {0xFA, 0x3F, 0x80, 0x00}, CborError::endOfData},
        {"truncated float64", {0xFB, 0x3F, 0xF0, 0, 0, 0, 0, 0}, CborError::endOfData},
        {"tag without item", {0xD8, 0x55}, CborError::endOfData},
        {"chain of tags without item", repeated(0xC6, 1000), CborError::endOfData},
        {"byte string past the end", {0x45, 0x01, 0x02}, CborError::endOfData},
        {"text past the end", {0x7A, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}, CborError::endOfData},
        {"byte string of 2^63 bytes", head(0x5B, {0x80, 0, 0, 0, 0, 0, 0, 0}, {1}), CborError::endOfData},
        {"text of 2^64-1 bytes", head(0x7B, allOnes, {'a'}), CborError::endOfData},
        {"chunk past the end", {0x5F, 0x45, 0x01, 0xFF}, CborError::endOfData},
        {"string past the end inside array",
         {0x82, 0x01, 0x7A, 0x7F, 0xFF, 0xFF, 0xFF},
         CborError::endOfData},
        {"array of 2^60 items", head(0x9B, twoTo60, {0x01, 0x02}), CborError::endOfData},
        {"map of 2^64-1 pairs", head(0xBB, allOnes, {0x01, 0x02, 0x03}), CborError::endOfData},
        {"map of 2^63 pairs", head(0xBB, {0x80, 0, 0, 0, 0, 0, 0, 0}), CborError::endOfData},
        {"array of 2^32-1 items", {0x9A, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, CborError::endOfData},
        {"unclosed indefinite array", {0x9F, 0x01, 0x02}, CborError::endOfData},
        {"unclosed indefinite map", {0xBF, 0x61, 'a', 0x01}, CborError::endOfData},
        {"unclosed indefinite text", {0x7F, 0x61, 'a'}, CborError::endOfData},
        {"break where a value is due", {0xBF, 0x61, 'a', 0xFF}, CborError::endOfData},
        {"deep definite arrays", repeated(0x81, kMaxCborNesting + 1, {0x00}), CborError::tooDeep},
        {"deep indefinite arrays", repeated(0x9F, 100000), CborError::tooDeep},
        {"deep maps", interleaved({0xA1, 0x00}, 100000), CborError::tooDeep},
        {"deep tagged arrays", interleaved({0xC6, 0x81}, 100000), CborError::tooDeep},
        {"deep arrays of 2^60 items", interleaved(head(0x9B, twoTo60), 1000), CborError::tooDeep},
        {"reserved 28", {0x82, 0x1C, 0x00}, CborError::reserved28},
        {"reserved 29", {0x9F, 0x5D, 0xFF}, CborError::reserved29},
        {"reserved 30", {0xA1, 0x00, 0xDE}, CborError::reserved30},
        {"indefinite unsigned", {0x81, 0x1F}, CborError::indefiniteNotAllowed},
        {"indefinite negative", {0x3F}, CborError::indefiniteNotAllowed},
        {"indefinite tag", {0xDF, 0x00}, CborError::indefiniteNotAllowed},
        {"array chunk in byte string", {0x5F, 0x80, 0xFF}, CborError::wrongChunk},
        {"nested indefinite chunk", {0x7F, 0x7F, 0xFF, 0xFF}, CborError::wrongChunk},
        {"byte chunk in text", {0x7F, 0x41, 'a', 0xFF}, CborError::wrongChunk},
    };
}

TEST(CborCursor_Malformed, EverySkipEndsInACleanErrorInsideTheBuffer) {
    for (const MalformedCase& c : malformedCases()) {
        Bytes bytes(c.bytes);
        bytes.shrink_to_fit();
        SCOPED_TRACE(c.name);
        const std::uint8_t* begin = bytes.data();
        const std::uint8_t* end = begin + bytes.size();
        const CborCursor after = CborCursor::next(test::headOf(bytes));
        EXPECT_EQ(after.kind, CborKind::error);
        EXPECT_EQ(after.arg, static_cast<std::uint64_t>(c.error));
        EXPECT_EQ(after.end, end);
        if (!bytes.empty()) {
            EXPECT_GE(after.pos, begin);
            EXPECT_LE(after.pos, end);
        }
    }
}

TEST(CborCursor_Malformed, NestingUpToTheLimitStillSkips) {
    const Bytes deepest = repeated(0x81, kMaxCborNesting, {0x00, 0x07});
    const CborCursor after = CborCursor::next(test::headOf(deepest));
    EXPECT_EQ(after.kind, CborKind::unsignedInt);
    EXPECT_EQ(after.pos, deepest.data() + deepest.size() - 1);

    const Bytes tooDeep = repeated(0x81, kMaxCborNesting + 1, {0x00, 0x07});
    const CborCursor refused = CborCursor::next(test::headOf(tooDeep));
    EXPECT_EQ(refused.arg, static_cast<std::uint64_t>(CborError::tooDeep));
    EXPECT_EQ(refused.pos, tooDeep.data() + kMaxCborNesting);
}

// The readers' pattern: enter, then step with next up to the claimed count,
// stopping at the first error. A huge claim must end at the bytes present.
TEST(CborCursor_Malformed, WalkOverAHugeClaimedArrayEndsAtTheBytesPresent) {
    const Bytes bytes = test::exactBytes({0x9B, 0x10, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x02, 0x03});
    const CborCursor array = test::headOf(bytes);
    ASSERT_EQ(CborCursor::boundedCount(array), 3u);
    std::uint64_t visited = 0;
    CborCursor cursor = CborCursor::enter(array);
    for (std::uint64_t i = 0; i < array.arg && !cursor.isError(); ++i) {
        ++visited;
        cursor = CborCursor::next(cursor);
    }
    EXPECT_EQ(visited, 3u);
    EXPECT_EQ(cursor.arg, static_cast<std::uint64_t>(CborError::endOfData));
}

} // namespace
} // namespace zelvane
