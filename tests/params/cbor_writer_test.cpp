#include "params/cbor_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "params/cbor_reader.h"

namespace zelvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(CborWriter_WriteHead, UsesTheShortestFormAtEveryBoundary) {
    struct HeadCase {
        int majorType;
        std::uint64_t argument;
        Bytes expected;
    };
    const std::vector<HeadCase> cases = {
        {0, 0, {0x00}},
        {0, 23, {0x17}},
        {0, 24, {0x18, 0x18}},
        {0, 255, {0x18, 0xFF}},
        {0, 256, {0x19, 0x01, 0x00}},
        {0, 65535, {0x19, 0xFF, 0xFF}},
        {0, 65536, {0x1A, 0x00, 0x01, 0x00, 0x00}},
        {0, 0xFFFFFFFF, {0x1A, 0xFF, 0xFF, 0xFF, 0xFF}},
        {0, 0x100000000, {0x1B, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}},
        {0, ~std::uint64_t{0}, {0x1B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {3, 23, {0x77}},
        {3, 24, {0x78, 0x18}},
        {2, 256, {0x59, 0x01, 0x00}},
        {4, 2, {0x82}},
        {5, 1, {0xA1}},
        {6, 85, {0xD8, 0x55}},
        {7, 21, {0xF5}},
    };
    for (const HeadCase& c : cases) {
        Bytes bytes;
        CborWriter(bytes).writeHead(c.majorType, c.argument);
        SCOPED_TRACE(testing::Message() << c.majorType << ", " << c.argument);
        EXPECT_EQ(bytes, c.expected);

        const CborCursor head = CborCursor::decodeHead(bytes.data(), bytes.data() + bytes.size());
        EXPECT_EQ(static_cast<int>(head.kind), c.majorType);
        EXPECT_EQ(head.arg, c.argument);
        EXPECT_EQ(head.content, bytes.data() + bytes.size());
    }
}

TEST(CborWriter_WriteDouble, AlwaysWritesFloat64MostSignificantFirst) {
    Bytes bytes;
    CborWriter writer(bytes);
    writer.writeDouble(1.0);
    writer.writeDouble(-2.5);
    writer.writeDouble(0.1);
    const Bytes expected = {0xFB, 0x3F, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                            0xFB, 0xC0, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                            0xFB, 0x3F, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A};
    EXPECT_EQ(bytes, expected);

    const CborCursor third = CborCursor::decodeHead(bytes.data() + 18, bytes.data() + bytes.size());
    EXPECT_EQ(CborCursor::asDouble(third), 0.1);
}

TEST(CborWriter_WriteInt, UsesMajorType0ForNonNegativeAnd1ForNegative) {
    struct IntCase {
        std::int64_t n;
        Bytes expected;
    };
    const std::vector<IntCase> cases = {
        {0, {0x00}},
        {-1, {0x20}},
        {24, {0x18, 0x18}},
        {-25, {0x38, 0x18}},
        {500, {0x19, 0x01, 0xF4}},
        {-501, {0x39, 0x01, 0xF4}},
        {std::numeric_limits<std::int64_t>::max(), {0x1B, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {std::numeric_limits<std::int64_t>::min(), {0x3B, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const IntCase& c : cases) {
        Bytes bytes;
        CborWriter(bytes).writeInt(c.n);
        SCOPED_TRACE(c.n);
        EXPECT_EQ(bytes, c.expected);
    }
}

// The saved form of a stepped parameter, which saved projects hold.
TEST(CborWriter, ObjectEntryGoldenBytes) {
    Bytes bytes;
    CborWriter writer(bytes);
    writer.writeText("x");
    writer.beginObject();
    writer.writeText("value");
    writer.writeInt(-1);
    writer.writeBreak();
    writer.writeBool(false);
    writer.writeBool(true);
    const Bytes expected = {0x61, 'x', 0xBF, 0x65, 'v', 'a', 'l', 'u', 'e', 0x20, 0xFF, 0xF4, 0xF5};
    EXPECT_EQ(bytes, expected);
}

TEST(CborWriter, AppendsAfterWhatTheVectorHolds) {
    Bytes bytes = {0x82};
    CborWriter writer(bytes);
    writer.writeByte(0xA1);
    writer.writeText(std::string(24, 'k'));
    ASSERT_EQ(bytes.size(), 2u + 2u + 24u);
    EXPECT_EQ(bytes[0], 0x82);
    EXPECT_EQ(bytes[1], 0xA1);
    EXPECT_EQ(bytes[2], 0x78);
    EXPECT_EQ(bytes[3], 24);
}

TEST(CborWriter_WriteFloat32Array, WritesTag85AndLittleEndianFloats) {
    Bytes one;
    CborWriter(one).writeFloat32Array(std::vector<float>{1.0f});
    EXPECT_EQ(one, (Bytes{0xD8, 0x55, 0x44, 0x00, 0x00, 0x80, 0x3F}));

    Bytes none;
    CborWriter(none).writeFloat32Array({});
    EXPECT_EQ(none, (Bytes{0xD8, 0x55, 0x40}));

    Bytes six;
    CborWriter(six).writeFloat32Array(std::vector<float>{1.0f, 2.0f, -0.5f, 0.0f, 0.0f, 0.0f});
    ASSERT_EQ(six.size(), 2u + 2u + 24u);
    EXPECT_EQ(six[2], 0x58); // byte string, one-byte length
    EXPECT_EQ(six[3], 24);
    const Bytes second(six.begin() + 8, six.begin() + 12);
    const Bytes third(six.begin() + 12, six.begin() + 16);
    EXPECT_EQ(second, (Bytes{0x00, 0x00, 0x00, 0x40}));
    EXPECT_EQ(third, (Bytes{0x00, 0x00, 0x00, 0xBF}));
}

} // namespace
} // namespace zelvane
