/*
 * Checks BandGroups by comparing it bit for bit with a plain loop that adds each band's value onto
 * two neighbouring row positions. Each band splits its value between its bin and the next one,
 * weighted by its fraction. Each check calls build first, with the bands' bins, fractions and the
 * guard offset. It then gathers band values into slots and either spreads the slots onto rows or
 * reads rows back into slots. Every check runs once on each forced SIMD path, AVX2 and SSE2, with
 * the lanes type that path selects. Slots whose validMask word is zero are padding, and they must
 * hold zeros and belong to no band.
 */
#include "engine/band_groups.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "tests/support/forced_simd_path.h"

namespace zelvane {
namespace {

// Offset added to every bin to get its row position, so bin 3 writes positions 8 and 9. The same
// value is passed to build so the groups and the reference agree.
constexpr std::size_t kGuard = 5;

// Compares the float representations, so 0.0 and -0.0 differ. This is stricter than ==, because
// the tests demand identical rounding, not just close values.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// Bands on bins in ascending order, with their fractions and values; values
// of wildly different sizes, so that any change in the order of a bin's sum
// changes its rounding.
struct Bands {
    std::vector<std::uint64_t> bin;
    std::vector<float> fraction;
    std::vector<float> real;
    std::vector<float> imag;

    // The fixed seed 7 gives every case the same sequence of values. ldexp scales each value by
    // 2^-20 to 2^20, so magnitudes span about twelve orders.
    explicit Bands(std::vector<std::uint64_t> bins) : bin(std::move(bins)) {
        std::mt19937 generator(7);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::uniform_int_distribution<int> exponent(-20, 20);
        for (std::size_t j = 0; j < bin.size(); ++j) {
            fraction.push_back(unit(generator));
            real.push_back(std::ldexp(unit(generator) - 0.5f, exponent(generator)));
            imag.push_back(std::ldexp(unit(generator) - 0.5f, exponent(generator)));
        }
    }
};

struct Case {
    const char* name;
    std::vector<std::uint64_t> bins;
};

std::vector<Case> cases() {
    // Bin b gets 20 - b/2 bands in integer division: bins 0 and 1 get 20 each, and bins 38 and 39
    // get 1 each.
    std::vector<std::uint64_t> crowded;
    for (std::uint64_t b = 0; b < 40; ++b) {
        for (std::uint64_t k = 0; k < 20 - b / 2; ++k) crowded.push_back(b);
    }
    return {
        {"one band", {0}},
        {"from bin 3, with empty bins", {3, 3, 4, 7, 7, 7, 8, 12, 13, 14, 15, 16, 30}},
        {"a block's worth of single bands", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"crowded low bins thinning out", crowded},
    };
}

// Each band's shares added one by one, in band order.
void spreadOneByOne(const Bands& bands, float* real, float* imag) {
    // This is the reference order. For each band in turn, position p gets the share 1 - f and
    // position p + 1 gets f, added onto whatever the row already holds. For example, f = 0.25 puts
    // 0.75 of the value on p and 0.25 on p + 1.
    for (std::size_t j = 0; j < bands.bin.size(); ++j) {
        const std::size_t p = bands.bin[j] + kGuard;
        const float f = bands.fraction[j];
        const float g = 1.0f - f;
        real[p] += bands.real[j] * g;
        imag[p] += bands.imag[j] * g;
        real[p + 1] += bands.real[j] * f;
        imag[p + 1] += bands.imag[j] * f;
    }
}

template <class Lanes>
void expectSpreadGivesOneByOneSums(Lanes lanes) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const Bands bands(c.bins);
        BandGroups groups;
        groups.build(bands.bin.data(), bands.fraction.data(), bands.bin.size(), kGuard);

        // rowReach() must cover position bin + kGuard + 1 for the highest bin, since the reference
        // writes there unchecked.
        std::vector<float> real(groups.rowReach(), 0.0f);
        std::vector<float> imag(groups.rowReach(), 0.0f);
        // Position kGuard + 1 is the second position of a bin-0 band, so in the one-band case this
        // checks that spread adds onto the row instead of overwriting it.
        real[kGuard + 1] = 3.0f; // a row that already holds something
        std::vector<float> expectedReal = real;
        std::vector<float> expectedImag = imag;
        spreadOneByOne(bands, expectedReal.data(), expectedImag.data());

        std::vector<float> slotReal(groups.slots());
        std::vector<float> slotImag(groups.slots());
        // Stride 1 reads the band values as a contiguous array, one per band.
        groups.gather(lanes, bands.real.data(), 1, slotReal.data());
        groups.gather(lanes, bands.imag.data(), 1, slotImag.data());
        groups.spread(lanes, slotReal.data(), slotImag.data(), real.data(), imag.data());
        // Every position is compared, including those no band reaches, so spread must leave
        // untouched positions exactly as they were.
        for (std::size_t p = 0; p < real.size(); ++p) {
            EXPECT_TRUE(sameBits(real[p], expectedReal[p])) << "position " << p;
            EXPECT_TRUE(sameBits(imag[p], expectedImag[p])) << "position " << p;
        }

        // The single-row overload is checked against the real half of the reference, with
        // imaginary output thrown away.
        std::vector<float> row(groups.rowReach(), 0.0f);
        std::vector<float> expectedRow = row;
        std::vector<float> unusedImag = row;
        spreadOneByOne(bands, expectedRow.data(), unusedImag.data());
        groups.spread(lanes, slotReal.data(), row.data());
        for (std::size_t p = 0; p < row.size(); ++p) {
            EXPECT_TRUE(sameBits(row[p], expectedRow[p])) << "position " << p;
        }

        // Onto zeros the sums start from zero: the rows' old values, here
        // stale ones, never enter the bins the bands reach.
        constexpr float kStale = 1e30f;
        // 1e30 would swamp any band value, so an old value leaking into a sum could not go
        // unnoticed.
        std::vector<float> staleReal(groups.rowReach(), kStale);
        std::vector<float> staleImag(groups.rowReach(), kStale);
        std::vector<float> staleRow(groups.rowReach(), kStale);
        std::vector<float> zeroReal(groups.rowReach(), 0.0f);
        std::vector<float> zeroImag(groups.rowReach(), 0.0f);
        spreadOneByOne(bands, zeroReal.data(), zeroImag.data());
        groups.spread(lanes, slotReal.data(), slotImag.data(), staleReal.data(), staleImag.data(),
                      BandGroups::Onto::zeros);
        groups.spread(lanes, slotReal.data(), staleRow.data(), BandGroups::Onto::zeros);
        // Only positions the bands reach are compared, since the other positions are allowed to
        // keep their stale values.
        for (const std::uint64_t bin : bands.bin) {
            for (const std::size_t p : {bin + kGuard, bin + kGuard + 1}) {
                EXPECT_TRUE(sameBits(staleReal[p], zeroReal[p])) << "position " << p;
                EXPECT_TRUE(sameBits(staleImag[p], zeroImag[p])) << "position " << p;
                // The single row was spread from the real slots, so it is compared with the real
                // reference.
                EXPECT_TRUE(sameBits(staleRow[p], zeroReal[p])) << "position " << p;
            }
        }
    }
}

TEST(BandGroups, SpreadGivesTheSumsOfAddingBandsOneByOne) {
    // The lanes type used for the check is chosen from forced.path inside withLanes.
    for (const SimdPath path : test::kBothPaths) {
        const test::ForcedSimdPath forced(path);
        SCOPED_TRACE(forced.path == SimdPath::avx2 ? "AVX2" : "SSE2");
        test::withLanes(forced.path, [](auto lanes) { expectSpreadGivesOneByOneSums(lanes); });
    }
}

template <class Lanes>
void expectGatherAndReadFillSlots(Lanes lanes) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const Bands bands(c.bins);
        BandGroups groups;
        groups.build(bands.bin.data(), bands.fraction.data(), bands.bin.size(), kGuard);

        // Interleaved pairs: the gather reads every second value.
        std::vector<float> pairs;
        // Each band value is followed by -1, so a stride of 2 must pick only the even entries. A
        // -1 in a slot would show a wrong stride.
        for (std::size_t j = 0; j < bands.bin.size(); ++j) {
            pairs.push_back(bands.real[j]);
            pairs.push_back(-1.0f);
        }
        // The -7 fill exposes any slot that gather leaves unwritten, since padding slots must come
        // out as exactly +0.
        std::vector<float> gathered(groups.slots(), -7.0f);
        groups.gather(lanes, pairs.data(), 2, gathered.data());

        std::vector<float> rowReal(groups.rowReach());
        std::vector<float> rowImag(groups.rowReach());
        // Rows hold distinct values at every position (a ramp starting at -3 and 1/(p+1)), so
        // reading the wrong position changes the result.
        for (std::size_t p = 0; p < rowReal.size(); ++p) {
            rowReal[p] = float(p) * 0.25f - 3.0f;
            rowImag[p] = 1.0f / float(p + 1);
        }
        std::vector<float> readReal(groups.slots());
        std::vector<float> readImag(groups.slots());
        std::vector<float> readOne(groups.slots());
        // read is the transpose of spread. Each band's slot gets g * row[p] + f * row[p + 1], and
        // the bit comparison below requires exactly this order of operations.
        groups.read(lanes, rowReal.data(), rowImag.data(), readReal.data(), readImag.data());
        groups.read(lanes, rowReal.data(), readOne.data());

        std::vector<bool> used(groups.slots(), false);
        for (std::size_t j = 0; j < bands.bin.size(); ++j) {
            // bandSlots() maps each band index to the slot that holds its value.
            const std::size_t slot = groups.bandSlots()[j];
            used[slot] = true;
            EXPECT_TRUE(sameBits(gathered[slot], bands.real[j])) << "band " << j;
            const std::size_t p = bands.bin[j] + kGuard;
            const float f = bands.fraction[j];
            const float g = 1.0f - f;
            EXPECT_TRUE(sameBits(readReal[slot], g * rowReal[p] + f * rowReal[p + 1])) << "band " << j;
            EXPECT_TRUE(sameBits(readImag[slot], g * rowImag[p] + f * rowImag[p + 1])) << "band " << j;
            // The single-row read must match the real half of the paired read bit for bit.
            EXPECT_TRUE(sameBits(readOne[slot], readReal[slot])) << "band " << j;
        }
        for (std::size_t s = 0; s < groups.slots(); ++s) {
            std::uint32_t valid;
            // Each validMask entry is read as a 32-bit word through memcpy, and a zero word marks
            // a padding slot.
            std::memcpy(&valid, groups.validMask() + s, sizeof(valid));
            if (valid != 0) continue;
            EXPECT_FALSE(used[s]) << "slot " << s;
            // The gathered padding must be +0 exactly, while the read padding is checked with ==,
            // which also accepts -0.
            EXPECT_TRUE(sameBits(gathered[s], 0.0f)) << "slot " << s;
            EXPECT_EQ(readReal[s], 0.0f) << "slot " << s;
        }
    }
}

TEST(BandGroups, GatherAndReadFillEveryBandsSlotsAndZeroThePadding) {
    for (const SimdPath path : test::kBothPaths) {
        const test::ForcedSimdPath forced(path);
        SCOPED_TRACE(forced.path == SimdPath::avx2 ? "AVX2" : "SSE2");
        test::withLanes(forced.path, [](auto lanes) { expectGatherAndReadFillSlots(lanes); });
    }
}

} // namespace
} // namespace zelvane
