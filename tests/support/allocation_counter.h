#pragma once

#include <cstddef>

namespace zelvane::test {

// Number of calls of the global operator new (the unaligned forms, throwing
// or not) in this process so far. Linking this file replaces those operators
// new and their deletes with counting ones on malloc and free.
std::size_t heapAllocations();

} // namespace zelvane::test
