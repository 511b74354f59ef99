#include "vst3/utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace zelvane::vst3 {
namespace {

TEST(Utf16, RoundTripsTextOfEveryLength) {
    for (const std::string text : {"", "1.5 dB", "Ab\xC3\xA9\xE2\x82\xAC", "\xF0\x9F\x8E\xB5 note"}) {
        String128 wide{};
        utf8ToUtf16(text.c_str(), wide, 128);
        EXPECT_EQ(utf16ToUtf8(wide, 128), text);
    }
}

// Cut at whole characters, always terminated; a pair is never split.
TEST(Utf16, CutsAtWholeCharactersAndAlwaysTerminates) {
    char16 out[4] = {1, 1, 1, 1};
    utf8ToUtf16("abcdef", out, 4);
    EXPECT_EQ(std::u16string(out), u"abc");
    char16 pair[3] = {1, 1, 1};
    utf8ToUtf16("a\xF0\x9F\x8E\xB5", pair, 3);
    EXPECT_EQ(std::u16string(pair), u"a");
    utf8ToUtf16("x", nullptr, 4);
    char16 none[1] = {1};
    utf8ToUtf16(nullptr, none, 1);
    EXPECT_EQ(none[0], 0);
}

TEST(Utf16, MalformedInputBecomesReplacementCharacters) {
    String128 wide{};
    utf8ToUtf16("a\xC3", wide, 128); // cut inside a character
    EXPECT_EQ(std::u16string(wide), u"a\uFFFD");
    utf8ToUtf16("\xC0\xAF", wide, 128); // an overlong '/'
    EXPECT_EQ(wide[0], 0xFFFD);
    const char16 lone[] = {u'a', 0xD800, u'b', 0};
    EXPECT_EQ(utf16ToUtf8(lone, 16), "a\xEF\xBF\xBD"
                                     "b");
    const char16 unterminated[] = {u'x', u'y', u'z'};
    EXPECT_EQ(utf16ToUtf8(unterminated, 2), "xy");
    EXPECT_EQ(utf16ToUtf8(nullptr, 5), "");
}

} // namespace
} // namespace zelvane::vst3
