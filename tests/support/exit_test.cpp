#include "tests/support/exit_test.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace zelvane::test {

namespace {

// Writes each failure so far to stderr; the exit code that says whether there were any.
int reportedExitCode() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (test != nullptr) {
        const ::testing::TestResult& result = *test->result();
        for (int index = 0; index < result.total_part_count(); ++index) {
            const ::testing::TestPartResult& part = result.GetTestPartResult(index);
            if (part.failed()) {
                std::fprintf(stderr, "%s:%d: %s\n", part.file_name() != nullptr ? part.file_name() : "?",
                             part.line_number(), part.message());
            }
        }
    }
    std::fflush(stderr);
    return ::testing::Test::HasFailure() ? 1 : 0;
}

} // namespace

void endExitTest() { std::exit(reportedExitCode()); }

void endExitTestAsACrash() { std::_Exit(reportedExitCode()); }

} // namespace zelvane::test
