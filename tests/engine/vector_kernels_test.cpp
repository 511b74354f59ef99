#include "engine/vector_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace zelvane {
namespace {

constexpr float a = 0.75f;
constexpr float b = 1.25f;
constexpr float c = 0.375f;
constexpr int n = 3;

constexpr std::size_t counts[] = {0, 1, 3, 7, 8, 15, 16, 17, 20, 33};

std::uint32_t bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Distance in representable floats between two finite values of one sign.
std::uint32_t ulpDistance(float x, float y) {
    const std::uint32_t bx = bitsOf(x), by = bitsOf(y);
    return bx > by ? bx - by : by - bx;
}

// The refined reciprocal is off by its estimate's squared error (at most
// (1.5 * 2^-12)^2, about one unit) plus three roundings; the numerator and a
// following product or sum add one rounding each. An ulp is 2^-24 to 2^-23 of
// the value, so the relative bound of about 3 * 2^-23 spans up to 6 ulp.
constexpr std::uint32_t refinedUlps = 6;

enum class Layout { Separate, InPlace, Shifted };

// Scratch memory holding a target and four operand arrays, each at an odd
// float offset so no SSE load or store is aligned. Operands hold positive
// values in ranges that keep differences and quotients free of cancellation.
class Arena {
public:
    static constexpr std::size_t stride = 48;

    Arena() : memory_(6 * stride) {
        std::mt19937 random(1234);
        std::uniform_real_distribution<float> high(2.0f, 3.0f), low(0.5f, 1.0f);
        for (std::size_t i = 0; i < memory_.size(); ++i) {
            const std::size_t region = i / stride;
            memory_[i] = region == 0 ? -7.0f : region == 1 ? high(random) : low(random);
        }
    }

    float* region(std::size_t index) { return memory_.data() + index * stride + 2 * index + 1; }
    float* x() { return region(1); }
    float* y() { return region(2); }
    float* z() { return region(3); }
    float* w() { return region(4); }

    float* target(Layout layout) {
        switch (layout) {
        case Layout::Separate:
            return region(0);
        case Layout::InPlace:
            return x();
        case Layout::Shifted:
            return x() + 1;
        }
        return nullptr;
    }

    std::size_t offsetOf(const float* pointer) const {
        return static_cast<std::size_t>(pointer - memory_.data());
    }
    const std::vector<float>& memory() const { return memory_; }

private:
    std::vector<float> memory_;
};

struct Operands {
    ArrayView x, y, z, w;

    Operands(Arena& arena, std::size_t count)
        : x(arena.x(), count), y(arena.y(), count), z(arena.z(), count), w(arena.w(), count) {}
    SplitComplexView xy() const { return {x.data(), y.data(), x.size()}; }
    SplitComplexView zw() const { return {z.data(), w.data(), z.size()}; }
};

struct Raw {
    const float *x, *y, *z, *w;
};

struct RealKernel {
    const char* formula;
    void (*run)(ArrayView target, const Operands& operands);
    float (*reference)(const Raw& operands, std::size_t i);
    std::size_t refinedBlock; // 0: every element is exact
    bool refinedThroughout;   // 1/c taken once: refined for all elements on the vector path
};

const RealKernel realKernels[] = {
    {"sqrt(|xy|^2)", [](ArrayView t, const Operands& o) { t.assign(magnitude(o.xy())); },
     [](const Raw& r, std::size_t i) { return std::sqrt(r.x[i] * r.x[i] + r.y[i] * r.y[i]); }, 0, false},
    {"a + b*x", [](ArrayView t, const Operands& o) { t.assign(a + b * o.x); },
     [](const Raw& r, std::size_t i) { return a + b * r.x[i]; }, 0, false},
    {"x + y", [](ArrayView t, const Operands& o) { t.assign(o.x + o.y); },
     [](const Raw& r, std::size_t i) { return r.x[i] + r.y[i]; }, 0, false},
    {"x + c", [](ArrayView t, const Operands& o) { t.assign(o.x + c); },
     [](const Raw& r, std::size_t i) { return r.x[i] + c; }, 0, false},
    {"exp(x)", [](ArrayView t, const Operands& o) { t.assign(exponential(o.x)); },
     [](const Raw& r, std::size_t i) { return expFloat(r.x[i]); }, 0, false},
    {"x*y", [](ArrayView t, const Operands& o) { t.assign(o.x * o.y); },
     [](const Raw& r, std::size_t i) { return r.x[i] * r.y[i]; }, 0, false},
    {"c*x", [](ArrayView t, const Operands& o) { t.assign(c * o.x); },
     [](const Raw& r, std::size_t i) { return c * r.x[i]; }, 0, false},
    {"x*|zw|^2", [](ArrayView t, const Operands& o) { t.assign(o.x * squaredMagnitude(o.zw())); },
     [](const Raw& r, std::size_t i) { return r.x[i] * (r.z[i] * r.z[i] + r.w[i] * r.w[i]); }, 0, false},
    {"x", [](ArrayView t, const Operands& o) { t.assign(o.x); },
     [](const Raw& r, std::size_t i) { return r.x[i]; }, 0, false},
    {"x - y", [](ArrayView t, const Operands& o) { t.assign(o.x - o.y); },
     [](const Raw& r, std::size_t i) { return r.x[i] - r.y[i]; }, 0, false},
    {"x - c", [](ArrayView t, const Operands& o) { t.assign(o.x - c); },
     [](const Raw& r, std::size_t i) { return r.x[i] - c; }, 0, false},
    {"a*x + b*y", [](ArrayView t, const Operands& o) { t.assign(a * o.x + b * o.y); },
     [](const Raw& r, std::size_t i) { return a * r.x[i] + b * r.y[i]; }, 0, false},
    {"(x - y)/c + z", [](ArrayView t, const Operands& o) { t.assign((o.x - o.y) / c + o.z); },
     [](const Raw& r, std::size_t i) { return (r.x[i] - r.y[i]) * (1.0f / c) + r.z[i]; }, 8, true},
    {"x*y + z", [](ArrayView t, const Operands& o) { t.assign(o.x * o.y + o.z); },
     [](const Raw& r, std::size_t i) { return r.x[i] * r.y[i] + r.z[i]; }, 0, false},
    {"c*x + y", [](ArrayView t, const Operands& o) { t.assign(c * o.x + o.y); },
     [](const Raw& r, std::size_t i) { return c * r.x[i] + r.y[i]; }, 0, false},
    {"(x - y)*z + w", [](ArrayView t, const Operands& o) { t.assign((o.x - o.y) * o.z + o.w); },
     [](const Raw& r, std::size_t i) { return (r.x[i] - r.y[i]) * r.z[i] + r.w[i]; }, 0, false},
    {"(a + x)/(b + y)", [](ArrayView t, const Operands& o) { t.assign((a + o.x) / (b + o.y)); },
     [](const Raw& r, std::size_t i) { return (a + r.x[i]) / (b + r.y[i]); }, 8, false},
    {"n/(x + c)", [](ArrayView t, const Operands& o) { t.assign(n / (o.x + c)); },
     [](const Raw& r, std::size_t i) { return static_cast<float>(n) / (r.x[i] + c); }, 16, false},
    {"c/(x + n)", [](ArrayView t, const Operands& o) { t.assign(c / (o.x + n)); },
     [](const Raw& r, std::size_t i) { return c / (r.x[i] + static_cast<float>(n)); }, 16, false},
    {"x/y", [](ArrayView t, const Operands& o) { t.assign(o.x / o.y); },
     [](const Raw& r, std::size_t i) { return r.x[i] / r.y[i]; }, 16, false},
    {"x/(n + y)", [](ArrayView t, const Operands& o) { t.assign(o.x / (n + o.y)); },
     [](const Raw& r, std::size_t i) { return r.x[i] / (static_cast<float>(n) + r.y[i]); }, 8, false},
    {"x/(c + y)", [](ArrayView t, const Operands& o) { t.assign(o.x / (c + o.y)); },
     [](const Raw& r, std::size_t i) { return r.x[i] / (c + r.y[i]); }, 16, false},
    {"(x + y)*z", [](ArrayView t, const Operands& o) { t.assign((o.x + o.y) * o.z); },
     [](const Raw& r, std::size_t i) { return (r.x[i] + r.y[i]) * r.z[i]; }, 0, false},
    {"(a*x + b)*y", [](ArrayView t, const Operands& o) { t.assign((a * o.x + b) * o.y); },
     [](const Raw& r, std::size_t i) { return (a * r.x[i] + b) * r.y[i]; }, 0, false},
    {"(a + x)/(b + y)*z", [](ArrayView t, const Operands& o) { t.assign((a + o.x) / (b + o.y) * o.z); },
     [](const Raw& r, std::size_t i) { return (a + r.x[i]) / (b + r.y[i]) * r.z[i]; }, 8, false},
    {"x/y*z", [](ArrayView t, const Operands& o) { t.assign(o.x / o.y * o.z); },
     [](const Raw& r, std::size_t i) { return r.x[i] / r.y[i] * r.z[i]; }, 8, false},
    {"x*y + c - z", [](ArrayView t, const Operands& o) { t.assign(o.x * o.y + c - o.z); },
     [](const Raw& r, std::size_t i) { return r.x[i] * r.y[i] + c - r.z[i]; }, 0, false},
    {"x/y - c", [](ArrayView t, const Operands& o) { t.assign(o.x / o.y - c); },
     [](const Raw& r, std::size_t i) { return r.x[i] / r.y[i] - c; }, 16, false},
    {"x - c*y", [](ArrayView t, const Operands& o) { t.assign(o.x - c * o.y); },
     [](const Raw& r, std::size_t i) { return r.x[i] - c * r.y[i]; }, 0, false},
};

// Which target elements may come from a refined reciprocal: the whole blocks
// of a quotient kernel on the vector path, or all of them for the kernel that
// takes 1/c once.
bool mayBeRefined(const RealKernel& kernel, Layout layout, std::size_t count, std::size_t i) {
    if (kernel.refinedBlock == 0 || layout != Layout::Separate || count < kernel.refinedBlock) return false;
    return kernel.refinedThroughout || i < count / kernel.refinedBlock * kernel.refinedBlock;
}

void checkRealKernel(const RealKernel& kernel, Layout layout, std::size_t count) {
    Arena expected;
    const Raw raw{expected.x(), expected.y(), expected.z(), expected.w()};
    float* expectedTarget = expected.target(layout);
    for (std::size_t i = 0; i < count; ++i) expectedTarget[i] = kernel.reference(raw, i);

    Arena arena;
    float* target = arena.target(layout);
    kernel.run(ArrayView(target, count), Operands(arena, count));

    // Everything outside the target must be untouched, so the whole arena is compared.
    const std::size_t first = arena.offsetOf(target);
    for (std::size_t k = 0; k < arena.memory().size(); ++k) {
        const float got = arena.memory()[k];
        const float want = expected.memory()[k];
        const bool inTarget = k >= first && k - first < count;
        if (inTarget && mayBeRefined(kernel, layout, count, k - first)) {
            EXPECT_LE(ulpDistance(got, want), refinedUlps)
                << kernel.formula << " count " << count << " element " << k - first << ": " << got << " vs "
                << want;
        } else {
            EXPECT_EQ(bitsOf(got), bitsOf(want)) << kernel.formula << " layout " << static_cast<int>(layout)
                                                 << " count " << count << " at " << k;
        }
    }
}

TEST(VectorKernels, RealKernelsMatchAnAscendingScalarLoop) {
    for (const RealKernel& kernel : realKernels) {
        for (Layout layout : {Layout::Separate, Layout::InPlace, Layout::Shifted}) {
            for (std::size_t count : counts) checkRealKernel(kernel, layout, count);
        }
    }
}

TEST(VectorKernels, QuotientOf20UsesRefinedBlocksThenExactDivision) {
    Arena arena;
    float* target = arena.target(Layout::Separate);
    ArrayView(target, 20).assign(ArrayView(arena.x(), 20) / ArrayView(arena.y(), 20));
    for (std::size_t i = 0; i < 20; ++i) {
        const float exact = arena.x()[i] / arena.y()[i];
        if (i < 16) {
            EXPECT_LE(ulpDistance(target[i], exact), refinedUlps) << i;
        } else {
            EXPECT_EQ(target[i], exact) << i;
        }
    }
}

TEST(VectorKernels, ZeroDenominatorsGiveNonFiniteOnBothPaths) {
    std::vector<float> numerators(20, 1.5f), zeros(20, 0.0f), output(20, 0.0f);
    ArrayView x(numerators.data(), 20), y(zeros.data(), 20);

    ArrayView(output.data(), 20).assign(x / y);
    for (std::size_t i = 0; i < 20; ++i) {
        EXPECT_FALSE(std::isfinite(output[i])) << i;
        if (i < 16) {
            EXPECT_TRUE(std::isnan(output[i])) << i;
        }
    }

    ArrayView(output.data(), 20).assign((a + x) / (0.0f + y) * x); // vector blocks of 8
    for (std::size_t i = 0; i < 20; ++i) EXPECT_FALSE(std::isfinite(output[i])) << i;

    x.assign(x / y); // in place: element by element, exact division
    for (float value : numerators) EXPECT_TRUE(std::isinf(value));
}

struct ComplexKernel {
    const char* formula;
    void (*run)(SplitComplexView target, const Operands& operands);
    void (*reference)(const Raw& operands, std::size_t i, float& re, float& im);
};

constexpr float normalisation = 0.3f;

// (x + iy)(z + iw)
void complexProductReference(const Raw& r, std::size_t i, float& re, float& im) {
    const float p = r.x[i], q = r.y[i], s = r.z[i], u = r.w[i];
    re = p * s - q * u;
    im = p * u + q * s;
}

// (x + iy) / sqrt((|z + iw|² − 1)·0.3 + 2)
void normalisedReference(const Raw& r, std::size_t i, float& re, float& im) {
    const float root = std::sqrt((r.z[i] * r.z[i] + r.w[i] * r.w[i] - 1.0f) * normalisation + 2.0f);
    re = r.x[i] / root;
    im = r.y[i] / root;
}

const ComplexKernel complexKernels[] = {
    {"xy * zw", [](SplitComplexView t, const Operands& o) { t.assign(o.xy() * o.zw()); },
     complexProductReference},
    {"complexProduct",
     [](SplitComplexView t, const Operands& o) {
         EXPECT_EQ(
             complexProduct(t.real(), t.imag(), o.x.data(), o.y.data(), o.z.data(), o.w.data(), t.size()),
             t.size());
     },
     complexProductReference},
    {"xy * z", [](SplitComplexView t, const Operands& o) { t.assign(o.xy() * o.z); },
     [](const Raw& r, std::size_t i, float& re, float& im) {
         const float s = r.z[i];
         re = r.x[i] * s;
         im = r.y[i] * s;
     }},
    {"normalised",
     [](SplitComplexView t, const Operands& o) { t.assign(normalised(o.xy(), o.zw(), normalisation, 2, 1)); },
     normalisedReference},
    {"normalise",
     [](SplitComplexView t, const Operands& o) {
         const std::size_t written = normalise(t.real(), t.imag(), o.x.data(), o.y.data(), o.z.data(),
                                               o.w.data(), normalisation, 2, 1, t.size());
         EXPECT_EQ(written, t.size());
     },
     normalisedReference},
};

TEST(VectorKernels, ComplexKernelsMatchAnAscendingScalarLoop) {
    for (const ComplexKernel& kernel : complexKernels) {
        for (Layout layout : {Layout::Separate, Layout::InPlace, Layout::Shifted}) {
            for (std::size_t count : counts) {
                // The imaginary target sits beside the real one: the separate region, or y for the
                // overlapping layouts.
                Arena arena;
                Arena expected;
                const auto imagTarget = [layout](Arena& where, float* real) {
                    return layout == Layout::Separate ? where.region(5) : real - where.x() + where.y();
                };
                const Raw raw{expected.x(), expected.y(), expected.z(), expected.w()};
                float* expectedRe = expected.target(layout);
                float* expectedIm = imagTarget(expected, expectedRe);
                for (std::size_t i = 0; i < count; ++i)
                    kernel.reference(raw, i, expectedRe[i], expectedIm[i]);

                float* re = arena.target(layout);
                kernel.run(SplitComplexView(re, imagTarget(arena, re), count), Operands(arena, count));

                for (std::size_t k = 0; k < arena.memory().size(); ++k) {
                    EXPECT_EQ(bitsOf(arena.memory()[k]), bitsOf(expected.memory()[k]))
                        << kernel.formula << " layout " << static_cast<int>(layout) << " count " << count
                        << " at " << k;
                }
            }
        }
    }
}

TEST(VectorKernels, NormaliseInPlaceBlendsTowardUnitMagnitude) {
    std::vector<float> re = {3.0f, 0.6f, -1.0f, 0.0f, 2.0f}, im = {4.0f, 0.8f, 0.0f, -5.0f, 2.0f};
    const std::vector<float> originalRe = re, originalIm = im;

    normalise(re.data(), im.data(), re.data(), im.data(), re.data(), im.data(), 0.0f, 1, 1, re.size());
    EXPECT_EQ(re, originalRe);
    EXPECT_EQ(im, originalIm);

    normalise(re.data(), im.data(), re.data(), im.data(), re.data(), im.data(), 1.0f, 1, 1, re.size());
    for (std::size_t i = 0; i < re.size(); ++i) {
        // One rounding in each square, the sum, the root and the division.
        EXPECT_NEAR(std::hypot(re[i], im[i]), 1.0f, 4 * std::numeric_limits<float>::epsilon()) << i;
        EXPECT_NEAR(std::atan2(im[i], re[i]), std::atan2(originalIm[i], originalRe[i]), 1e-6f) << i;
    }
}

TEST(VectorKernels, ViewsSpanWhatTheyAreBuiltFrom) {
    BumpVector<float> re, im;
    re.resize(10);
    im.resize(12);
    const SplitComplexView split(re, im);
    EXPECT_EQ(split.size(), 10u);
    EXPECT_EQ(split.real(), re.data());
    EXPECT_EQ(split.imag(), im.data());

    const ArrayView view(im);
    EXPECT_EQ(view.size(), 12u);
    EXPECT_EQ(view.data(), im.data());
}

TEST(VectorKernels, BumpVectorsAreOperandsAndTargets) {
    BumpVector<float> x, y, out;
    x.assign(9, 2.0f);
    y.assign(9, 0.5f);
    out.resize(9);
    ArrayView(out).assign(x * y + 1.0f - x);
    for (float value : out) EXPECT_EQ(value, 0.0f);
}

} // namespace
} // namespace zelvane
