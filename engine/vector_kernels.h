#pragma once

#include <emmintrin.h>

#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/bump_allocator.h"
#include "engine/vector_exp.h"

// Element-wise assignments over float arrays, written as expressions:
//
//   ArrayView(out).assign((a + x) / (b + y) * z);
//   SplitComplexView(outRe, outIm).assign(SplitComplexView(re, im) * SplitComplexView(gRe, gIm));
//
// Operands are float arrays (BumpVector<float> or ArrayView; each must hold at
// least the target's count), float scalars and integer scalars (converted to
// float once). Only the forms listed in kernelBlock below compile. An
// assignment whose target overlaps none of its operands runs four-wide SSE2
// blocks; one that overlaps an operand (in place or shifted) runs element by
// element in ascending order, each element after all lower ones are written.
// Quotients in the blocks multiply by the hardware reciprocal estimate refined
// by one Newton-Raphson step; every other quotient divides exactly. Nothing
// allocates.

namespace zelvane {

class ArrayView;
class SplitComplexView;

namespace vector_expr {

// How an element outside the vector blocks is evaluated: a scalar divisor uses
// the reciprocal of the path the assignment took.
struct ElementPath {};
struct VectorPath {};

// The target's address range, compared as integers: the arrays are unrelated objects.
struct AddressRange {
    std::uintptr_t first;
    std::uintptr_t last;

    static AddressRange of(const float* data, std::size_t count) {
        const auto first = reinterpret_cast<std::uintptr_t>(data);
        return {first, first + count * sizeof(float)};
    }

    bool overlaps(const float* data, std::size_t count) const {
        const AddressRange other = of(data, count);
        return other.first < last && first < other.last;
    }
};

inline __m128 refinedReciprocal(__m128 d) {
    // One Newton-Raphson step on the ~12-bit estimate: r = 2 r0 - (r0 r0) d.
    const __m128 r0 = _mm_rcp_ps(d);
    return _mm_sub_ps(_mm_add_ps(r0, r0), _mm_mul_ps(_mm_mul_ps(r0, r0), d));
}

inline float refinedReciprocal(float d) { return _mm_cvtss_f32(refinedReciprocal(_mm_set1_ps(d))); }

// Expression nodes. Each evaluates one element (at), four elements (block),
// and tells whether it reads an array overlapping the target (reads).

struct Array {
    using IsVectorNode = void;
    const float* data;

    template <class Path>
    float at(std::size_t i, Path) const {
        return data[i];
    }
    __m128 block(std::size_t i) const { return _mm_loadu_ps(data + i); }
    bool reads(const AddressRange& target, std::size_t count) const { return target.overlaps(data, count); }
};

// Kind is float or int: the two are evaluated alike but are different forms.
template <class Kind>
struct Scalar {
    using IsVectorNode = void;
    float value;

    template <class Path>
    float at(std::size_t, Path) const {
        return value;
    }
    __m128 block(std::size_t) const { return _mm_set1_ps(value); }
    bool reads(const AddressRange&, std::size_t) const { return false; }
};

struct Add {
    static float apply(float a, float b) { return a + b; }
    static __m128 apply(__m128 a, __m128 b) { return _mm_add_ps(a, b); }
};
struct Subtract {
    static float apply(float a, float b) { return a - b; }
    static __m128 apply(__m128 a, __m128 b) { return _mm_sub_ps(a, b); }
};
struct Multiply {
    static float apply(float a, float b) { return a * b; }
    static __m128 apply(__m128 a, __m128 b) { return _mm_mul_ps(a, b); }
};
struct Divide {
    static float apply(float a, float b) { return a / b; }
    static __m128 apply(__m128 a, __m128 b) { return _mm_mul_ps(a, refinedReciprocal(b)); }
};

template <class Op, class L, class R>
struct Binary {
    using IsVectorNode = void;
    L left;
    R right;

    template <class Path>
    float at(std::size_t i, Path path) const {
        return Op::apply(left.at(i, path), right.at(i, path));
    }
    __m128 block(std::size_t i) const { return Op::apply(left.block(i), right.block(i)); }
    bool reads(const AddressRange& target, std::size_t count) const {
        return left.reads(target, count) || right.reads(target, count);
    }
};

template <class L, class R>
using Sum = Binary<Add, L, R>;
template <class L, class R>
using Difference = Binary<Subtract, L, R>;
template <class L, class R>
using Product = Binary<Multiply, L, R>;
template <class L, class R>
using Quotient = Binary<Divide, L, R>;

// Division by a float scalar: 1/c is taken once and multiplied, refined from
// the estimate on the vector path and exact on the element path.
template <class L>
struct ReciprocalScaled {
    using IsVectorNode = void;
    L left;
    float exactReciprocal;
    float refined;

    float at(std::size_t i, ElementPath path) const { return left.at(i, path) * exactReciprocal; }
    float at(std::size_t i, VectorPath path) const { return left.at(i, path) * refined; }
    __m128 block(std::size_t i) const { return _mm_mul_ps(left.block(i), _mm_set1_ps(refined)); }
    bool reads(const AddressRange& target, std::size_t count) const { return left.reads(target, count); }
};

struct Complex {
    const float* re;
    const float* im;

    bool reads(const AddressRange& target, std::size_t count) const {
        return target.overlaps(re, count) || target.overlaps(im, count);
    }
};

// re² + im²
struct SquaredMagnitude {
    using IsVectorNode = void;
    Complex z;

    template <class Path>
    float at(std::size_t i, Path) const {
        return z.re[i] * z.re[i] + z.im[i] * z.im[i];
    }
    __m128 block(std::size_t i) const {
        const __m128 re = _mm_loadu_ps(z.re + i);
        const __m128 im = _mm_loadu_ps(z.im + i);
        return _mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im));
    }
    bool reads(const AddressRange& target, std::size_t count) const { return z.reads(target, count); }
};

struct Magnitude {
    using IsVectorNode = void;
    SquaredMagnitude power;

    template <class Path>
    float at(std::size_t i, Path path) const {
        return std::sqrt(power.at(i, path));
    }
    __m128 block(std::size_t i) const { return _mm_sqrt_ps(power.block(i)); }
    bool reads(const AddressRange& target, std::size_t count) const { return power.reads(target, count); }
};

struct Exponential {
    using IsVectorNode = void;
    Array x;

    template <class Path>
    float at(std::size_t i, Path) const {
        return expFloat(x.data[i]);
    }
    __m128 block(std::size_t i) const { return expFloat4(x.block(i)); }
    bool reads(const AddressRange& target, std::size_t count) const { return x.reads(target, count); }
};

// Complex-valued nodes for SplitComplexView targets.

struct ComplexValue {
    float re;
    float im;
};

struct ComplexBlock {
    __m128 re;
    __m128 im;
};

// (p + iq)(r + is)
struct ComplexProduct {
    using IsComplexNode = void;
    Complex left;
    Complex right;

    ComplexValue at(std::size_t i) const {
        const float p = left.re[i], q = left.im[i], r = right.re[i], s = right.im[i];
        return {p * r - q * s, p * s + q * r};
    }
    ComplexBlock block(std::size_t i) const {
        const __m128 p = _mm_loadu_ps(left.re + i), q = _mm_loadu_ps(left.im + i);
        const __m128 r = _mm_loadu_ps(right.re + i), s = _mm_loadu_ps(right.im + i);
        return {_mm_sub_ps(_mm_mul_ps(p, r), _mm_mul_ps(q, s)),
                _mm_add_ps(_mm_mul_ps(p, s), _mm_mul_ps(q, r))};
    }
    bool reads(const AddressRange& target, std::size_t count) const {
        return left.reads(target, count) || right.reads(target, count);
    }
};

// (re·s, im·s)
struct ComplexScaled {
    using IsComplexNode = void;
    Complex z;
    Array scale;

    ComplexValue at(std::size_t i) const { return {z.re[i] * scale.data[i], z.im[i] * scale.data[i]}; }
    ComplexBlock block(std::size_t i) const {
        const __m128 s = scale.block(i);
        return {_mm_mul_ps(_mm_loadu_ps(z.re + i), s), _mm_mul_ps(_mm_loadu_ps(z.im + i), s)};
    }
    bool reads(const AddressRange& target, std::size_t count) const {
        return z.reads(target, count) || scale.reads(target, count);
    }
};

// x / sqrt((|y|² − n1)·c + n0), both parts divided exactly by the same root.
struct Normalised {
    using IsComplexNode = void;
    Complex x;
    Complex y;
    float c;
    float n0;
    float n1;

    ComplexValue at(std::size_t i) const {
        const float root = std::sqrt((y.re[i] * y.re[i] + y.im[i] * y.im[i] - n1) * c + n0);
        return {x.re[i] / root, x.im[i] / root};
    }
    ComplexBlock block(std::size_t i) const {
        const __m128 yRe = _mm_loadu_ps(y.re + i), yIm = _mm_loadu_ps(y.im + i);
        const __m128 power = _mm_add_ps(_mm_mul_ps(yRe, yRe), _mm_mul_ps(yIm, yIm));
        const __m128 root = _mm_sqrt_ps(
            _mm_add_ps(_mm_mul_ps(_mm_sub_ps(power, _mm_set1_ps(n1)), _mm_set1_ps(c)), _mm_set1_ps(n0)));
        return {_mm_div_ps(_mm_loadu_ps(x.re + i), root), _mm_div_ps(_mm_loadu_ps(x.im + i), root)};
    }
    bool reads(const AddressRange& target, std::size_t count) const {
        return x.reads(target, count) || y.reads(target, count);
    }
};

} // namespace vector_expr

// Non-owning view of count floats; the target (or an operand) of an assignment.
class ArrayView {
public:
    ArrayView(float* data, std::size_t count) : data_(data), count_(count) {}
    ArrayView(BumpVector<float>& values) : data_(values.data()), count_(values.size()) {}

    float* data() const { return data_; }
    std::size_t size() const { return count_; }

    // Writes expression[i] to elements 0 .. size() − 1 and nothing else.
    template <class Expression>
    ArrayView& assign(const Expression& expression);

private:
    float* data_;
    std::size_t count_;
};

// Non-owning view of count complex values held as real and imaginary arrays.
class SplitComplexView {
public:
    SplitComplexView(float* re, float* im, std::size_t count) : re_(re), im_(im), count_(count) {}
    // Spans the shorter of the two arrays.
    SplitComplexView(BumpVector<float>& re, BumpVector<float>& im)
        : re_(re.data()), im_(im.data()), count_(re.size() < im.size() ? re.size() : im.size()) {}

    float* real() const { return re_; }
    float* imag() const { return im_; }
    std::size_t size() const { return count_; }

    // Writes both parts of expression[i] for elements 0 .. size() − 1.
    template <class Expression>
    SplitComplexView& assign(const Expression& expression);

private:
    float* re_;
    float* im_;
    std::size_t count_;
};

namespace vector_expr {

template <class T>
concept FloatArray = std::same_as<std::remove_cvref_t<T>, ArrayView> ||
    std::same_as<std::remove_cvref_t<T>, BumpVector<float>>;
template <class T>
concept Node = requires {
    typename std::remove_cvref_t<T>::IsVectorNode;
};
template <class T>
concept ComplexNode = requires {
    typename std::remove_cvref_t<T>::IsComplexNode;
};
template <class T>
concept Operand = FloatArray<T> || Node<T>;
template <class T>
concept Number = std::is_arithmetic_v<std::remove_cvref_t<T>>;
template <class T>
concept Term = Operand<T> || Number<T>;

inline Array node(const ArrayView& view) { return {view.data()}; }
inline Array node(const BumpVector<float>& values) { return {values.data()}; }
template <Node T>
const T& node(const T& expression) {
    return expression;
}
template <std::floating_point T>
Scalar<float> node(T value) {
    return {static_cast<float>(value)};
}
template <std::integral T>
Scalar<int> node(T value) {
    return {static_cast<float>(value)};
}

inline Complex complexNode(const SplitComplexView& view) { return {view.real(), view.imag()}; }

template <class Op, Term L, Term R>
requires(Operand<L> || Operand<R>) auto combine(const L& left, const R& right) {
    using LeftNode = std::remove_cvref_t<decltype(node(left))>;
    using RightNode = std::remove_cvref_t<decltype(node(right))>;
    return Binary<Op, LeftNode, RightNode>{node(left), node(right)};
}

template <Term L, Term R>
requires(Operand<L> || Operand<R>) auto operator+(const L& left, const R& right) {
    return combine<Add>(left, right);
}

template <Term L, Term R>
requires(Operand<L> || Operand<R>) auto operator-(const L& left, const R& right) {
    return combine<Subtract>(left, right);
}

template <Term L, Term R>
requires(Operand<L> || Operand<R>) auto operator*(const L& left, const R& right) {
    return combine<Multiply>(left, right);
}

template <Term L, Term R>
requires(Operand<L> || Operand<R>) &&
    (!std::floating_point<std::remove_cvref_t<R>>)auto operator/(const L& left, const R& right) {
    return combine<Divide>(left, right);
}

template <Operand L, std::floating_point R>
auto operator/(const L& left, R divisor) {
    using LeftNode = std::remove_cvref_t<decltype(node(left))>;
    const float c = static_cast<float>(divisor);
    return ReciprocalScaled<LeftNode>{node(left), 1.0f / c, refinedReciprocal(c)};
}

inline ComplexProduct operator*(const SplitComplexView& left, const SplitComplexView& right) {
    return {complexNode(left), complexNode(right)};
}

template <FloatArray S>
ComplexScaled operator*(const SplitComplexView& z, const S& scale) {
    return {complexNode(z), node(scale)};
}

// Block size of each supported form; 0 marks anything else. Forms with a
// quotient take their refined reciprocals in blocks of 8 or 16 elements, the
// others in blocks of 4.
template <class E>
inline constexpr std::size_t kernelBlock = 0;

using Arr = Array;
using Flt = Scalar<float>;
using Int = Scalar<int>;

// sqrt(|z|²)
template <>
inline constexpr std::size_t kernelBlock<Magnitude> = 4;
// a + b·x
template <>
inline constexpr std::size_t kernelBlock<Sum<Flt, Product<Flt, Arr>>> = 4;
// x + y
template <>
inline constexpr std::size_t kernelBlock<Sum<Arr, Arr>> = 4;
// x + c
template <>
inline constexpr std::size_t kernelBlock<Sum<Arr, Flt>> = 4;
// exp(x)
template <>
inline constexpr std::size_t kernelBlock<Exponential> = 4;
// x·y
template <>
inline constexpr std::size_t kernelBlock<Product<Arr, Arr>> = 4;
// c·x
template <>
inline constexpr std::size_t kernelBlock<Product<Flt, Arr>> = 4;
// x·|z|²
template <>
inline constexpr std::size_t kernelBlock<Product<Arr, SquaredMagnitude>> = 4;
// x
template <>
inline constexpr std::size_t kernelBlock<Arr> = 4;
// x − y
template <>
inline constexpr std::size_t kernelBlock<Difference<Arr, Arr>> = 4;
// x − c
template <>
inline constexpr std::size_t kernelBlock<Difference<Arr, Flt>> = 4;
// a·x + b·y
template <>
inline constexpr std::size_t kernelBlock<Sum<Product<Flt, Arr>, Product<Flt, Arr>>> = 4;
// (x − y)/c + z
template <>
inline constexpr std::size_t kernelBlock<Sum<ReciprocalScaled<Difference<Arr, Arr>>, Arr>> = 8;
// x·y + z
template <>
inline constexpr std::size_t kernelBlock<Sum<Product<Arr, Arr>, Arr>> = 4;
// c·x + y
template <>
inline constexpr std::size_t kernelBlock<Sum<Product<Flt, Arr>, Arr>> = 4;
// (x − y)·z + w
template <>
inline constexpr std::size_t kernelBlock<Sum<Product<Difference<Arr, Arr>, Arr>, Arr>> = 4;
// (a + x)/(b + y)
template <>
inline constexpr std::size_t kernelBlock<Quotient<Sum<Flt, Arr>, Sum<Flt, Arr>>> = 8;
// n/(x + c)
template <>
inline constexpr std::size_t kernelBlock<Quotient<Int, Sum<Arr, Flt>>> = 16;
// c/(x + n)
template <>
inline constexpr std::size_t kernelBlock<Quotient<Flt, Sum<Arr, Int>>> = 16;
// x/y
template <>
inline constexpr std::size_t kernelBlock<Quotient<Arr, Arr>> = 16;
// x/(n + y)
template <>
inline constexpr std::size_t kernelBlock<Quotient<Arr, Sum<Int, Arr>>> = 8;
// x/(c + y)
template <>
inline constexpr std::size_t kernelBlock<Quotient<Arr, Sum<Flt, Arr>>> = 16;
// (x + y)·z
template <>
inline constexpr std::size_t kernelBlock<Product<Sum<Arr, Arr>, Arr>> = 4;
// (a·x + b)·y
template <>
inline constexpr std::size_t kernelBlock<Product<Sum<Product<Flt, Arr>, Flt>, Arr>> = 4;
// (a + x)/(b + y)·z
template <>
inline constexpr std::size_t kernelBlock<Product<Quotient<Sum<Flt, Arr>, Sum<Flt, Arr>>, Arr>> = 8;
// x/y·z
template <>
inline constexpr std::size_t kernelBlock<Product<Quotient<Arr, Arr>, Arr>> = 8;
// x·y + c − z
template <>
inline constexpr std::size_t kernelBlock<Difference<Sum<Product<Arr, Arr>, Flt>, Arr>> = 4;
// x/y − c
template <>
inline constexpr std::size_t kernelBlock<Difference<Quotient<Arr, Arr>, Flt>> = 16;
// x − c·y
template <>
inline constexpr std::size_t kernelBlock<Difference<Arr, Product<Flt, Arr>>> = 4;
// (p + iq)(r + is)
template <>
inline constexpr std::size_t kernelBlock<ComplexProduct> = 4;
// (re·s, im·s)
template <>
inline constexpr std::size_t kernelBlock<ComplexScaled> = 4;
// x / sqrt((|y|² − n1)·c + n0)
template <>
inline constexpr std::size_t kernelBlock<Normalised> = 4;

template <std::size_t Block, class E>
void evaluate(const E& expression, float* target, std::size_t count) {
    std::size_t i = 0;
    if (count >= Block && !expression.reads(AddressRange::of(target, count), count)) {
        for (; i + Block <= count; i += Block) {
            for (std::size_t j = 0; j < Block; j += 4) _mm_storeu_ps(target + i + j, expression.block(i + j));
        }
        for (; i < count; ++i) target[i] = expression.at(i, VectorPath{});
        return;
    }
    for (; i < count; ++i) target[i] = expression.at(i, ElementPath{});
}

inline void copy(const Array& source, float* target, std::size_t count) {
    if (count >= 4 && !source.reads(AddressRange::of(target, count), count)) {
        std::memcpy(target, source.data, count * sizeof(float));
        return;
    }
    for (std::size_t i = 0; i < count; ++i) target[i] = source.data[i];
}

template <std::size_t Block, class E>
void evaluateComplex(const E& expression, float* targetRe, float* targetIm, std::size_t count) {
    std::size_t i = 0;
    const bool overlaps = expression.reads(AddressRange::of(targetRe, count), count) ||
                          expression.reads(AddressRange::of(targetIm, count), count);
    if (count >= Block && !overlaps) {
        for (; i + Block <= count; i += Block) {
            for (std::size_t j = 0; j < Block; j += 4) {
                const ComplexBlock value = expression.block(i + j);
                _mm_storeu_ps(targetRe + i + j, value.re);
                _mm_storeu_ps(targetIm + i + j, value.im);
            }
        }
    }
    for (; i < count; ++i) {
        const ComplexValue value = expression.at(i);
        targetRe[i] = value.re;
        targetIm[i] = value.im;
    }
}

} // namespace vector_expr

using vector_expr::operator+;
using vector_expr::operator-;
using vector_expr::operator*;
using vector_expr::operator/;

// sqrt(re² + im²) of each element.
inline vector_expr::Magnitude magnitude(const SplitComplexView& z) { return {{vector_expr::complexNode(z)}}; }

// re² + im² of each element, as the factor in x·|z|².
inline vector_expr::SquaredMagnitude squaredMagnitude(const SplitComplexView& z) {
    return {vector_expr::complexNode(z)};
}

// exp(x) of each element, by expFloat in blocks and singly alike, so results
// depend neither on the path taken nor on the platform's math library.
template <vector_expr::FloatArray X>
vector_expr::Exponential exponential(const X& x) {
    return {vector_expr::node(x)};
}

// x / sqrt((|y|² − n1)·c + n0) for a SplitComplexView target; with x = y and
// n0 = n1 = 1, c = 0 leaves each value unchanged and c = 1 scales it to unit magnitude.
inline vector_expr::Normalised normalised(const SplitComplexView& x, const SplitComplexView& y, float c,
                                          int n0, int n1) {
    return {vector_expr::complexNode(x), vector_expr::complexNode(y), c, static_cast<float>(n0),
            static_cast<float>(n1)};
}

template <class Expression>
ArrayView& ArrayView::assign(const Expression& expression) {
    static_assert(vector_expr::Operand<Expression>, "not a real-valued vector expression");
    const auto root = vector_expr::node(expression);
    using Root = std::remove_cvref_t<decltype(root)>;
    constexpr std::size_t block = vector_expr::kernelBlock<Root>;
    static_assert(block != 0, "not one of the vector expressions listed in engine/vector_kernels.h");
    if constexpr (std::is_same_v<Root, vector_expr::Array>) {
        vector_expr::copy(root, data_, count_);
    } else {
        vector_expr::evaluate<block>(root, data_, count_);
    }
    return *this;
}

template <class Expression>
SplitComplexView& SplitComplexView::assign(const Expression& expression) {
    static_assert(vector_expr::ComplexNode<Expression>, "not a complex vector expression");
    constexpr std::size_t block = vector_expr::kernelBlock<Expression>;
    vector_expr::evaluateComplex<block>(expression, re_, im_, count_);
    return *this;
}

// (outRe, outIm) := (p + iq)(r + is) over count elements; returns count.
std::size_t complexProduct(float* outRe, float* outIm, const float* p, const float* q, const float* r,
                           const float* s, std::size_t count);

// (outRe, outIm) := (xRe, xIm) / sqrt((yRe² + yIm² − n1)·c + n0) over count
// elements, dividing exactly; returns count.
std::size_t normalise(float* outRe, float* outIm, const float* xRe, const float* xIm, const float* yRe,
                      const float* yIm, float c, int n0, int n1, std::size_t count);

} // namespace zelvane
