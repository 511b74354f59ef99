#include "effects/band_analysis.h"

#include "effects/spectral_processor.h"
#include "params/engine_params.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace zelvane {
namespace {

std::vector<float> impulse(std::size_t count, std::size_t at) {
    std::vector<float> values(count, 0.0f);
    values[at] = 1.0f;
    return values;
}

TEST(BandSmoothing, WidthsUpToTheThresholdLeaveBandsAlone) {
    const std::vector<float> original = {3.0f, 1.0f, 4.0f, 1.0f, 5.0f};
    for (double width : {0.0, 1e-18, -1.0, std::nan("")}) {
        for (auto smooth : {smoothBands, smoothBandsReciprocal, smoothBandsPeakHold}) {
            std::vector<float> values = original;
            smooth(values.size(), width, values.data());
            EXPECT_EQ(values, original) << width;
        }
        std::vector<float> copy(original.size(), -1.0f);
        smoothBandsInto(original.size(), width, original.data(), copy.data());
        EXPECT_EQ(copy, original) << width;
    }
}

TEST(BandSmoothing, RowsSmoothedTogetherMatchEachOnItsOwn) {
    std::vector<std::vector<float>> rows = {impulse(37, 5), impulse(37, 20), impulse(37, 36)};
    for (double width : {0.0, 2.5}) {
        std::vector<std::vector<float>> alone = rows;
        for (auto& row : alone) smoothBands(row.size(), width, row.data());
        std::vector<std::vector<float>> pair = rows;
        smoothBandsPair(37, width, pair[0].data(), pair[1].data());
        std::vector<std::vector<float>> triple = rows;
        smoothBandsTriple(37, width, triple[0].data(), triple[1].data(), triple[2].data());
        EXPECT_EQ(pair[0], alone[0]);
        EXPECT_EQ(pair[1], alone[1]);
        EXPECT_EQ(triple, alone);
    }
}

TEST(BandSmoothing, SideWorkLeavesTheSmoothingAsItIsAndStopsWhenDone) {
    // Band counts shorter than, equal to and longer than the steps between
    // units, with more and fewer units than the smoothing makes room for.
    std::mt19937 random(9);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (std::size_t count : {2u, 3u, 20u, 21u, 677u}) {
        for (int units : {0, 3, 1000}) {
            std::vector<float> values(count);
            for (float& v : values) v = unit(random) * unit(random) * 1e3f;
            std::vector<float> alone = values;
            smoothBands(count, 2.5, alone.data());
            struct Counter {
                int left;
                int calls;
            } counter{units, 0};
            SideWork side(
                [](void* context) {
                    Counter& c = *static_cast<Counter*>(context);
                    ++c.calls;
                    return --c.left > 0;
                },
                &counter);
            smoothBandsBeside(count, 2.5, values.data(), side);
            side.finish();
            EXPECT_EQ(values, alone) << count << " bands, " << units << " units";
            // A unit that reports nothing left is never asked again.
            EXPECT_EQ(counter.calls, std::max(units, 1)) << count << " bands, " << units << " units";
        }
    }
}

TEST(BandSmoothing, RowsSmoothedSideBySideMatchEachOnItsOwn) {
    // Rows of differing sizes of value, so that any change of order shows;
    // counts that fill the lanes, leave some empty and take a second round.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (const std::size_t rowCount : {1u, 3u, 6u, 12u, 14u}) {
        std::vector<std::vector<float>> rows(rowCount, std::vector<float>(41));
        for (auto& row : rows) {
            for (float& value : row) value = std::ldexp(unit(random), int(unit(random) * 40.0f) - 20);
        }
        for (double width : {0.0, 2.5, 40.0}) {
            std::vector<std::vector<float>> alone = rows;
            for (auto& row : alone) smoothBands(row.size(), width, row.data());
            std::vector<std::vector<float>> together = rows;
            std::vector<float*> pointers;
            for (auto& row : together) pointers.push_back(row.data());
            smoothBandsSideBySide(41, width, pointers.data(), pointers.size());
            EXPECT_EQ(together, alone) << rowCount << " rows, width " << width;
        }
    }
}

TEST(BandSmoothing, IsSymmetricAndKeepsConstants) {
    // An impulse far from both ends spreads the same way up and down.
    std::vector<float> values = impulse(101, 50);
    smoothBands(values.size(), 3.0, values.data());
    for (std::size_t j = 1; j < 20; ++j) {
        EXPECT_NEAR(values[50 - j], values[50 + j], 1e-6f * values[50]) << j;
    }
    EXPECT_LT(values[50], 1.0f);

    std::vector<float> constant(64, 2.5f);
    smoothBands(constant.size(), 7.0, constant.data());
    for (float v : constant) EXPECT_NEAR(v, 2.5f, 1e-5f);

    std::vector<float> into(101);
    const std::vector<float> source = impulse(101, 50);
    smoothBandsInto(source.size(), 3.0, source.data(), into.data());
    for (std::size_t i = 0; i < into.size(); ++i) EXPECT_EQ(into[i], values[i]) << i;
}

TEST(BandSmoothing, PeakHoldNeverFallsBelowAndReciprocalFavoursDips) {
    std::vector<float> spectrum(64);
    for (std::size_t i = 0; i < spectrum.size(); ++i) spectrum[i] = i % 8 == 0 ? 100.0f : 1.0f;

    std::vector<float> held = spectrum;
    smoothBandsPeakHold(held.size(), 2.0, held.data());
    std::vector<float> plain = spectrum;
    smoothBands(plain.size(), 2.0, plain.data());
    std::vector<float> reciprocal = spectrum;
    smoothBandsReciprocal(reciprocal.size(), 2.0, reciprocal.data());
    for (std::size_t i = 0; i < spectrum.size(); ++i) {
        EXPECT_GE(held[i], spectrum[i]) << i;
        EXPECT_GE(held[i], plain[i]) << i;
        EXPECT_LT(reciprocal[i], plain[i]) << i;
    }
    // Between the peaks the reciprocal smoothing stays near the floor of 1.
    EXPECT_LT(reciprocal[8], 3.0f);
}

// A processor whose input bands the test writes: each frame redirects the
// engine's current arrays to its own and then runs the test's step.
class ScriptedBands : public SpectralProcessor {
public:
    ScriptedBands(std::size_t channels, const EngineConfig& config)
        : SpectralProcessor(channels, channels, 48000.0f, config), re(channels, std::vector<float>(bands)),
          im(channels, std::vector<float>(bands)) {}

    std::vector<std::vector<float>> re;
    std::vector<std::vector<float>> im;
    std::function<void(ScriptedBands&)> step;

    void processFrame() override {
        for (std::size_t ch = 0; ch < inputChannels; ++ch) {
            brindlecove_zelvane_engine_float_setInputReal(engine, ch, re[ch].data());
            brindlecove_zelvane_engine_float_setInputImag(engine, ch, im[ch].data());
        }
        step(*this);
    }

    // Runs the engine for `frames` frames of the default 120-sample hop on
    // an input loud enough to keep it awake.
    void runFrames(std::size_t frames) {
        std::vector<float> signal(120 * frames, 0.25f);
        std::vector<float> sink(signal.size());
        std::vector<const float*> in(inputChannels, signal.data());
        std::vector<float*> out(outputChannels, sink.data());
        brindlecove_zelvane_engine_float_process(engine, in.data(), out.data(), signal.size());
    }

    void setPower(std::size_t ch, const std::vector<float>& power) {
        for (std::size_t i = 0; i < bands; ++i) re[ch][i] = std::sqrt(power[i]);
    }
};

using Peaks = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

Peaks peakRanges(const SpectralPeaks& peaks) {
    Peaks ranges;
    for (const SpectralPeak& peak : peaks.peaks) ranges.emplace_back(peak.startBand, peak.endBand);
    return ranges;
}

class SpectralPeaksTest : public ::testing::Test {
protected:
    ScriptedBands bands{1, EngineParams::defaultEngineConfig()};
    SpectralPeaks peaks;

    void SetUp() override {
        peaks.resize(bands.bands);
        peaks.smoothing = 0.0f;
    }

    void analyse(const std::vector<float>& power) {
        bands.setPower(0, power);
        bands.step = [this](ScriptedBands& p) { peaks.update(p, true); };
        bands.runFrames(1);
    }
};

TEST_F(SpectralPeaksTest, ValleysGoToTheHigherNeighbour) {
    // 1, 0, 2, 0, 3, 0, ...: every valley band joins the peak after it.
    std::vector<float> power(bands.bands);
    for (std::size_t i = 0; i < power.size(); i += 2) power[i] = float(i / 2 + 1);
    analyse(power);
    const Peaks ranges = peakRanges(peaks);
    ASSERT_GE(ranges.size(), 4u);
    EXPECT_EQ(ranges[0], std::make_pair(std::uint64_t{0}, std::uint64_t{2}));
    EXPECT_EQ(ranges[1], std::make_pair(std::uint64_t{2}, std::uint64_t{3}));
    EXPECT_EQ(ranges[2], std::make_pair(std::uint64_t{3}, std::uint64_t{5}));
    EXPECT_EQ(ranges[3], std::make_pair(std::uint64_t{5}, std::uint64_t{7}));
    // The peaks tile the bands without gaps.
    EXPECT_EQ(ranges.back().second, bands.bands);
    for (std::size_t k = 1; k < ranges.size(); ++k) EXPECT_EQ(ranges[k].first, ranges[k - 1].second);
}

TEST_F(SpectralPeaksTest, AlternatingBandsGiveTheMostPeaksWithoutGrowing) {
    ASSERT_EQ(bands.bands % 2, 1u);
    std::vector<float> power(bands.bands);
    for (std::size_t i = 0; i < power.size(); i += 2) power[i] = 1.0f;
    const SpectralPeak* storage = peaks.peaks.data();
    analyse(power);
    EXPECT_EQ(peaks.peaks.size(), (bands.bands + 1) / 2);
    EXPECT_EQ(peaks.peaks.data(), storage);
}

TEST_F(SpectralPeaksTest, EqualNeighboursStayInOnePeakWithTheirSums) {
    std::vector<float> power(bands.bands, 4.0f);
    analyse(power);
    ASSERT_EQ(peaks.peaks.size(), 1u);
    const SpectralPeak& peak = peaks.peaks[0];
    EXPECT_EQ(peak.endBand, bands.bands);
    EXPECT_FLOAT_EQ(peak.energy, 4.0f * float(bands.bands));
    double meanHz = 0.0;
    for (std::size_t i = 0; i < bands.bands; ++i) meanHz += double(peaks.hz[i]);
    EXPECT_NEAR(peak.frequencyHz, meanHz / double(bands.bands), 1e-4 * meanHz / double(bands.bands));
}

// The peaks as a plain walk over the energies finds them: up to the first
// band higher than its next, down to the first band lower than its next, a
// valley band given to the higher side.
std::vector<std::array<std::uint64_t, 3>> walkedPeaks(const float* e, std::size_t n) {
    std::vector<std::array<std::uint64_t, 3>> found;
    std::size_t start = 0;
    while (start < n) {
        std::size_t top = start;
        while (top + 1 < n && !(e[top] > e[top + 1])) ++top;
        std::size_t end = top + 1;
        while (end < n && e[end - 1] >= e[end]) ++end;
        if (end > 2 && end < n && e[end - 2] < e[end]) --end;
        found.push_back({start, end, top});
        start = end;
    }
    return found;
}

TEST_F(SpectralPeaksTest, PeaksAreThoseOfAPlainWalkOverPlateausAndTies) {
    // Few distinct levels give long plateaus and equal neighbours across the
    // whole band range, where a 64-band word of slopes ends too.
    std::mt19937 random(3);
    std::uniform_int_distribution<int> level(0, 3);
    for (int round = 0; round < 20; ++round) {
        std::vector<float> power(bands.bands);
        // Levels whose sums round, so that their order shows.
        for (float& p : power) p = 0.37f * float(level(random)) + 0.011f;
        analyse(power);
        std::vector<std::array<std::uint64_t, 3>> split;
        for (const SpectralPeak& peak : peaks.peaks)
            split.push_back({peak.startBand, peak.endBand, peak.peakBand});
        EXPECT_EQ(split, walkedPeaks(peaks.energy, bands.bands)) << round;
        // Each peak's sums as a loop over its own bands adds them.
        for (std::size_t k = 0; k < peaks.peaks.size(); ++k) {
            const SpectralPeak& peak = peaks.peaks[k];
            double sum = 0.0;
            double weightedSum = 0.0;
            for (std::uint64_t i = peak.startBand; i < peak.endBand; ++i) {
                sum += double(peaks.energy[i]);
                weightedSum += double(peaks.energy[i]) * double(peaks.hz[i]);
                ASSERT_EQ(peaks.peakOfBand[i], k) << round << " band " << i;
            }
            EXPECT_EQ(peak.energy, float(sum)) << round << " peak " << k;
            EXPECT_EQ(peak.frequencyHz, float(weightedSum / (sum + 1e-30))) << round << " peak " << k;
        }
    }
}

// Each band's frequency is that of the channels carrying its energy, each
// weighted by its own; a band silent in every channel takes the plain mean.
TEST(SpectralPeaks, FrequenciesAreWeightedByEachChannelsEnergy) {
    ScriptedBands bands(3, EngineParams::defaultEngineConfig());
    SpectralPeaks peaks;
    peaks.resize(bands.bands);
    peaks.smoothing = 0.0f;
    std::vector<std::vector<float>> tables(3, std::vector<float>(bands.bands));
    for (std::size_t i = 0; i < bands.bands; ++i) {
        tables[0][i] = 100.0f + float(i);
        tables[1][i] = 200.0f + float(i);
        tables[2][i] = 400.0f + float(i);
    }
    bands.step = [&](ScriptedBands& p) {
        for (std::size_t ch = 0; ch < 3; ++ch)
            brindlecove_zelvane_engine_float_setInputHz(p.engine, ch, tables[ch].data());
        peaks.update(p, false);
    };
    struct Case {
        std::array<float, 3> power;
        float offsetHz; // the expected frequency less the band's index
    };
    for (const Case c : {Case{{1.0f, 0.0f, 0.0f}, 100.0f}, Case{{0.0f, 0.0f, 1e-6f}, 400.0f},
                         Case{{0.0f, 2.0f, 0.0f}, 200.0f}, Case{{1.0f, 1.0f, 2.0f}, 275.0f},
                         Case{{0.0f, 0.0f, 0.0f}, 700.0f / 3.0f}}) {
        for (std::size_t ch = 0; ch < 3; ++ch)
            bands.setPower(ch, std::vector<float>(bands.bands, c.power[ch]));
        bands.runFrames(1);
        for (std::size_t i = 0; i < bands.bands; i += 50)
            EXPECT_NEAR(peaks.hz[i], c.offsetHz + float(i), 1e-3f) << c.offsetHz << " band " << i;
    }
}

// Two channels with one frequency table, whatever their energies: the table
// itself when they share the array, its exact values when they hold copies
// (as identical channels do), so their output stays as it was.
TEST(SpectralPeaks, ChannelsWithOneFrequencyTableKeepItExactly) {
    ScriptedBands bands(2, EngineParams::defaultEngineConfig());
    SpectralPeaks peaks;
    peaks.resize(bands.bands);
    peaks.smoothing = 0.0f;
    std::vector<float> left(bands.bands);
    for (std::size_t i = 0; i < bands.bands; ++i) left[i] = 100.0f + 7.3f * float(i);
    std::vector<float> copy = left;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> level(0.0f, 2.0f);
    for (std::size_t ch = 0; ch < 2; ++ch) {
        std::vector<float> power(bands.bands);
        for (float& p : power) p = level(random);
        bands.setPower(ch, power);
    }
    std::vector<float>* right = &copy;
    bands.step = [&](ScriptedBands& p) {
        brindlecove_zelvane_engine_float_setInputHz(p.engine, 0, left.data());
        brindlecove_zelvane_engine_float_setInputHz(p.engine, 1, right->data());
        peaks.update(p, false);
    };
    bands.runFrames(1);
    EXPECT_EQ(peaks.hz, peaks.hzStore.data());
    for (std::size_t i = 0; i < bands.bands; ++i) ASSERT_EQ(peaks.hz[i], left[i]) << i;

    right = &left;
    bands.runFrames(1);
    EXPECT_EQ(peaks.hz, left.data());
}

// A band whose energy is not a number, or infinite, takes the plain mean:
// never a frequency that is not one.
TEST(SpectralPeaks, NonFiniteEnergyTakesThePlainMean) {
    ScriptedBands bands(2, EngineParams::defaultEngineConfig());
    SpectralPeaks peaks;
    peaks.resize(bands.bands);
    peaks.smoothing = 0.0f;
    std::vector<float> left(bands.bands);
    std::vector<float> right(bands.bands);
    for (std::size_t i = 0; i < bands.bands; ++i) {
        left[i] = 100.0f + float(i);
        right[i] = 300.0f + float(i);
    }
    bands.setPower(0, std::vector<float>(bands.bands, 1.0f));
    bands.setPower(1, std::vector<float>(bands.bands, 1.0f));
    bands.re[1][10] = std::numeric_limits<float>::infinity();
    bands.re[0][20] = std::numeric_limits<float>::quiet_NaN();
    bands.re[1][30] = std::numeric_limits<float>::quiet_NaN();
    bands.step = [&](ScriptedBands& p) {
        brindlecove_zelvane_engine_float_setInputHz(p.engine, 0, left.data());
        brindlecove_zelvane_engine_float_setInputHz(p.engine, 1, right.data());
        peaks.update(p, false);
    };
    bands.runFrames(1);
    for (const std::size_t i : {std::size_t{10}, std::size_t{20}, std::size_t{30}})
        EXPECT_EQ(peaks.hz[i], 200.0f + float(i)) << i;
}

TEST(SpectralPeaks, SmoothedFrequenciesAreEnergyWeighted) {
    ScriptedBands bands(1, EngineParams::defaultEngineConfig());
    SpectralPeaks peaks;
    peaks.resize(bands.bands);
    peaks.smoothing = 10.0f;
    std::vector<float> table(bands.bands);
    std::vector<float> power(bands.bands, 1e-6f);
    // A loud band pulls its quiet neighbours' frequencies towards its own.
    for (std::size_t i = 0; i < bands.bands; ++i) table[i] = 1000.0f + 10.0f * float(i);
    power[300] = 1.0f;
    bands.setPower(0, power);
    bands.step = [&](ScriptedBands& p) {
        brindlecove_zelvane_engine_float_setInputHz(p.engine, 0, table.data());
        peaks.update(p, true);
    };
    bands.runFrames(1);
    EXPECT_EQ(peaks.hz, peaks.hzStore.data());
    EXPECT_NEAR(peaks.hz[299], table[300], 1.0f);
    EXPECT_NEAR(peaks.hz[301], table[300], 1.0f);
    EXPECT_NEAR(peaks.hz[100], table[100], 0.01f);
}

TEST(BandEnvelopes, FollowRisesAtOnceAndReleaseGradually) {
    ScriptedBands bands(1, EngineParams::defaultEngineConfig());
    BandEnvelopes envelopes;
    envelopes.resize(bands);
    envelopes.timeMs = 10.0f;
    bands.step = [&](ScriptedBands& p) { envelopes.update(p); };

    bands.setPower(0, std::vector<float>(bands.bands, 1.0f));
    bands.runFrames(1);
    EXPECT_NEAR(envelopes.levels[0][100], 1.0f, 1e-6f);

    bands.setPower(0, std::vector<float>(bands.bands, 0.01f));
    float previous = envelopes.levels[0][100];
    for (int frame = 0; frame < 40; ++frame) {
        bands.runFrames(1);
        const float level = envelopes.levels[0][100];
        EXPECT_LE(level, previous);
        EXPECT_GE(level, 0.01f * 0.999f);
        previous = level;
    }
    // 40 frames are ten release times of 4 frames: settled.
    EXPECT_NEAR(previous, 0.01f, 1e-4f);

    envelopes.reset();
    EXPECT_EQ(envelopes.levels[0][100], 0.0f);
    EXPECT_EQ(envelopes.stageTwo[0][100], 0.0f);
}

TEST(BandEnvelopes, NonFiniteBandsLeaveTheFollowersFinite) {
    ScriptedBands bands(1, EngineParams::defaultEngineConfig());
    BandEnvelopes envelopes;
    envelopes.resize(bands);
    envelopes.smoothing = 1.0f;
    bands.step = [&](ScriptedBands& p) { envelopes.update(p); };

    bands.setPower(0, std::vector<float>(bands.bands, 1.0f));
    bands.re[0][100] = std::numeric_limits<float>::quiet_NaN();
    bands.re[0][200] = std::numeric_limits<float>::infinity();
    bands.im[0][300] = 1e30f;
    bands.runFrames(1);
    bands.setPower(0, std::vector<float>(bands.bands, 1.0f));
    bands.im[0][300] = 0.0f;
    bands.runFrames(40);
    for (std::size_t i = 0; i < bands.bands; ++i) {
        ASSERT_NEAR(envelopes.levels[0][i], 1.0f, 1e-3f) << i;
    }
}

TEST(BandEnvelopes, TimesThatAreNotPositiveFollowAtOnce) {
    for (float timeMs : {0.0f, -10.0f, -1e30f, std::numeric_limits<float>::quiet_NaN()}) {
        ScriptedBands bands(1, EngineParams::defaultEngineConfig());
        BandEnvelopes envelopes;
        envelopes.resize(bands);
        envelopes.timeMs = timeMs;
        bands.step = [&](ScriptedBands& p) { envelopes.update(p); };
        for (float power : {1.0f, 0.01f, 0.5f}) {
            bands.setPower(0, std::vector<float>(bands.bands, power));
            bands.runFrames(1);
            // Exact but for the rounding of one step of each stage.
            EXPECT_NEAR(envelopes.levels[0][100], power, 1e-5f * power) << timeMs;
        }
    }
}

TEST(TimbreEnvelope, SpreadsAPeakEvenlyToBothSides) {
    ScriptedBands bands(1, EngineParams::defaultEngineConfig());
    TimbreEnvelope timbre;
    timbre.resize(bands.bands);
    const std::vector<float> energy = impulse(bands.bands, 300);
    bands.step = [&](ScriptedBands& p) { timbre.update(p, energy.data(), false); };
    bands.runFrames(1);
    const std::vector<float> amplitude(timbre.env.begin(), timbre.env.end());
    for (std::size_t j = 1; j < 30; ++j) {
        EXPECT_NEAR(timbre.env[300 - j], timbre.env[300 + j], 1e-5f) << j;
        EXPECT_LT(timbre.env[300 + j], timbre.env[300 + j - 1]) << j;
    }

    bands.step = [&](ScriptedBands& p) { timbre.update(p, energy.data(), true); };
    bands.runFrames(1);
    for (std::size_t i = 280; i < 320; ++i) {
        EXPECT_FLOAT_EQ(timbre.env[i], amplitude[i] * amplitude[i]) << i;
    }
}

} // namespace
} // namespace zelvane
