#include "editor/base64.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zelvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes decoded(const std::string& text) {
    Bytes out;
    decodeBase64(text, out);
    return out;
}

struct Vector {
    const char* plain;
    const char* encoded;
};

// The test vectors of RFC 4648, section 10.
constexpr Vector kRfcVectors[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
};

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
    for (const Vector& vector : kRfcVectors) {
        const Bytes plain = bytesOf(vector.plain);
        EXPECT_EQ(encodeBase64(plain.data(), plain.size()), vector.encoded) << vector.plain;
        EXPECT_EQ(decoded(vector.encoded), plain) << vector.encoded;
    }
}

TEST(Base64, EveryByteValueSurvivesTheRoundTrip) {
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    for (std::size_t length : {254u, 255u, 256u}) {
        const Bytes part(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(length));
        const std::string text = encodeBase64(part.data(), part.size());
        EXPECT_EQ(text.size() % 4, 0u);
        EXPECT_EQ(decoded(text), part);
    }
    EXPECT_EQ(encodeBase64(Bytes{0xFB, 0xFF}.data(), 2), "+/8=");
}

TEST(Base64, DecodingStopsAtTheFirstFaultyGroup) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"Zm9vYmF", ""},     // not a multiple of four
        {"Zm9vYm!y", "foo"}, // a character outside the alphabet
        {"Zm9v Zm9", "foo"}, // a space
        {"Zg==Zm9v", ""},    // padding before the last group
        {"Zm9vZg=a", "foo"}, // '=' inside the last group's data
        {"Zm9v====", "foo"}, // a group of padding alone
        {"Zm9vYmFy", "foobar"},
    };
    for (const Case& c : cases) EXPECT_EQ(decoded(c.text), bytesOf(c.expected)) << c.text;
}

TEST(Base64, DecodingAppendsToWhatIsThere) {
    Bytes out{7};
    decodeBase64("Zm8=", out);
    EXPECT_EQ(out, (Bytes{7, 'f', 'o'}));
}

} // namespace
} // namespace zelvane
