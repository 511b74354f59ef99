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
// let go once stays held: a file loaded next by the descriptor number let go
// would get the first file back.
TEST(SharedLibraryLoad, AFileLoadedAfterAnotherIsItself) {
    ScratchFolder scratch;
    const std::string copy = scratch.file("copy.clap");
    std::filesystem::copy_file(builtPluginPath(), copy);
    auto first = std::make_unique<SharedLibrary>(builtPluginPath());
    const SharedLibrary again(builtPluginPath());
    ASSERT_TRUE(first->loaded()) << first->error();
    ASSERT_TRUE(again.loaded()) << again.error();
    EXPECT_EQ(again.symbol("clap_entry"), first->symbol("clap_entry"));
    first.reset();
    const SharedLibrary other(copy);
    ASSERT_TRUE(other.loaded()) << other.error();
    EXPECT_NE(other.symbol("clap_entry"), again.symbol("clap_entry"));
}

} // namespace
} // namespace zelvane::test
