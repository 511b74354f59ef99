// Every case leaves no child of this process behind for the next, which may
// count the editor's processes: whatever ran them in one process, by hand
// or with a filter. The plug-in reaps an ended editor off the main thread, a
// moment after it ended it; a child still there after that fails the case
// that left it.
#include "tests/gui/x11_test_editor.h"
#include "tests/support/process_census.h"

#include <gtest/gtest.h>

namespace {

class NoChildLeft : public ::testing::EmptyTestEventListener {
    // Called before gtest reports the case, so a failure here is the case's.
    void OnTestEnd(const ::testing::TestInfo&) override {
        if (zelvane::test::childProcessesGoneWithin(zelvane::test::kPageAnswer)) return;
        ADD_FAILURE() << "the case left children of this process: "
                      << ::testing::PrintToString(zelvane::test::childProcesses());
    }
};

[[maybe_unused]] const bool watched = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new NoChildLeft);
    return true;
}();

} // namespace
