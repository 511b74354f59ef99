#include "tests/support/clap_plugin_instance.h"
#include "vst3/class_ids.h"
#include "vst3/sha1.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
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

// The text hosts show for an id, as the VST3 SDK prints it: on Windows the
// fields of the COM GUID the bytes are read as, elsewhere the bytes in order.
std::string hostText(const Uid& uid) {
#if defined(_WIN32)
    struct {
        std::uint32_t data1;
        std::uint16_t data2;
        std::uint16_t data3;
        std::uint8_t data4[8];
    } guid;
    static_assert(sizeof guid == 16);
    std::memcpy(&guid, uid.data(), sizeof guid);
    char fields[17];
    std::snprintf(fields, sizeof fields, "%08X%04X%04X", static_cast<unsigned>(guid.data1),
                  static_cast<unsigned>(guid.data2), static_cast<unsigned>(guid.data3));
    return fields + hex(guid.data4, sizeof guid.data4);
#else
    return hex(reinterpret_cast<const std::uint8_t*>(uid.data()), uid.size());
#endif
}

// RFC 4122's name-based UUID of "python.org" in the DNS namespace is
// 886313e1-3b8a-5372-9b90-0c9aee199e5d.
TEST(ClassIds, ShowTheNameBasedUuidOfTheClapId) {
    EXPECT_EQ(hostText(classIdOf("python.org")), "886313E13B8A53729B900C9AEE199E5D");
}

// Saved projects find their plug-ins by this text, on Linux and on Windows
// alike: it never changes.
TEST(ClassIds, OfTheTenEffectsShowPinnedText) {
    const char* const pinned[] = {
        "66F94207CEA4595DBC4E066E483A4DBE", "E8CCD19E8B1355049CAA50E2F9D5FF78",
        "C09798FAC4425EDAB5D2BAEF40AC9953", "8786100093A65F66968E6E83FF61E108",
        "4A8286EB40F85B25B0F47484140620E6", "34E069DC12495ED39C74A0EA161C719A",
        "4DED2BB3870D5999841A4721B45A4EAF", "165F2648ABE854EC8BD78D3A283FC595",
        "11EE29279FC859628CA03EC67A6D400D", "65199670FC0D54E182DF2603127728EE",
    };
    for (std::size_t i = 0; i < test::kEffectIdTails.size(); ++i)
        EXPECT_EQ(hostText(classIdOf(test::pluginId(test::kEffectIdTails[i]))), pinned[i])
            << test::kEffectIdTails[i];
}

} // namespace
} // namespace zelvane::vst3
