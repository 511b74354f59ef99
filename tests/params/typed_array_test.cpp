#include "params/typed_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "params/cbor_writer.h"
#include "tests/params/cbor_test_bytes.h"

namespace zelvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::exactBytes;
using test::itemOf;

// A typed array: tag, byte-string head, then the element bytes.
Bytes typedArray(std::uint8_t tag, const Bytes& elements) {
    Bytes bytes(3 + elements.size());
    bytes[0] = 0xD8;
    bytes[1] = tag;
    bytes[2] = static_cast<std::uint8_t>(0x40 + elements.size());
    std::copy(elements.begin(), elements.end(), bytes.begin() + 3);
    return bytes;
}

TEST(ReadTypedArray, ConvertsEveryElementTypeInBothByteOrders) {
    struct TypedCase {
        std::uint8_t tag;
        Bytes elements;
        std::vector<float> expected;
    };
    const std::vector<TypedCase> cases = {
        {85, {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40}, {1.0f, 2.0f}},
        {81, {0x3F, 0x80, 0x00, 0x00}, {1.0f}},
        {65, {0x01, 0x00}, {256.0f}},
        {69, {0x01, 0x00}, {1.0f}},
        {73, {0xFF, 0xFE}, {-2.0f}},
        {77, {0xFE, 0xFF}, {-2.0f}},
        {72, {0xFF, 0x01}, {-1.0f, 1.0f}},
        {76, {0x80}, {-128.0f}},
        {64, {0xFF, 0x00}, {255.0f, 0.0f}},
        {68, {0xFF}, {255.0f}},
        {66, {0x01, 0x00, 0x00, 0x01}, {16777216.0f}}, // 2^24 + 1 rounds to even
        {70, {0x03, 0x00, 0x00, 0x01}, {16777220.0f}}, // 2^24 + 3 rounds up
        {74, {0xFF, 0xFF, 0xFF, 0xFD}, {-3.0f}},
        {78, {0xFD, 0xFF, 0xFF, 0xFF}, {-3.0f}},
        {67, {0, 0, 0, 0, 0, 0, 0x01, 0x00}, {256.0f}},
        {71, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {18446744073709551616.0f}},
        {75, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, {-2.0f}},
        {79, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {-1.0f}},
        {82, {0x3F, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A}, {0.1f}},
        {86, {0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0x3F}, {0.1f}},
    };
    for (const TypedCase& c : cases) {
        const Bytes bytes = typedArray(c.tag, c.elements);
        const CborItem item = itemOf(bytes);
        SCOPED_TRACE(int{c.tag});
        ASSERT_EQ(CborItem::typedArrayCount(item), c.expected.size());
        std::vector<float> floats(c.expected.size(), 99.0f);
        EXPECT_EQ(readTypedArray(item, floats.data(), floats.size()), c.expected.size());
        EXPECT_EQ(floats, c.expected);
    }
}

TEST(ReadTypedArray, Float16AndFloat128ConvertNothing) {
    for (std::uint8_t tag : {std::uint8_t{80}, std::uint8_t{84}, std::uint8_t{83}}) {
        const Bytes bytes = typedArray(tag, Bytes(16, 0x3C));
        std::vector<float> floats = {7.0f, 8.0f};
        SCOPED_TRACE(int{tag});
        EXPECT_EQ(readTypedArray(itemOf(bytes), floats.data(), floats.size()), 0u);
        EXPECT_EQ(floats, (std::vector<float>{7.0f, 8.0f}));
    }
}

TEST(ReadTypedArray, ConvertsNoMoreThanCountAndWholeElements) {
    // Ten bytes: two whole float32 elements and two spare bytes.
    const Bytes bytes = typedArray(85, {0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0x12, 0x34});
    const CborItem item = itemOf(bytes);
    EXPECT_EQ(CborItem::typedArrayCount(item), 2u);

    std::vector<float> five(5, 9.0f);
    EXPECT_EQ(readTypedArray(item, five.data(), 5), 2u);
    EXPECT_EQ(five, (std::vector<float>{1.0f, 2.0f, 9.0f, 9.0f, 9.0f}));

    std::vector<float> one(2, 9.0f);
    EXPECT_EQ(readTypedArray(item, one.data(), 1), 1u);
    EXPECT_EQ(one, (std::vector<float>{1.0f, 9.0f}));
}

TEST(ReadTypedArray, OnlyDefiniteByteStringsConvert) {
    std::vector<float> floats = {5.0f};
    const auto text = exactBytes({0xD8, 0x55, 0x64, 0, 0, 0x80, 0x3F});
    EXPECT_EQ(readTypedArray(itemOf(text), floats.data(), 1), 0u);
    const auto indefinite = exactBytes({0xD8, 0x55, 0x5F, 0x44, 0, 0, 0x80, 0x3F, 0xFF});
    EXPECT_EQ(readTypedArray(itemOf(indefinite), floats.data(), 1), 0u);
    const auto untagged = exactBytes({0x44, 0, 0, 0x80, 0x3F});
    EXPECT_EQ(readTypedArray(itemOf(untagged), floats.data(), 1), 0u);
    EXPECT_EQ(floats[0], 5.0f);
}

TEST(ReadTypedArrayInto, SizesFromTheBytesPresentNotTheClaimedLength) {
    struct ClaimCase {
        Bytes bytes;
        std::size_t size;
    };
    const std::vector<ClaimCase> cases = {
        // 16 bytes claimed, 9 present: two whole float32 elements.
        {{0xD8, 0x55, 0x50, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0xAA}, 2},
        // 2^60 bytes claimed, 8 present.
        {{0xD8, 0x55, 0x5B, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40}, 2},
        // 2^64 - 1 float64 bytes claimed, none present.
        {{0xD8, 0x56, 0x5B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0},
    };
    for (const ClaimCase& c : cases) {
        Bytes bytes(c.bytes);
        bytes.shrink_to_fit();
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        std::vector<float> floats(3, 9.0f);
        EXPECT_EQ(readTypedArrayInto(itemOf(bytes), floats), c.size);
        ASSERT_EQ(floats.size(), c.size);
        if (c.size == 2) {
            EXPECT_EQ(floats, (std::vector<float>{1.0f, 2.0f}));
        }
    }
}

TEST(ReadTypedArrayInto, TakesTheCountEvenWhenNothingConverts) {
    const Bytes float16 = typedArray(84, {0x00, 0x3C, 0x00, 0x40, 0x00, 0x42});
    std::vector<float> floats = {7.0f};
    EXPECT_EQ(readTypedArrayInto(itemOf(float16), floats), 0u);
    EXPECT_EQ(floats, (std::vector<float>{7.0f, 0.0f, 0.0f}));

    const auto indefinite = exactBytes({0xD8, 0x55, 0x5F, 0x44, 0, 0, 0x80, 0x3F, 0xFF});
    EXPECT_EQ(readTypedArrayInto(itemOf(indefinite), floats), 0u);
    EXPECT_TRUE(floats.empty());
}

TEST(ReadTypedArrayInto, ReadsBackWhatTheWriterWroteBitForBit) {
    const std::vector<float> written = {0.0f,
                                        -0.0f,
                                        1.5f,
                                        std::numeric_limits<float>::denorm_min(),
                                        std::numeric_limits<float>::infinity(),
                                        std::bit_cast<float>(0x7FC01234u),
                                        -3.25e7f};
    Bytes bytes;
    CborWriter(bytes).writeFloat32Array(written);
    std::vector<float> read;
    ASSERT_EQ(readTypedArrayInto(itemOf(bytes), read), written.size());
    ASSERT_EQ(read.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(read[i]), std::bit_cast<std::uint32_t>(written[i])) << i;
    }
}

} // namespace
} // namespace zelvane
