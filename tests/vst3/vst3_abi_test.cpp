#include "vst3/vst3_abi.h"

#include <gtest/gtest.h>

namespace zelvane::vst3 {
namespace {

// IComponent's id, E831FF31-F2D54301-928EBBEE-25697802, as each system
// stores it: COM's GUID order on Windows, four big-endian words elsewhere.
TEST(Vst3Abi, InterfaceIdsTakeThePlatformsByteOrder) {
#if defined(_WIN32)
    const unsigned char expected[16] = {0x31, 0xFF, 0x31, 0xE8, 0xD5, 0xF2, 0x01, 0x43,
                                        0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
#else
    const unsigned char expected[16] = {0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01,
                                        0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02};
#endif
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(static_cast<unsigned char>(kIComponentIid[i]), expected[i]) << "byte " << i;
}

TEST(Vst3Abi, ResultCodesAreThePlatformsOwn) {
#if defined(_WIN32)
    EXPECT_EQ(static_cast<std::uint32_t>(kNoInterface), 0x80004002u);
    EXPECT_EQ(static_cast<std::uint32_t>(kInvalidArgument), 0x80070057u);
    EXPECT_EQ(static_cast<std::uint32_t>(kNotImplemented), 0x80004001u);
#else
    EXPECT_EQ(kNoInterface, -1);
    EXPECT_EQ(kInvalidArgument, 2);
    EXPECT_EQ(kNotImplemented, 3);
#endif
    EXPECT_EQ(kResultOk, 0);
    EXPECT_EQ(kResultFalse, 1);
}

} // namespace
} // namespace zelvane::vst3
