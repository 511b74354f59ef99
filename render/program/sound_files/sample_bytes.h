#pragma once

#include <cstddef>

namespace zelvane {

// The bytes one sample of a libsndfile format takes where every sample takes
// the same (integer, float, u-law and A-law types); 0 for the types coded in
// blocks or in bits.
std::size_t fixedSampleBytes(int format);

} // namespace zelvane
