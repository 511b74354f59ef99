#pragma once

#include <cstddef>

// The radix-3 and radix-5 steps of ComplexFft with their twiddles on
// interleaved data, four columns per AVX register; each value goes through
// the same operations as on the SSE2 path, so the results are the same bits.
// Only where the processor has AVX2 (simd_path.h); P a multiple of 4.
namespace zelvane::fft_detail {

void radix3ColumnsAvx2(bool forward, float* data, const float* twiddles, std::size_t p);
void radix5ColumnsAvx2(bool forward, float* data, const float* twiddles, std::size_t p);

} // namespace zelvane::fft_detail
