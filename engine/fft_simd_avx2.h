#pragma once

#include <cstddef>

// SimdFft's radix-4 pass with each vector element (four real parts, then four
// imaginary parts) in one AVX register; every value goes through the same
// operations as on the SSE2 path, so the results are the same bits. Only
// where the processor has AVX2 (simd_path.h).
namespace zelvane::fft_detail {

struct Radix4PassForm {
  bool forward;
  bool inInterleaved;
  bool outInterleaved;
};

void radix4PassAvx2(Radix4PassForm form, const float* in, float* out, std::size_t l1,
                    std::size_t ido, const float* twiddles);

}  // namespace zelvane::fft_detail
