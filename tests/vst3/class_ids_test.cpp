#include "tests/support/clap_plugin_instance.h"
#include "vst3/class_ids.h"
#include "vst3/sha1.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace zelvane::vst3 {
namespace {

std::string hex(const std::uint8_t* bytes, std::size_t length) {
    std::string text;
    char digits[3];
    for (std::size_t i = 0; i < length; ++i) {
        std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
        text += digits;
    }
    return text;
}

std::string hex(const Uid& uid) { return hex(reinterpret_cast<const std::uint8_t*>(uid.data()), uid.size()); }

TEST(Sha1, MatchesTheStandardsExamplesWhateverThePieces) {
    struct Case {
        std::string text;
        const char* digest;
    };
    const Case cases[] = {
        {"", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
        {"abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
        {std::string(1000, 'a'), "291E9A6C66994949B57BA5E650361E98FC36B1BA"},
    };
    for (const Case& c : cases) {
        for (std::size_t piece : {std::size_t{1}, std::size_t{63}, std::size_t{1000}}) {
            Sha1 hash;
            for (std::size_t at = 0; at < c.text.size(); at += piece)
                hash.add(c.text.data() + at, std::min(piece, c.text.size() - at));
            const auto digest = hash.finish();
            EXPECT_EQ(hex(digest.data(), digest.size()), c.digest) << c.text.size() << " bytes by " << piece;
        }
    }
}

// RFC 4122's name-based UUID of "python.org" in the DNS namespace is
// 886313e1-3b8a-5372-9b90-0c9aee199e5d; the class id holds its first three
// fields little-endian.
TEST(ClassIds, AreTheNameBasedUuidOfTheClapIdWithLittleEndianFields) {
    EXPECT_EQ(hex(classIdOf("python.org")), "E11363888A3B72539B900C9AEE199E5D");
}

// Saved projects find their plug-ins by these ids: they never change.
TEST(ClassIds, OfTheTenEffectsArePinned) {
    const char* const pinned[] = {
        "0742F966A4CE5D59BC4E066E483A4DBE", "9ED1CCE8138B04559CAA50E2F9D5FF78",
        "FA9897C042C4DA5EB5D2BAEF40AC9953", "00108687A693665F968E6E83FF61E108",
        "EB86824AF840255BB0F47484140620E6", "DC69E0344912D35E9C74A0EA161C719A",
        "B32BED4D0D879959841A4721B45A4EAF", "48265F16E8ABEC548BD78D3A283FC595",
        "2729EE11C89F62598CA03EC67A6D400D", "709619650DFCE15482DF2603127728EE",
    };
    for (std::size_t i = 0; i < test::kEffectIdTails.size(); ++i)
        EXPECT_EQ(hex(classIdOf(test::pluginId(test::kEffectIdTails[i]))), pinned[i])
            << test::kEffectIdTails[i];
}

} // namespace
} // namespace zelvane::vst3
