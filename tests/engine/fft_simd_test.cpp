#include "engine/fft_simd.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/aligned_memory.h"
#include "tests/support/forced_simd_path.h"
#include "tests/support/random_signal.h"
#include "tests/support/reference_dft.h"

namespace zelvane {
namespace {

using test::randomComplex;
using test::referenceDft;
using test::relativeRmsError;
using test::toDouble;

constexpr double kTolerance = 1e-5;

// n complex values on a 64-byte boundary, viewable as std::complex.
struct Buffer {
    explicit Buffer(std::size_t n) : floats(2 * n), size(n) {}
    float* data() { return floats.data(); }
    std::span<const std::complex<float>> values() const {
        return {reinterpret_cast<const std::complex<float>*>(floats.data()), size};
    }
    void fill(const std::vector<std::complex<float>>& v) {
        std::memcpy(floats.data(), v.data(), 2 * size * sizeof(float));
    }
    AlignedFloats floats;
    std::size_t size;
};

TEST(SimdFft, MatchesReferenceDftAtEveryPowerOfTwo) {
    for (std::size_t n = 16; n <= 8192; n *= 2) {
        SCOPED_TRACE(n);
        const auto fft = SimdFft::create(n);
        ASSERT_NE(fft, nullptr);
        const auto x = randomComplex(n, static_cast<std::uint32_t>(n));
        Buffer input(n), output(n), back(n), work(n);
        input.fill(x);

        fft->transform(input.data(), output.data(), work.data(), FftDirection::forward);
        EXPECT_LT(relativeRmsError(output.values(), referenceDft(toDouble(x), -1)), kTolerance);

        fft->transform(input.data(), back.data(), work.data(), FftDirection::backward);
        EXPECT_LT(relativeRmsError(back.values(), referenceDft(toDouble(x), +1)), kTolerance);

        fft->transform(output.data(), back.data(), work.data(), FftDirection::backward);
        std::vector<std::complex<double>> scaled = toDouble(x);
        for (auto& value : scaled) value *= double(n);
        EXPECT_LT(relativeRmsError(back.values(), scaled), kTolerance);
    }
}

// Sizes 16 and 32 take one sweep over the data, 64 and 128 two, 256 and 512
// three; the parity routes the buffers differently when input is output.
TEST(SimdFft, InPlaceEqualsOutOfPlace) {
    for (const std::size_t n : {16u, 32u, 64u, 128u, 256u, 512u}) {
        for (const FftDirection direction : {FftDirection::forward, FftDirection::backward}) {
            SCOPED_TRACE(n);
            const auto fft = SimdFft::create(n);
            ASSERT_NE(fft, nullptr);
            Buffer separate(n), inPlace(n), work(n);
            inPlace.fill(randomComplex(n, 7));
            fft->transform(inPlace.data(), separate.data(), work.data(), direction);
            fft->transform(inPlace.data(), inPlace.data(), work.data(), direction);
            EXPECT_EQ(std::memcmp(inPlace.data(), separate.data(), 2 * n * sizeof(float)), 0);
        }
    }
}

// The AVX2 passes do per value what the SSE2 passes do: the same bits in
// both directions, at every size and sweep count.
TEST(SimdFft, BothVectorPathsGiveTheSameBits) {
    for (std::size_t n = 16; n <= 8192; n *= 2) {
        for (const FftDirection direction : {FftDirection::forward, FftDirection::backward}) {
            SCOPED_TRACE(n);
            Buffer input(n), onSse2(n), onAvx2(n), work(n);
            input.fill(randomComplex(n, static_cast<std::uint32_t>(n + 3)));
            Buffer* outputs[] = {&onSse2, &onAvx2};
            for (const std::size_t path : {0u, 1u}) {
                const test::ForcedSimdPath forced(test::kBothPaths[path]);
                const auto fft = SimdFft::create(n);
                ASSERT_NE(fft, nullptr);
                fft->transform(input.data(), outputs[path]->data(), work.data(), direction);
            }
            EXPECT_EQ(std::memcmp(onSse2.data(), onAvx2.data(), 2 * n * sizeof(float)), 0);
        }
    }
}

TEST(SimdFft, RefusesSizesOutsideItsRange) {
    for (const std::size_t n : {std::size_t{0}, std::size_t{8}, std::size_t{20}, std::size_t{48},
                                (std::size_t{1} << 26) + 16, std::size_t{1} << 27}) {
        EXPECT_EQ(SimdFft::create(n), nullptr) << n;
    }
}

TEST(AlignedMalloc, Returns64ByteAlignedBlocksAndRefusesUnpaddableSizes) {
    for (const std::size_t size : {1u, 7u, 64u, 1000u}) {
        void* block = alignedMalloc(size);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 64, 0u);
        std::memset(block, 0xab, size);
        alignedFree(block);
    }
    EXPECT_EQ(alignedMalloc(std::numeric_limits<std::size_t>::max() - 10), nullptr);
    alignedFree(nullptr);
}

} // namespace
} // namespace zelvane
