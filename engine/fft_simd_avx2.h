#pragma once

#include <cstddef>

// SimdFft's radix-4 pass and its radix-2 pass joined to the radix-4 pass
// after it, with each vector element (four real parts, then four imaginary
// parts) in one AVX register; every value goes through the same operations as
// on the SSE2 path, so the results are the same bits. Only where the
// processor has AVX2 (simd_path.h).
namespace zelvane::fft_detail {

struct PassForm {
    int radix; // 4, or 2 for the joined radix-2 and radix-4 sweep
    bool forward;
    bool inInterleaved;
    bool outInterleaved;
};

void passAvx2(PassForm form, const float* in, float* out, std::size_t doneLength, std::size_t stride,
              const float* twiddles);

} // namespace zelvane::fft_detail
