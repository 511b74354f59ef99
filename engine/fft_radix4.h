#pragma once

#include <cstddef>
#include <vector>

#include "engine/fft_complex.h"

namespace zelvane {

// Scalar complex FFT of one power-of-two size: Stockham radix-4 passes (one
// radix-2 stage for odd exponents), unscaled, in natural order. Owns its
// twiddle table and work buffer, both sized by resize; the transforms
// allocate nothing and share the work buffer, so one plan runs one transform
// at a time. Input and output are distinct arrays of size() values.
class Radix4Fft {
public:
    // Accepts 0 and every power of two; anything else throws
    // std::invalid_argument.
    void resize(std::size_t n);
    std::size_t size() const { return work_.size() / 2; }

    // Interleaved data: 2 * size() floats, real then imaginary.
    void forward(const float* input, float* output);
    void forwardSplit(const float* inputReal, const float* inputImag, float* outputReal, float* outputImag);
    void inverse(const float* input, float* output);

private:
    std::vector<fft_detail::Complex> twiddles_;
    std::vector<float> work_; // interleaved, or a real half then an imaginary half
};

} // namespace zelvane
