#pragma once

#include <cstddef>

namespace zelvane::test {

// Number of calls of the global operator new (unaligned forms) in this process so
// far. Linking this file replaces the global operators new and delete with
// counting ones on malloc and free.
std::size_t heapAllocations();

}  // namespace zelvane::test
