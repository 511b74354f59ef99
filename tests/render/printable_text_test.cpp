#include "render/printable_text.h"

#include <gtest/gtest.h>

#include <string>

namespace zelvane::test {
namespace {

// Control characters, bidirectional controls and bytes that are no UTF-8
// are shown as \xNN; every other character, of any length, stays as it is.
TEST(PrintableText, EscapesControlsAndBrokenUtf8AndKeepsTheRest) {
    const std::pair<std::string, std::string> cases[] = {
        {"Zelvane: Chorus (Spectral)", "Zelvane: Chorus (Spectral)"},
        {"clear\x1b[2Jscreen", "clear\\x1B[2Jscreen"},
        {"line\nzelvane-render: forged\r", "line\\x0Azelvane-render: forged\\x0D"},
        {std::string("nul\0tab\tdel\x7f", 12), "nul\\x00tab\\x09del\\x7F"},
        {"\xc2\x9b"
         "2J",
         "\\xC2\\x9B2J"}, // C1's CSI
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5"},
        {"lone \x9b", "lone \\x9B"},
        {"overlong \xc0\xaf", "overlong \\xC0\\xAF"},
        {"surrogate \xed\xa0\x80", "surrogate \\xED\\xA0\\x80"},
        {"past U+10FFFF \xf4\x90\x80\x80", "past U+10FFFF \\xF4\\x90\\x80\\x80"},
        {"cut \xe2\x82", "cut \\xE2\\x82"},
        // Bidirectional embeddings, overrides and isolates, which reorder
        // the line around them; characters beside them stay.
        {"\xe2\x80\xae"
         "txt.wav",
         "\\xE2\\x80\\xAEtxt.wav"}, // RLO
        {"a\xe2\x80\xaa"
         "b\xe2\x80\xab"
         "c\xe2\x80\xac"
         "d\xe2\x80\xad"
         "e",
         "a\\xE2\\x80\\xAAb\\xE2\\x80\\xABc\\xE2\\x80\\xACd\\xE2\\x80\\xADe"}, // LRE, RLE, PDF, LRO
        {"\xe2\x81\xa6x\xe2\x81\xa7y\xe2\x81\xa8z\xe2\x81\xa9",
         "\\xE2\\x81\\xA6x\\xE2\\x81\\xA7y\\xE2\\x81\\xA8z\\xE2\\x81\\xA9"}, // LRI, RLI, FSI, PDI
        // U+2029, U+202F, U+2065 and U+206A, beside both ranges.
        {"\xe2\x80\xa9 \xe2\x80\xaf \xe2\x81\xa5 \xe2\x81\xaa",
         "\xe2\x80\xa9 \xe2\x80\xaf \xe2\x81\xa5 \xe2\x81\xaa"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(escapedControls(text), shown) << shown;
}

// A name past the limit is cut at a character's start and says so, with its
// whole length; one within it is kept whole.
TEST(PrintableText, CutsALongNameVisibly) {
    const std::string euros = "\xe2\x82\xac\xe2\x82\xac";
    const std::pair<std::string, std::string> cases[] = {
        {"octaver", "octaver"},
        {std::string(10, 'x'), std::string(10, 'x')},
        {std::string(11, 'x'), std::string(10, 'x') + "... (11 bytes)"},
        {"12345678" + euros, "12345678... (14 bytes)"},
        {"1234567" + euros, "1234567\xe2\x82\xac... (13 bytes)"},
    };
    for (const auto& [name, cut] : cases) EXPECT_EQ(cutName(name, 10), cut) << name;
}

// The cut steps back only over a character that runs across it, 3 bytes at
// most: bytes that are no UTF-8 are cut where they fall, never taking the
// name before them along.
TEST(PrintableText, CutsBrokenUtf8WhereItFalls) {
    const std::string invalid(130, '\x80');
    const std::string emoji = "\xf0\x9f\x8e\xb5";
    const std::pair<std::string, std::string> cases[] = {
        {"ab" + invalid, "ab" + std::string(8, '\x80') + "... (132 bytes)"},
        {"123456789" + emoji, "123456789... (13 bytes)"},
        {"1234567" + emoji, "1234567... (11 bytes)"},
        {"123456" + emoji + "x", "123456" + emoji + "... (11 bytes)"},
        // A lead byte whose character is broken, or ends before the cut.
        {"12345678\xe2\x82x", "12345678\xe2\x82... (11 bytes)"},
        {"12345678\xe2x\x82", "12345678\xe2x... (11 bytes)"},
        {"1234567\xf0\x9f\x8e\xf0\x9f", "1234567\xf0\x9f\x8e... (12 bytes)"},
    };
    for (const auto& [name, cut] : cases) EXPECT_EQ(cutName(name, 10), cut) << name;
}

// kLongestPrintedName counts the name's own bytes, before escaping: a long
// name keeps 117 to 120 of them, however it is made.
TEST(PrintableText, KeepsUpToTheLongestPrintedNameOfALongOne) {
    std::string emojis;
    for (int i = 0; i < 100; ++i) emojis += "\xf0\x9f\x8e\xb5";
    const std::string names[] = {
        std::string(500, 'x'),        std::string(1, 'a') + std::string(499, '\x80'),
        std::string(200, '\x1b'),     emojis,
        std::string(1, 'x') + emojis, std::string(2, 'x') + emojis,
    };
    for (const std::string& name : names) {
        const std::string cut = cutName(name);
        const std::string suffix = "... (" + std::to_string(name.size()) + " bytes)";
        ASSERT_TRUE(cut.ends_with(suffix)) << cut;
        const std::size_t kept = cut.size() - suffix.size();
        EXPECT_LE(kept, kLongestPrintedName) << name;
        EXPECT_GE(kept, kLongestPrintedName - 3) << name;
        EXPECT_EQ(cut.substr(0, kept), name.substr(0, kept));
    }
}

} // namespace
} // namespace zelvane::test
