#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "engine/avx2_target.h"
#include "engine/band_groups.h"

// Each block's eight bins fit one register; every lane does what the SSE2
// form does, in the same order. A block's bins are loaded once: the slots
// written never overlap the rows read.
ZELVANE_AVX2_BEGIN

namespace zelvane {

void BandGroups::gather(Avx2Lanes, const float* values, std::size_t stride, float* slotValues) const {
    const auto* band = reinterpret_cast<const int*>(slotBand_.data());
    const float* mask = validMask_.data();
    const std::size_t count = slots();
    std::size_t s = 0;
    const __m256i strides = _mm256_set1_epi32(int(stride));
    for (; s + 8 <= count; s += 8) {
        const __m256i indices =
            _mm256_mullo_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(band + s)), strides);
        const __m256 v = _mm256_i32gather_ps(values, indices, sizeof(float));
        _mm256_storeu_ps(slotValues + s, _mm256_and_ps(v, _mm256_loadu_ps(mask + s)));
    }
    // The slots come in whole fours.
    if (s < count) {
        const __m128i indices = _mm_mullo_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(band + s)),
                                                _mm256_castsi256_si128(strides));
        const __m128 v = _mm_i32gather_ps(values, indices, sizeof(float));
        _mm_storeu_ps(slotValues + s, _mm_and_ps(v, _mm_loadu_ps(mask + s)));
    }
}

void BandGroups::read(Avx2Lanes, const float* rowReal, const float* rowImag, float* slotsReal,
                      float* slotsImag) const {
    const float* upper = upperShare_.data();
    const float* lower = lowerShare_.data();
    for (const Block& block : blocks_) {
        // Lane 0 holds the group below the block's first bin; lanes 0-7 take
        // one register, lane 8 is read alone. Every step reads the same bins,
        // loaded once.
        const float* real = rowReal + block.firstBin + guard_ - 1;
        const float* imag = rowImag + block.firstBin + guard_ - 1;
        const __m256 realLow = _mm256_loadu_ps(real);
        const __m256 realHigh = _mm256_loadu_ps(real + 1);
        const __m256 imagLow = _mm256_loadu_ps(imag);
        const __m256 imagHigh = _mm256_loadu_ps(imag + 1);
        const float lastRealLow = real[kWidth];
        const float lastRealHigh = real[kWidth + 1];
        const float lastImagLow = imag[kWidth];
        const float lastImagHigh = imag[kWidth + 1];
        const std::size_t end = block.offset + block.steps * kStride;
        for (std::size_t slot = block.offset; slot < end; slot += kStride) {
            const __m256 f = _mm256_loadu_ps(upper + slot);
            const __m256 g = _mm256_loadu_ps(lower + slot);
            _mm256_storeu_ps(slotsReal + slot,
                             _mm256_add_ps(_mm256_mul_ps(g, realLow), _mm256_mul_ps(f, realHigh)));
            _mm256_storeu_ps(slotsImag + slot,
                             _mm256_add_ps(_mm256_mul_ps(g, imagLow), _mm256_mul_ps(f, imagHigh)));
            const float lastUpper = upper[slot + kWidth];
            const float lastLower = lower[slot + kWidth];
            slotsReal[slot + kWidth] = lastLower * lastRealLow + lastUpper * lastRealHigh;
            slotsImag[slot + kWidth] = lastLower * lastImagLow + lastUpper * lastImagHigh;
        }
    }
}

void BandGroups::read(Avx2Lanes, const float* row, float* slotValues) const {
    const float* upper = upperShare_.data();
    const float* lower = lowerShare_.data();
    for (const Block& block : blocks_) {
        const float* values = row + block.firstBin + guard_ - 1;
        const __m256 low = _mm256_loadu_ps(values);
        const __m256 high = _mm256_loadu_ps(values + 1);
        const float lastLow = values[kWidth];
        const float lastHigh = values[kWidth + 1];
        const std::size_t end = block.offset + block.steps * kStride;
        for (std::size_t slot = block.offset; slot < end; slot += kStride) {
            _mm256_storeu_ps(slotValues + slot,
                             _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(lower + slot), low),
                                           _mm256_mul_ps(_mm256_loadu_ps(upper + slot), high)));
            slotValues[slot + kWidth] = lower[slot + kWidth] * lastLow + upper[slot + kWidth] * lastHigh;
        }
    }
}

void BandGroups::spread(Avx2Lanes, const float* slotsReal, const float* slotsImag, float* rowReal,
                        float* rowImag, Onto onto) const {
    const float* upper = upperShare_.data();
    const float* lower = lowerShare_.data();
    for (const Block& block : blocks_) {
        float* real = rowReal + block.firstBin + guard_;
        float* imag = rowImag + block.firstBin + guard_;
        __m256 sumReal = onto == Onto::zeros ? _mm256_setzero_ps() : _mm256_loadu_ps(real);
        __m256 sumImag = onto == Onto::zeros ? _mm256_setzero_ps() : _mm256_loadu_ps(imag);
        // Bin k + i takes the upper shares of lane i, then the lower shares of lane i + 1.
        for (std::size_t step = 0; step < block.upperSteps; ++step) {
            const std::size_t slot = block.offset + step * kStride;
            const __m256 f = _mm256_loadu_ps(upper + slot);
            sumReal = _mm256_add_ps(sumReal, _mm256_mul_ps(_mm256_loadu_ps(slotsReal + slot), f));
            sumImag = _mm256_add_ps(sumImag, _mm256_mul_ps(_mm256_loadu_ps(slotsImag + slot), f));
        }
        for (std::size_t step = 0; step < block.lowerSteps; ++step) {
            const std::size_t slot = block.offset + step * kStride + 1;
            const __m256 g = _mm256_loadu_ps(lower + slot);
            sumReal = _mm256_add_ps(sumReal, _mm256_mul_ps(_mm256_loadu_ps(slotsReal + slot), g));
            sumImag = _mm256_add_ps(sumImag, _mm256_mul_ps(_mm256_loadu_ps(slotsImag + slot), g));
        }
        _mm256_storeu_ps(real, sumReal);
        _mm256_storeu_ps(imag, sumImag);
    }
}

void BandGroups::spread(Avx2Lanes, const float* slotValues, float* row, Onto onto) const {
    const float* upper = upperShare_.data();
    const float* lower = lowerShare_.data();
    for (const Block& block : blocks_) {
        float* target = row + block.firstBin + guard_;
        __m256 sum = onto == Onto::zeros ? _mm256_setzero_ps() : _mm256_loadu_ps(target);
        for (std::size_t step = 0; step < block.upperSteps; ++step) {
            const std::size_t slot = block.offset + step * kStride;
            sum = _mm256_add_ps(
                sum, _mm256_mul_ps(_mm256_loadu_ps(slotValues + slot), _mm256_loadu_ps(upper + slot)));
        }
        for (std::size_t step = 0; step < block.lowerSteps; ++step) {
            const std::size_t slot = block.offset + step * kStride + 1;
            sum = _mm256_add_ps(
                sum, _mm256_mul_ps(_mm256_loadu_ps(slotValues + slot), _mm256_loadu_ps(lower + slot)));
        }
        _mm256_storeu_ps(target, sum);
    }
}

} // namespace zelvane

ZELVANE_AVX2_END
