#include "render/shared_library.h"
#include "tests/render/render_runner.h"
#include "tests/support/clap_library.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace zelvane::test {
namespace {

// A library is loaded through its descriptor, by the name /proc/self/fd/N,
// which the loader keeps for as long as it holds the library, and for which
// it hands that library back without opening anything. One loaded twice and
// let go once stays held, with its descriptor: a file loaded next by the
// descriptor number let go would get the first file back. Once the library
// is unloaded, every descriptor it was loaded through is closed, whichever
// of two overlapping loads goes first. A copy of the plug-in stands in for
// it, as nothing else in this process loads the copy.
TEST(SharedLibraryLoad, KeepsItsDescriptorWhileTheLoaderHoldsTheLibraryAndNoLonger) {
    ScratchFolder scratch;
    const std::string library = scratch.file("library.clap");
    const std::string other = scratch.file("other.clap");
    std::filesystem::copy_file(builtPluginPath(), library);
    std::filesystem::copy_file(builtPluginPath(), other);
    const std::size_t before = openDescriptors();
    for (const bool firstGoesFirst : {true, false}) {
        for (int pair = 0; pair < 50; ++pair) {
            const std::size_t open = openDescriptors();
            auto first = std::make_unique<SharedLibrary>(library);
            auto again = std::make_unique<SharedLibrary>(library);
            ASSERT_TRUE(first->loaded()) << first->error();
            ASSERT_TRUE(again->loaded()) << again->error();
            EXPECT_EQ(again->symbol("clap_entry"), first->symbol("clap_entry"));
            (firstGoesFirst ? first : again).reset();
            EXPECT_EQ(openDescriptors(), open + 2) << firstGoesFirst << " " << pair;
            const SharedLibrary next(other);
            ASSERT_TRUE(next.loaded()) << next.error();
            const SharedLibrary& held = firstGoesFirst ? *again : *first;
            EXPECT_NE(next.symbol("clap_entry"), held.symbol("clap_entry"));
        }
        EXPECT_EQ(openDescriptors(), before) << firstGoesFirst;
    }
}

} // namespace
} // namespace zelvane::test
