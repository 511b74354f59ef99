#pragma once

#include <cstddef>
#include <vector>

namespace zelvane::test {

// The distinct real FFT sizes that the short-time transform plans for frame
// lengths 1 .. maxWindow, ascending: 4·ceil(window/4) rounded up to a multiple
// of a power of two that grows with the size (at least 16, or the next power
// of two for short frames), with a quotient of 7 raised to 8.
std::vector<std::size_t> plannedRealFftSizes(std::size_t maxWindow);

} // namespace zelvane::test
