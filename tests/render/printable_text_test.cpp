#include "render/printable_text.h"

#include <gtest/gtest.h>

#include <string>

namespace zelvane::test {
namespace {

// Control characters and bytes that are no UTF-8 are shown as \xNN; every
// other character, of any length, stays as it is.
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

} // namespace
} // namespace zelvane::test
