#pragma once

namespace zelvane::test {

// Ends the process a gtest exit test runs its case in: exit code 0 when every
// check so far held, 1 otherwise. Each failure is written to stderr first,
// which gtest shows when the case fails: gtest itself reports nothing from
// that process.
[[noreturn]] void endExitTest();
// The same, without the process's own clean-up (no exit handlers, no
// static destructors), as a program that crashed ends.
[[noreturn]] void endExitTestAsACrash();

} // namespace zelvane::test
