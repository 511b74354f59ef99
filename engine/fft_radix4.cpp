#include "engine/fft_radix4.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace zelvane {

using fft_detail::Complex;
using fft_detail::InterleavedView;
using fft_detail::SplitView;

namespace {

template <bool kForward, typename Src, typename Dst>
void radix4Pass(const Complex* twiddles, std::size_t total, std::size_t n, std::size_t stride, Src src,
                Dst dst) {
    const std::size_t quarter = n / 4;
    const std::size_t twiddleStride = total / n;
    const std::size_t s = stride;
    for (std::size_t j = 0; j < quarter; ++j) {
        const Complex w1 = twiddles[twiddleStride * j];
        const Complex w2 = twiddles[2 * twiddleStride * j];
        const Complex w3 = twiddles[3 * twiddleStride * j];
        for (std::size_t i = 0; i < s; ++i) {
            const Complex a0 = src.load(s * 4 * j + i);
            Complex a1 = src.load(s * (4 * j + 1) + i);
            Complex a2 = src.load(s * (4 * j + 2) + i);
            Complex a3 = src.load(s * (4 * j + 3) + i);
            if constexpr (kForward) {
                a1 = fft_detail::multiply(a1, w1);
                a2 = fft_detail::multiply(a2, w2);
                a3 = fft_detail::multiply(a3, w3);
            } else {
                a1 = fft_detail::multiplyConjugate(a1, w1);
                a2 = fft_detail::multiplyConjugate(a2, w2);
                a3 = fft_detail::multiplyConjugate(a3, w3);
            }
            const Complex sum02 = a0 + a2;
            const Complex diff02 = a0 - a2;
            const Complex sum13 = a1 + a3;
            const Complex diff13 = a1 - a3;
            const Complex rotated = kForward ? fft_detail::timesMinusI(diff13) : fft_detail::timesI(diff13);
            dst.store(s * j + i, sum02 + sum13);
            dst.store(s * (quarter + j) + i, diff02 + rotated);
            dst.store(s * (2 * quarter + j) + i, sum02 - sum13);
            dst.store(s * (3 * quarter + j) + i, diff02 - rotated);
        }
    }
}

// Transform of n points at the given stride from `in` into `x`, with `y` as
// the other ping-pong buffer; x and y never alias `in`.
template <bool kForward, typename Src, typename Buf>
void subTransform(const Complex* twiddles, std::size_t total, std::size_t n, std::size_t stride, Src in,
                  Buf x, Buf y) {
    if (n >= 8) {
        subTransform<kForward>(twiddles, total, n / 4, 4 * stride, in, y, x);
        radix4Pass<kForward>(twiddles, total, n, stride, y, x);
    } else if (n == 4) {
        radix4Pass<kForward>(twiddles, total, 4, stride, in, x);
    } else {
        for (std::size_t i = 0; i < stride; ++i) {
            const Complex a = in.load(i);
            const Complex b = in.load(stride + i);
            x.store(i, a + b);
            x.store(stride + i, a - b);
        }
    }
}

template <bool kForward, typename Src, typename Dst, typename Work>
void run(const Complex* twiddles, std::size_t n, Src in, Dst out, Work work) {
    if (n == 0) return;
    if (n == 1) {
        out.store(0, in.load(0));
    } else if (n == 2) {
        const Complex a = in.load(0);
        const Complex b = in.load(1);
        out.store(0, a + b);
        out.store(1, a - b);
    } else if (n == 4) {
        radix4Pass<kForward>(twiddles, n, 4, 1, in, out);
    } else {
        // The output serves as the other buffer of the sub-transforms, so it must
        // take the same view type as the work buffer.
        subTransform<kForward>(twiddles, n, n / 4, 4, in, work, out);
        radix4Pass<kForward>(twiddles, n, n, 1, work, out);
    }
}

} // namespace

void Radix4Fft::resize(std::size_t n) {
    if (n != 0 && (n & (n - 1)) != 0) throw std::invalid_argument("Radix4Fft size must be a power of two");
    twiddles_.assign(3 * n / 4, Complex{});
    work_.assign(2 * n, 0.0f);
    for (std::size_t k = 0; k < twiddles_.size(); ++k) {
        const auto angle =
            static_cast<float>(static_cast<double>(k) * (-2.0 * std::numbers::pi) / static_cast<double>(n));
        twiddles_[k] = {std::cos(angle), std::sin(angle)};
    }
}

void Radix4Fft::forward(const float* input, float* output) {
    float* work = work_.data();
    run<true>(twiddles_.data(), size(), InterleavedView<const float>{input}, InterleavedView<float>{output},
              InterleavedView<float>{work});
}

void Radix4Fft::forwardSplit(const float* inputReal, const float* inputImag, float* outputReal,
                             float* outputImag) {
    float* work = work_.data();
    run<true>(twiddles_.data(), size(), SplitView<const float>{inputReal, inputImag},
              SplitView<float>{outputReal, outputImag}, SplitView<float>{work, work + size()});
}

void Radix4Fft::inverse(const float* input, float* output) {
    float* work = work_.data();
    run<false>(twiddles_.data(), size(), InterleavedView<const float>{input}, InterleavedView<float>{output},
               InterleavedView<float>{work});
}

} // namespace zelvane
