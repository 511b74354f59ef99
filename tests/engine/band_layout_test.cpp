/*
 * Tests how the engine derives its geometry from a sample rate and config, and how it lays out its
 * bands. Below a frequency threshold the bands are warped, and above it they are linear. It also
 * checks the analysis and synthesis windows, the window kernel and the high-shelf emphasis filter.
 * Engines come from test::makeEngine using defaultConfig with single fields changed. Expected
 * numbers are the exact values the derivation produces, and most are compared with EXPECT_EQ.
 */
#include "engine/band_layout.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "engine/band_engine.h"
#include "engine/emphasis_filter.h"
#include "engine/engine_geometry.h"
#include "tests/support/engine_render.h"

namespace zelvane {
namespace {

using test::defaultConfig;

// NaN and infinity stand for unworkable config values in the limit tests below.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The interval is the rate times intervalMs over 1000: 48000 × 2.5 / 1000 = 120, and 44100 × 2.5 /
// 1000 = 110.25, which rounds to 110. A non-positive interval falls back to a quarter block, so
// 441 / 4 = 110.25 is rounded up to 111. The reduction is the gcd of the hint and the interval:
// gcd(256, 120) = 8, gcd(360, 120) = 120, and a hint of 0 gives 0.
TEST(EngineGeometry, DerivesBlockIntervalAndLatencyReduction) {
    struct Case {
        const char* name;
        float sampleRate;
        double intervalMs;
        std::uint64_t hint;
        std::uint64_t block, interval, reduction;
    };
    const Case cases[] = {
        {"defaults at 48 kHz", 48000.0f, 2.5, 0, 480, 120, 0},
        {"110.25 rounds to 110", 44100.0f, 2.5, 0, 441, 110, 0},
        {"no interval: a quarter block", 48000.0f, 0.0, 0, 480, 120, 0},
        {"no interval, rounded up", 44100.0f, -1.0, 0, 441, 111, 0},
        {"hint 256: gcd(256, 120)", 48000.0f, 2.5, 256, 480, 120, 8},
        {"hint a multiple of the interval", 48000.0f, 2.5, 360, 480, 120, 120},
    };
    for (const Case& c : cases) {
        EngineConfig config = defaultConfig();
        config.intervalMs = c.intervalMs;
        config.blockSizeHint = c.hint;
        const EngineGeometry geometry = EngineGeometry::derive(c.sampleRate, config);
        EXPECT_EQ(geometry.block, c.block) << c.name;
        EXPECT_EQ(geometry.interval, c.interval) << c.name;
        EXPECT_EQ(geometry.latencyReduction, c.reduction) << c.name;
    }
}

TEST(EngineGeometry, LimitsUnworkableValuesAndKeepsWorkableOnes) {
    struct Case {
        const char* name;
        float sampleRate = 48000.0f;
        EngineConfig config = defaultConfig();
        float expectedRate = 48000.0f;
        std::uint64_t block = 480, interval = 120, iterations = 4;
        double resolution = 20.0, decayResolution = 20.0;
        float emphasisDb = 12.0f;
    };
    // Builds a Case from the 48 kHz defaults and applies one change, so each entry names only the
    // fields it alters.
    auto with = [](auto change) {
        Case c;
        change(c);
        return c;
    };
    const std::vector<Case> cases = {
        with([](Case& c) { c.name = "defaults"; }),
        with([](Case& c) { c.name = "rate NaN", c.sampleRate = float(kNaN); }),
        with([](Case& c) {
            // A zero rate is raised to 1000 Hz, which yields a block of 10 samples and an interval
            // of 3.
            c.name = "rate 0", c.sampleRate = 0.0f, c.expectedRate = 1000.0f, c.block = 10, c.interval = 3;
        }),
        with([](Case& c) {
            // A rate of 1e12 is lowered to 1e7. The block is capped at 65536, while the interval
            // stays at 1e7 × 2.5 / 1000 = 25000.
            c.name = "rate 1e12", c.sampleRate = 1e12f, c.expectedRate = 1e7f, c.block = 65536,
            c.interval = 25000;
        }),
        with([](Case& c) { c.name = "block NaN", c.config.blockMs = kNaN; }),
        with([](Case& c) {
            // 3 bins hold at most 64 warped bands each over the warp range at 48 kHz.
            c.name = "block negative", c.config.blockMs = -5.0, c.block = 2, c.interval = 1,
            c.resolution = 64.0 * 3.0 / double(warpRange(48000.0f));
        }),
        // At most 64 frames per block: the 2.5 ms hop is raised to 65536 / 64.
        with([](Case& c) {
            c.name = "block huge", c.config.blockMs = 1e9, c.block = 65536, c.interval = 1024;
        }),
        with([](Case& c) {
            c.name = "block infinite", c.config.blockMs = kInfinity, c.block = 65536, c.interval = 1024;
        }),
        with([](Case& c) { c.name = "interval rounds to 0", c.config.intervalMs = 0.001, c.interval = 8; }),
        with([](Case& c) { c.name = "interval the block", c.config.intervalMs = 10.0; }),
        with([](Case& c) { c.name = "interval infinite", c.config.intervalMs = kInfinity; }),
        with([](Case& c) { c.name = "interval NaN", c.config.intervalMs = kNaN; }),
        with([](Case& c) {
            // Iterations are capped at 32.
            c.name = "iterations huge", c.config.iterations = ~std::uint64_t(0), c.iterations = 32;
        }),
        with([](Case& c) { c.name = "resolution NaN", c.config.resolution = kNaN; }),
        with([](Case& c) { c.name = "resolution negative", c.config.resolution = -3.0; }),
        with([](Case& c) {
            // With a 100 ms block, resolution is capped at 1000, and the next case shows a floor
            // of 1.0.
            c.name = "resolution huge", c.config.blockMs = 100.0, c.block = 4800, c.config.resolution = 1e9,
            c.resolution = 1000.0;
        }),

        with([](Case& c) { c.name = "resolution tiny", c.config.resolution = 0.01, c.resolution = 1.0; }),
        with([](Case& c) { c.name = "decay resolution NaN", c.config.decayResolution = kNaN; }),
        with([](Case& c) {
            // A negative decay resolution takes the resolution's value, here 30.
            c.name = "decay resolution negative", c.config.resolution = 30.0, c.config.decayResolution = -1.0,
            c.resolution = 30.0, c.decayResolution = 30.0;
        }),
        with([](Case& c) { c.name = "emphasis NaN", c.config.emphasisDb = kNaN; }),
        with([](Case& c) { c.name = "emphasis huge", c.config.emphasisDb = 1e6, c.emphasisDb = 60.0f; }),
        with([](Case& c) {
            c.name = "emphasis -inf", c.config.emphasisDb = -kInfinity, c.emphasisDb = -60.0f;
        }),
    };
    for (const Case& c : cases) {
        const EngineGeometry geometry = EngineGeometry::derive(c.sampleRate, c.config);
        EXPECT_EQ(geometry.sampleRate, c.expectedRate) << c.name;
        EXPECT_EQ(geometry.block, c.block) << c.name;
        EXPECT_EQ(geometry.interval, c.interval) << c.name;
        EXPECT_EQ(geometry.iterations, c.iterations) << c.name;
        EXPECT_EQ(geometry.resolution, c.resolution) << c.name;
        EXPECT_EQ(geometry.decayResolution, c.decayResolution) << c.name;
        EXPECT_EQ(geometry.emphasisDb, c.emphasisDb) << c.name;
    }
}

TEST(BilinearThroughPoints, PassesThroughItsThreePoints) {
    const Bilinear map = bilinearThroughPoints(0.0f, 100.0f, 1000.0f, 0.0f, 20.0f, 60.0f);
    // Evaluates the map as (a + b·x) / (c + d·x). The tolerances are relative to each target
    // point.
    auto at = [&](float x) { return (map.a + map.b * x) / (map.c + map.d * x); };
    EXPECT_NEAR(at(0.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(at(100.0f), 20.0f, 20.0f * 1e-6f);
    EXPECT_NEAR(at(1000.0f), 60.0f, 60.0f * 1e-6f);
}

// Fields: the total band count, how many bands are refined, the index of the first linear band,
// and the frequency where the linear part begins.
struct LayoutCase {
    const char* name;
    float sampleRate;
    double resolution;
    bool directCopy;
    std::size_t bands, refined, linearFirstBand;
    float thresholdHz;
};

test::EnginePtr engineFor(const LayoutCase& c) {
    EngineConfig config = defaultConfig();
    config.resolution = c.resolution;
    config.directCopy = c.directCopy;
    return test::makeEngine(1, 1, c.sampleRate, config);
}

// The threshold, 6674.6 Hz, is the same at all three rates for resolution 20. With directCopy on,
// the refined count equals linearFirstBand, and with it off every band is refined.
const LayoutCase kLayouts[] = {
    {"defaults at 48 kHz", 48000.0f, 20.0, true, 677, 417, 417, 6674.6f},
    {"defaults at 44.1 kHz", 44100.0f, 20.0, true, 648, 417, 417, 6674.6f},
    {"defaults at 96 kHz", 96000.0f, 20.0, true, 1037, 417, 417, 6674.6f},
    {"no direct copy", 48000.0f, 20.0, false, 677, 677, 417, 6674.6f},
    {"resolution 10", 48000.0f, 10.0, true, 480, 181, 181, 4099.0f},
};

TEST(BandLayout, CountsWarpedRefinedAndLinearBands) {
    for (const LayoutCase& c : kLayouts) {
        const test::EnginePtr engine = engineFor(c);
        const BandLayout& layout = engine->layout();
        EXPECT_EQ(layout.bands(), c.bands) << c.name;
        EXPECT_EQ(layout.refinedCount, c.refined) << c.name;
        // linearFirstBand is stored as a float, so the index is compared as one.
        EXPECT_EQ(layout.linearFirstBand, float(c.linearFirstBand)) << c.name;
        EXPECT_NEAR(layout.linearThreshold, c.thresholdHz, 0.5f) << c.name;
        // The threshold must equal the first linear band's frequency exactly.
        EXPECT_EQ(layout.linearThreshold, layout.bandHz[c.linearFirstBand]) << c.name;
        EXPECT_EQ(layout.bandHz[0], 0.0f) << c.name;
        EXPECT_LT(layout.bandHz[c.bands - 1], c.sampleRate / 2) << c.name;
        // ASSERT stops at the first band that does not rise above the one before it.
        for (std::size_t j = 1; j < c.bands; ++j) ASSERT_GT(layout.bandHz[j], layout.bandHz[j - 1]) << c.name;
    }
    const test::EnginePtr engine = engineFor(kLayouts[0]);
    // Band 1 lies near 3.88 Hz, and the last of the 677 bands lies near 23941 Hz, below the 24 kHz
    // Nyquist limit.
    EXPECT_NEAR(engine->nominalHz(1), 3.88f, 0.01f);
    EXPECT_NEAR(engine->nominalHz(676), 23941.0f, 1.0f);
    // Past the threshold the bands are one FFT spacing, 48000 / 720 Hz, apart.
    EXPECT_NEAR(engine->nominalHz(500) - engine->nominalHz(499), 48000.0f / 720.0f, 0.01f);
}

TEST(BandLayout, NominalBandInvertsNominalHzAndStaysInRange) {
    for (const LayoutCase& c : kLayouts) {
        const test::EnginePtr engine = engineFor(c);
        // Out-of-range frequencies clamp just below the last index; with 677 bands that is
        // 675.999.
        const float last = float(c.bands) - 1.001f;
        for (std::size_t j = 0; j < c.bands; ++j) {
            // Rounding accumulates along the linear part's running frequency.
            ASSERT_NEAR(engine->nominalBand(engine->nominalHz(j)), float(j), 4e-3f)
                << c.name << ", band " << j;
        }
        // Zero, negative and NaN frequencies all map to band 0.
        EXPECT_EQ(engine->nominalBand(0.0f), 0.0f) << c.name;
        EXPECT_EQ(engine->nominalBand(-5.0f), 0.0f) << c.name;
        EXPECT_EQ(engine->nominalBand(std::numeric_limits<float>::quiet_NaN()), 0.0f) << c.name;
        EXPECT_EQ(engine->nominalBand(1e6f), last) << c.name;
        EXPECT_EQ(engine->nominalBand(std::numeric_limits<float>::infinity()), last) << c.name;
    }
}

TEST(BandLayout, AWindowFinerThanTheFirstWarpedBandMakesEveryBandLinear) {
    // A 1 s block spaces the bins 0.67 Hz apart, closer than the lowest
    // warped bands: the layout is linear from 0 Hz up.
    EngineConfig config = defaultConfig();
    config.blockMs = 1000.0;
    const test::EnginePtr engine = test::makeEngine(1, 1, 48000.0f, config);
    const float spacing = 48000.0f / float(engine->stft().window());
    EXPECT_EQ(engine->layout().linearThreshold, 0.0f);
    EXPECT_EQ(engine->refinedBands(), engine->bands());
    // With every band linear, the band count is about Nyquist over the bin spacing, within 1%.
    EXPECT_NEAR(double(engine->bands()), 24000.0 / double(spacing), 24000.0 / double(spacing) * 0.01);
    EXPECT_NEAR(engine->nominalHz(100), 100.0f * spacing, 0.01f);
    EXPECT_NEAR(engine->nominalBand(250.0f * spacing), 250.0f, 1e-3f);
}

TEST(BandLayout, WindowsPeakAtTheirCentres) {
    std::vector<float> analysis;
    // The analysis window is symmetric about sample 360, starts at 0 and peaks at exactly 1.
    buildAnalysisWindow(analysis, 720, 120);
    ASSERT_EQ(analysis.size(), 720u);
    EXPECT_EQ(analysis[0], 0.0f);
    EXPECT_EQ(analysis[360], 1.0f);
    for (std::size_t t = 1; t < 720; ++t) {
        EXPECT_NEAR(analysis[t], analysis[720 - t], 1e-6f) << t;
        EXPECT_LE(analysis[t], 1.0f) << t;
    }

    std::vector<float> synthesis;
    // The synthesis window is nonzero only in its first 240 samples: 1 at sample 60, peaking at 2
    // at sample 120, and zero from 240 on.
    buildSynthesisWindow(synthesis, 720, 120);
    ASSERT_EQ(synthesis.size(), 720u);
    EXPECT_EQ(synthesis[0], 0.0f);
    EXPECT_EQ(synthesis[120], 2.0f);
    EXPECT_NEAR(synthesis[60], 1.0f, 1e-6f);
    for (std::size_t t = 240; t < 720; ++t) EXPECT_EQ(synthesis[t], 0.0f) << t;
}

TEST(BandEngine, DefaultWindowKernelHasFourTaps) {
    const test::EnginePtr engine = test::makeEngine(1, 1, 48000.0f);
    const std::array<float, 6> expected = {0.430f, 0.261f, 0.052f, 0.006f, 0.0f, 5e-4f};
    // With a 6e-4 tolerance, the last two entries are only checked to be near zero; the next line
    // pins entry 4 exactly.
    for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(engine->windowKernel()[k], expected[k], 6e-4f) << k;
    EXPECT_EQ(engine->windowKernel()[4], 0.0f); // negative, clamped
    EXPECT_EQ(engine->kernelTaps(), 4u);
}

TEST(EmphasisFilter, ShelvesTwelveDecibelsAndItsInverseUndoesIt) {
    const EmphasisFilter shelf = EmphasisFilter::highShelf(48000.0f, 12.0f);
    const EmphasisFilter inverse = EmphasisFilter::highShelf(48000.0f, -12.0f);
    // inverseMagnitude returns the reciprocal of the gain. At angle 0 the gain is 1, and at pi it
    // is 10^(12/20), about 3.98. At every sampled angle the two shelves' reciprocals multiply to
    // 1.
    EXPECT_NEAR(1.0 / double(shelf.inverseMagnitude(0.0)), 1.0, 1e-5);
    EXPECT_NEAR(1.0 / double(shelf.inverseMagnitude(std::numbers::pi)), std::pow(10.0, 12.0 / 20.0), 1e-4);
    EXPECT_NEAR(1.0 / double(inverse.inverseMagnitude(std::numbers::pi)), std::pow(10.0, -12.0 / 20.0), 1e-5);
    for (const double theta : {0.01, 0.1, 0.5, 1.0, 2.0, 3.0}) {
        EXPECT_NEAR(shelf.inverseMagnitude(theta) * inverse.inverseMagnitude(theta), 1.0, 1e-5) << theta;
    }

    // The engine's input shelf feeds the bands at 1/window of the level, the
    // output shelf restores it.
    const test::EnginePtr engine = test::makeEngine(1, 1, 48000.0f);
    // The factor 720 is the default window length at 48 kHz. The input shelf's b0 is divided by it
    // and the output shelf's multiplied by it, while a1 is unchanged.
    EXPECT_NEAR(engine->inputEmphasis(0).b0 * 720.0f, shelf.b0, 1e-6f);
    EXPECT_NEAR(engine->outputEmphasis(0).b0 / 720.0f, inverse.b0, 1e-6f);
    EXPECT_EQ(engine->inputEmphasis(0).a1, shelf.a1);
}

TEST(EmphasisFilter, ClearsAStateThatIsNoLongerFinite) {
    EmphasisFilter filter = EmphasisFilter::highShelf(48000.0f, 12.0f);
    // The NaN sits in the middle of the run, and after the run both state values must be back at
    // 0.
    std::vector<float> samples = {0.5f, std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.5f};
    filter.run(samples.data(), samples.data(), samples.size());
    EXPECT_EQ(filter.y1, 0.0f);
    EXPECT_EQ(filter.x1, 0.0f);

    // Sixty-four samples let the filter settle after the reset, and every output must be finite.
    std::vector<float> after(64, 0.25f);
    filter.run(after.data(), after.data(), after.size());
    for (const float sample : after) EXPECT_TRUE(std::isfinite(sample));
    // A constant passes the shelf at unity gain once the filter settles.
    EXPECT_NEAR(after.back(), 0.25f, 1e-3f);
}

} // namespace
} // namespace zelvane
