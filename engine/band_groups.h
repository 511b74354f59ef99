#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/bump_allocator.h"
#include "engine/simd_path.h"

namespace zelvane {

// The refined bands laid out in slots so that the bins they are spread onto
// sum eight at a time. Bands are grouped by their lower bin; a block covers
// eight bins, and each of its steps holds one band of nine groups side by
// side: the group below the block's first bin, then the block's own groups,
// zero-padded where a group has fewer bands. Every bin still receives its
// shares in band order (the upper shares of the group below it, then the
// lower shares of its own), so the sums are exactly those of adding the bands
// one by one. Built by the engine's constructor (bump allocator); the
// operations run on the audio thread without allocating.
class BandGroups {
public:
    static constexpr std::size_t kWidth = 8;
    static constexpr std::size_t kStride = kWidth + 1;

    // Lays out the first count bands; binIndex ascends. Rows handed to the
    // operations below hold bin k at position k + guard and reach rowReach().
    void build(const std::uint64_t* binIndex, const float* binFraction, std::size_t count, std::size_t guard);

    std::size_t slots() const { return slotBand_.size(); }
    std::size_t rowReach() const { return rowReach_; }
    // The padding slots as all-ones or all-zero bit patterns, for masking.
    const float* validMask() const { return validMask_.data(); }

    // The operations below come in an SSE2 and an AVX2 form (band_groups_avx2.cpp),
    // chosen by the lane tag; both give the same bits.

    // slotValues[s] = values[stride · band of s], 0 in the padding.
    void gather(Sse2Lanes, const float* values, std::size_t stride, float* slotValues) const;
    void gather(Avx2Lanes, const float* values, std::size_t stride, float* slotValues) const;
    // For each band, one slot that holds it.
    const std::uint32_t* bandSlots() const { return bandSlot_.data(); }
    // Each slot's band read off a pair of bin rows by linear interpolation;
    // the padding reads 0·row, which is 0 for finite rows.
    void read(Sse2Lanes, const float* rowReal, const float* rowImag, float* slotsReal,
              float* slotsImag) const;
    void read(Avx2Lanes, const float* rowReal, const float* rowImag, float* slotsReal,
              float* slotsImag) const;
    // The same for one row of real values.
    void read(Sse2Lanes, const float* row, float* slotValues) const;
    void read(Avx2Lanes, const float* row, float* slotValues) const;
    // What a spread adds to: what the rows hold, or zeros where the rows were
    // cleared just before, which gives the same sums without reading back
    // the zeros while they are still being written.
    enum class Onto { rows, zeros };
    // Adds each band's lower and upper shares of slots (zero in the padding)
    // to its bin pair in the rows.
    void spread(Sse2Lanes, const float* slotsReal, const float* slotsImag, float* rowReal, float* rowImag,
                Onto onto = Onto::rows) const;
    void spread(Avx2Lanes, const float* slotsReal, const float* slotsImag, float* rowReal, float* rowImag,
                Onto onto = Onto::rows) const;
    // The same for one row of real values.
    void spread(Sse2Lanes, const float* slotValues, float* row, Onto onto = Onto::rows) const;
    void spread(Avx2Lanes, const float* slotValues, float* row, Onto onto = Onto::rows) const;

private:
    struct Block {
        std::size_t firstBin;
        std::size_t offset;
        std::size_t steps;
        std::size_t upperSteps;
        std::size_t lowerSteps;
    };

    std::size_t guard_ = 0;
    std::size_t rowReach_ = 0;
    BumpVector<Block> blocks_;
    BumpVector<std::uint32_t> slotBand_;
    BumpVector<float> validMask_;
    // Each slot's share of its upper bin (the bin fraction) and of its lower
    // bin (one minus it); 0 in the padding.
    BumpVector<float> upperShare_;
    BumpVector<float> lowerShare_;
    BumpVector<std::uint32_t> bandSlot_;
};

} // namespace zelvane
