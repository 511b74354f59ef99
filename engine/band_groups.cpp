/*
 * Lays the bands out in slots and moves values between band slots and bin rows with SSE2. build
 * groups the bands by their lower bin into blocks of eight target bins and records each slot's
 * band, validity mask and bin shares. gather then fills slots from band arrays; read interpolates
 * slot values off bin rows, and spread adds slot values back onto them. Each operation walks the
 * blocks in order over rows that hold bin k at position k + guard_, so build must run before any
 * of them.
 */
#include "engine/band_groups.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace zelvane {

namespace {

// All bits set: a padding mask that keeps a lane.
float allOnes() {
    // As a float this pattern is a NaN; it is only ever used through _mm_and_ps, where just the
    // bits matter.
    const std::uint32_t bits = 0xFFFFFFFFu;
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

} // namespace

void BandGroups::build(const std::uint64_t* binIndex, const float* binFraction, std::size_t count,
                       std::size_t guard) {
    guard_ = guard;
    // With no bands there are no blocks, slots() and rowReach() stay 0, and every operation below
    // does nothing.
    if (count == 0) return;
    const std::size_t firstBin = binIndex[0];
    const std::size_t lastBin = binIndex[count - 1];
    // groupBegin[b - firstBin]: the first band whose bin is b or above.
    std::vector<std::size_t> groupBegin(lastBin - firstBin + 2);
    // b runs to lastBin + 1 so that begin(lastBin + 1) exists for size(); j only moves forward, so
    // the table is filled in one pass.
    for (std::size_t b = firstBin, j = 0; b <= lastBin + 1; ++b) {
        while (j < count && binIndex[j] < b) ++j;
        groupBegin[b - firstBin] = j;
    }
    auto begin = [&](std::size_t bin) { return groupBegin[bin - firstBin]; };
    // The number of bands whose bin is exactly bin, and 0 outside [firstBin, lastBin], which
    // covers lane 0 of the first block (bin firstBin - 1) and lanes past lastBin.
    auto size = [&](std::ptrdiff_t bin) -> std::size_t {
        if (bin < std::ptrdiff_t(firstBin) || bin > std::ptrdiff_t(lastBin)) return 0;
        return begin(std::size_t(bin) + 1) - begin(std::size_t(bin));
    };

    std::size_t total = 0;
    std::size_t lastFirstBin = firstBin;
    // Example: bins {3, 3, 4, 10} give blocks at k = 3 and k = 11; the second exists only so that
    // bin 11 can take the upper share of the band at bin 10 (its lane 0).
    for (std::size_t k = firstBin; k <= lastBin + 1; k += kWidth) {
        Block block{k, total, 0, 0, 0};
        for (std::size_t lane = 0; lane < kStride; ++lane) {
            const std::size_t bands = size(std::ptrdiff_t(k + lane) - 1);
            // Lanes 0-7 send upper shares to bins k..k+7 and lanes 1-8 send lower shares to them,
            // so the two step counts can differ; in the example block 3 has 2 and 2, block 11 has
            // 1 and 0.
            if (lane < kWidth) block.upperSteps = std::max(block.upperSteps, bands);
            if (lane > 0) block.lowerSteps = std::max(block.lowerSteps, bands);
        }
        block.steps = std::max(block.upperSteps, block.lowerSteps);
        blocks_.pushBack(block);
        // Each step takes kStride slots; in the example block 3 gets offset 0 and 18 slots, block
        // 11 offset 18 and 9, and the total of 27 is then raised to 28.
        total += block.steps * kStride;
        // The read of the last block loads up to position lastFirstBin + guard + 8, which is why
        // rowReach_ ends one past it at lastFirstBin + guard + kWidth + 1.
        lastFirstBin = k;
    }
    // Whole fours, so that element-wise passes over the slots need no remainder.
    total = (total + 3) / 4 * 4;
    // The last block reads the bin pair of its last lane.
    rowReach_ = lastFirstBin + guard + kWidth + 1;

    // Slots the loop below never writes are the padding: a group shorter than the block's steps,
    // plus up to three rounding slots after the last block.
    slotBand_.resize(total);
    validMask_.resize(total);
    upperShare_.resize(total);
    lowerShare_.resize(total);
    bandSlot_.resize(count);
    const float keep = allOnes();
    for (const Block& block : blocks_) {
        for (std::size_t lane = 0; lane < kStride; ++lane) {
            // Lane 0 repeats the group in lane 8 of the previous block (both are bin k - 1);
            // spread takes only its upper share here and only its lower share there, so each share
            // is still added once.
            const std::ptrdiff_t bin = std::ptrdiff_t(block.firstBin + lane) - 1;
            const std::size_t bands = size(bin);
            for (std::size_t step = 0; step < bands; ++step) {
                const std::size_t band = begin(std::size_t(bin)) + step;
                const std::size_t slot = block.offset + step * kStride + lane;
                slotBand_[slot] = std::uint32_t(band);
                validMask_[slot] = keep;
                upperShare_[slot] = binFraction[band];
                lowerShare_[slot] = 1.0f - binFraction[band];
                // A band held in two blocks keeps the slot of the later one; in the example the
                // band at bin 10 sits in slots 8 and 18 and bandSlots() gives 18.
                bandSlot_[band] = std::uint32_t(slot);
            }
        }
    }
}

void BandGroups::gather(Sse2Lanes, const float* values, std::size_t stride, float* slotValues) const {
    const std::uint32_t* band = slotBand_.data();
    const float* mask = validMask_.data();
    for (std::size_t s = 0; s < slots(); s += 4) {
        // Padding slots still load values at their stored band index; the and with the mask zeroes
        // them even when that value is infinite or NaN, which a multiply by a zero share would
        // not.
        const __m128 v = _mm_setr_ps(values[band[s] * stride], values[band[s + 1] * stride],
                                     values[band[s + 2] * stride], values[band[s + 3] * stride]);
        _mm_storeu_ps(slotValues + s, _mm_and_ps(v, _mm_loadu_ps(mask + s)));
    }
}

void BandGroups::read(Sse2Lanes, const float* rowReal, const float* rowImag, float* slotsReal,
                      float* slotsImag) const {
    const float* upper = upperShare_.data();
    const float* lower = lowerShare_.data();
    // Lanes 0-3, 4-7 and 5-8 of a step; 5-7 are read twice alike. Every step
    // of a block reads the same bins, loaded once: the slots written never
    // overlap the rows read.
    constexpr std::size_t kLanes[] = {0, 4, 5};
    for (const Block& block : blocks_) {
        // Lane 0 holds the group below the block's first bin.
        const float* real = rowReal + block.firstBin + guard_ - 1;
        const float* imag = rowImag + block.firstBin + guard_ - 1;
        __m128 realLow[3];
        __m128 realHigh[3];
        __m128 imagLow[3];
        __m128 imagHigh[3];
        // Offsets 0, 4 and 5 with four lanes each cover all nine lanes; low holds each lane's
        // lower bin and high, one position on, its upper bin.
        for (std::size_t k = 0; k < 3; ++k) {
            realLow[k] = _mm_loadu_ps(real + kLanes[k]);
            realHigh[k] = _mm_loadu_ps(real + kLanes[k] + 1);
            imagLow[k] = _mm_loadu_ps(imag + kLanes[k]);
            imagHigh[k] = _mm_loadu_ps(imag + kLanes[k] + 1);
        }
        // Only the block's own slots are written; the rounding slots after the last block are left
        // as they are.
        const std::size_t end = block.offset + block.steps * kStride;
        for (std::size_t slot = block.offset; slot < end; slot += kStride) {
            for (std::size_t k = 0; k < 3; ++k) {
                const std::size_t lane = slot + kLanes[k];
                const __m128 f = _mm_loadu_ps(upper + lane);
                const __m128 g = _mm_loadu_ps(lower + lane);
                _mm_storeu_ps(slotsReal + lane,
                              _mm_add_ps(_mm_mul_ps(g, realLow[k]), _mm_mul_ps(f, realHigh[k])));
                _mm_storeu_ps(slotsImag + lane,
                              _mm_add_ps(_mm_mul_ps(g, imagLow[k]), _mm_mul_ps(f, imagHigh[k])));
            }
        }
    }
}

// The same lower·low + upper·high sum as the complex read, for one row.
void BandGroups::read(Sse2Lanes, const float* row, float* slotValues) const {
    const float* upper = upperShare_.data();
    const float* lower = lowerShare_.data();
    constexpr std::size_t kLanes[] = {0, 4, 5};
    for (const Block& block : blocks_) {
        const float* values = row + block.firstBin + guard_ - 1;
        __m128 low[3];
        __m128 high[3];
        for (std::size_t k = 0; k < 3; ++k) {
            low[k] = _mm_loadu_ps(values + kLanes[k]);
            high[k] = _mm_loadu_ps(values + kLanes[k] + 1);
        }
        const std::size_t end = block.offset + block.steps * kStride;
        for (std::size_t slot = block.offset; slot < end; slot += kStride) {
            for (std::size_t k = 0; k < 3; ++k) {
                const std::size_t lane = slot + kLanes[k];
                _mm_storeu_ps(slotValues + lane, _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(lower + lane), low[k]),
                                                            _mm_mul_ps(_mm_loadu_ps(upper + lane), high[k])));
            }
        }
    }
}

void BandGroups::spread(Sse2Lanes, const float* slotsReal, const float* slotsImag, float* rowReal,
                        float* rowImag, Onto onto) const {
    const float* upper = upperShare_.data();
    const float* lower = lowerShare_.data();
    // Blocks cover disjoint runs of eight bins, so each bin a block targets is loaded, summed and
    // stored exactly once per call; bins outside every block are left untouched.
    for (const Block& block : blocks_) {
        float* real = rowReal + block.firstBin + guard_;
        float* imag = rowImag + block.firstBin + guard_;
        // Onto::zeros starts the sums at zero instead of loading the targets.
        const bool zeros = onto == Onto::zeros;
        __m128 real0 = zeros ? _mm_setzero_ps() : _mm_loadu_ps(real);
        __m128 real1 = zeros ? _mm_setzero_ps() : _mm_loadu_ps(real + 4);
        __m128 imag0 = zeros ? _mm_setzero_ps() : _mm_loadu_ps(imag);
        __m128 imag1 = zeros ? _mm_setzero_ps() : _mm_loadu_ps(imag + 4);
        // Bin k + i takes the upper shares of lane i, then the lower shares of lane i + 1.
        for (std::size_t step = 0; step < block.upperSteps; ++step) {
            const std::size_t slot = block.offset + step * kStride;
            const __m128 f0 = _mm_loadu_ps(upper + slot);
            const __m128 f1 = _mm_loadu_ps(upper + slot + 4);
            real0 = _mm_add_ps(real0, _mm_mul_ps(_mm_loadu_ps(slotsReal + slot), f0));
            real1 = _mm_add_ps(real1, _mm_mul_ps(_mm_loadu_ps(slotsReal + slot + 4), f1));
            imag0 = _mm_add_ps(imag0, _mm_mul_ps(_mm_loadu_ps(slotsImag + slot), f0));
            imag1 = _mm_add_ps(imag1, _mm_mul_ps(_mm_loadu_ps(slotsImag + slot + 4), f1));
        }
        // The +1 shifts to lanes 1-8, so register lane i adds the lower share of the group at bin
        // k + i.
        for (std::size_t step = 0; step < block.lowerSteps; ++step) {
            const std::size_t slot = block.offset + step * kStride + 1;
            const __m128 g0 = _mm_loadu_ps(lower + slot);
            const __m128 g1 = _mm_loadu_ps(lower + slot + 4);
            real0 = _mm_add_ps(real0, _mm_mul_ps(_mm_loadu_ps(slotsReal + slot), g0));
            real1 = _mm_add_ps(real1, _mm_mul_ps(_mm_loadu_ps(slotsReal + slot + 4), g1));
            imag0 = _mm_add_ps(imag0, _mm_mul_ps(_mm_loadu_ps(slotsImag + slot), g0));
            imag1 = _mm_add_ps(imag1, _mm_mul_ps(_mm_loadu_ps(slotsImag + slot + 4), g1));
        }
        // The eight sums overwrite bins k..k+7 in a single store each.
        _mm_storeu_ps(real, real0);
        _mm_storeu_ps(real + 4, real1);
        _mm_storeu_ps(imag, imag0);
        _mm_storeu_ps(imag + 4, imag1);
    }
}

// The same upper-then-lower summation as the complex spread, for one row.
void BandGroups::spread(Sse2Lanes, const float* slotValues, float* row, Onto onto) const {
    const float* upper = upperShare_.data();
    const float* lower = lowerShare_.data();
    for (const Block& block : blocks_) {
        float* target = row + block.firstBin + guard_;
        __m128 sum0 = onto == Onto::zeros ? _mm_setzero_ps() : _mm_loadu_ps(target);
        __m128 sum1 = onto == Onto::zeros ? _mm_setzero_ps() : _mm_loadu_ps(target + 4);
        for (std::size_t step = 0; step < block.upperSteps; ++step) {
            const std::size_t slot = block.offset + step * kStride;
            sum0 = _mm_add_ps(sum0, _mm_mul_ps(_mm_loadu_ps(slotValues + slot), _mm_loadu_ps(upper + slot)));
            sum1 = _mm_add_ps(
                sum1, _mm_mul_ps(_mm_loadu_ps(slotValues + slot + 4), _mm_loadu_ps(upper + slot + 4)));
        }
        for (std::size_t step = 0; step < block.lowerSteps; ++step) {
            const std::size_t slot = block.offset + step * kStride + 1;
            sum0 = _mm_add_ps(sum0, _mm_mul_ps(_mm_loadu_ps(slotValues + slot), _mm_loadu_ps(lower + slot)));
            sum1 = _mm_add_ps(
                sum1, _mm_mul_ps(_mm_loadu_ps(slotValues + slot + 4), _mm_loadu_ps(lower + slot + 4)));
        }
        _mm_storeu_ps(target, sum0);
        _mm_storeu_ps(target + 4, sum1);
    }
}

} // namespace zelvane
