#pragma once

#include <cstddef>

namespace zelvane::fft_detail {

// One single-precision complex value. The FFTs do their own complex
// arithmetic: std::complex multiplication goes through a NaN-checking library
// call unless the whole build uses limited-range semantics.
struct Complex {
    float re;
    float im;
};

inline Complex operator+(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }
inline Complex operator-(Complex a, Complex b) { return {a.re - b.re, a.im - b.im}; }
inline Complex operator*(float s, Complex a) { return {s * a.re, s * a.im}; }
inline Complex timesI(Complex a) { return {-a.im, a.re}; }
inline Complex timesMinusI(Complex a) { return {a.im, -a.re}; }
// a + i·b and a − i·b.
inline Complex plusTimesI(Complex a, Complex b) { return {a.re - b.im, a.im + b.re}; }
inline Complex minusTimesI(Complex a, Complex b) { return {a.re + b.im, a.im - b.re}; }
inline Complex multiply(Complex a, Complex w) {
    return {a.re * w.re - a.im * w.im, a.re * w.im + a.im * w.re};
}
inline Complex multiplyConjugate(Complex a, Complex w) {
    return {a.re * w.re + a.im * w.im, a.im * w.re - a.re * w.im};
}

// Complex arrays as interleaved floats (real, imaginary, real, ...) or as two
// float arrays; the transforms are written once against either view.
template <typename Float>
struct InterleavedView {
    using Value = Complex;
    static constexpr std::size_t kWidth = 1;
    Float* data;
    Complex load(std::size_t i) const { return {data[2 * i], data[2 * i + 1]}; }
    void store(std::size_t i, Complex c) const {
        data[2 * i] = c.re;
        data[2 * i + 1] = c.im;
    }
    InterleavedView shifted(std::size_t i) const { return {data + 2 * i}; }
};

template <typename Float>
struct SplitView {
    using Value = Complex;
    static constexpr std::size_t kWidth = 1;
    Float* re;
    Float* im;
    Complex load(std::size_t i) const { return {re[i], im[i]}; }
    void store(std::size_t i, Complex c) const {
        re[i] = c.re;
        im[i] = c.im;
    }
    SplitView shifted(std::size_t i) const { return {re + i, im + i}; }
};

} // namespace zelvane::fft_detail
