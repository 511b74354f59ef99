#include "plugin/clap_abi.h"
#include "tests/support/clap_library.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace zelvane {
namespace {

// The record layouts are pinned by the header's static_asserts, which every
// file including it compiles; this checks the exported object itself, read
// at the published offsets rather than through our declarations.
TEST(ClapAbi, EntryIsExportedAsDataInThePublishedLayout) {
    test::ClapLibrary library;
    const auto* bytes = static_cast<const unsigned char*>(library.symbol("clap_entry"));
    ASSERT_NE(bytes, nullptr);

    std::uint32_t version[3];
    std::memcpy(version, bytes, sizeof version);
    EXPECT_EQ(version[0], 1u);
    EXPECT_EQ(version[1], 2u);
    EXPECT_EQ(version[2], 7u);

    // init, deinit and get_factory follow the version, padded to 16 bytes.
    for (std::size_t offset : {16u, 24u, 32u}) {
        void* function = nullptr;
        std::memcpy(&function, bytes + offset, sizeof function);
        EXPECT_NE(function, nullptr) << "offset " << offset;
    }
}

} // namespace
} // namespace zelvane
