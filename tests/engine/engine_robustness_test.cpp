// Saved state and page edits reach the engine configuration unclamped, and a
// host may hand over any sample: the engine must stay in bounds and finite.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/zelvane_engine.h"
#include "tests/support/engine_render.h"
#include "tests/support/signals.h"
#include "tests/support/tone_meter.h"

namespace zelvane {
namespace {

using test::defaultConfig;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Builds the engine, checks what the getters say and runs a little more than
// two frames of noise through a pass-through callback.
void expectWorkable(float sampleRate, const EngineConfig& config, const std::string& name) {
    const test::EnginePtr engine = test::makeEngine(2, 2, sampleRate, config);
    ASSERT_NE(engine, nullptr) << name;
    BandEngine* e = engine.get();
    const std::size_t bands = brindlecove_zelvane_engine_float_bands(e);
    ASSERT_GE(bands, 2u) << name;
    const float subRate = brindlecove_zelvane_engine_float_subRate(e);
    ASSERT_TRUE(std::isfinite(subRate) && subRate > 0.0f) << name;
    ASSERT_GE(brindlecove_zelvane_engine_float_latencySamples(e), 1u) << name;
    for (std::size_t j = 1; j < bands; ++j) {
        ASSERT_GT(brindlecove_zelvane_engine_float_nominalHz(e, j),
                  brindlecove_zelvane_engine_float_nominalHz(e, j - 1))
            << name << ", band " << j;
    }
    for (const float hz :
         {-1.0f, 0.0f, 100.0f, 5000.0f, 30000.0f, 1e9f, std::numeric_limits<float>::quiet_NaN()}) {
        const float band = brindlecove_zelvane_engine_float_nominalBand(e, hz);
        ASSERT_TRUE(band >= 0.0f && band <= float(bands) - 1.001f) << name << ", " << hz << " Hz";
    }

    test::PassThrough passThrough;
    test::usePassThrough(e, 2, passThrough);
    // Blocks of noise until two frames ran; the longest hop is 25000 samples.
    const std::vector<float> input = test::noisePlusTones(512, 48000.0, 11);
    for (std::size_t done = 0; passThrough.frames < 2 && done < 60000; done += input.size()) {
        for (const auto& channel : test::render(e, {input, input}, 2, input.size())) {
            for (const float sample : channel) ASSERT_TRUE(std::isfinite(sample)) << name;
        }
    }
    EXPECT_GE(passThrough.frames, 2u) << name;
}

TEST(EngineRobustness, UnworkableConfigsGiveWorkableEngines) {
    struct Case {
        const char* name;
        float sampleRate;
        double EngineConfig::*field;
        double value;
    };
    const Case cases[] = {
        {"resolution tiny", 48000.0f, &EngineConfig::resolution, 1e-6},
        {"resolution 0", 48000.0f, &EngineConfig::resolution, 0.0},
        {"resolution negative", 48000.0f, &EngineConfig::resolution, -20.0},
        {"resolution NaN", 48000.0f, &EngineConfig::resolution, kNaN},
        {"resolution huge", 48000.0f, &EngineConfig::resolution, 1e12},
        {"resolution infinite", 48000.0f, &EngineConfig::resolution, kInfinity},
        {"decay resolution 0", 48000.0f, &EngineConfig::decayResolution, 0.0},
        {"decay resolution NaN", 48000.0f, &EngineConfig::decayResolution, kNaN},
        {"decay resolution negative", 48000.0f, &EngineConfig::decayResolution, -5.0},
        {"block 0", 48000.0f, &EngineConfig::blockMs, 0.0},
        {"block NaN", 48000.0f, &EngineConfig::blockMs, kNaN},
        {"block negative", 48000.0f, &EngineConfig::blockMs, -10.0},
        {"block 1 s", 48000.0f, &EngineConfig::blockMs, 1000.0},
        {"block infinite", 48000.0f, &EngineConfig::blockMs, kInfinity},
        {"interval rounds to 0", 48000.0f, &EngineConfig::intervalMs, 1e-9},
        {"interval equals the block", 48000.0f, &EngineConfig::intervalMs, 10.0},
        {"interval beyond the block", 48000.0f, &EngineConfig::intervalMs, 1e300},
        {"interval NaN", 48000.0f, &EngineConfig::intervalMs, kNaN},
        {"emphasis NaN", 48000.0f, &EngineConfig::emphasisDb, kNaN},
        {"emphasis huge", 48000.0f, &EngineConfig::emphasisDb, 1e4},
        {"emphasis -infinite", 48000.0f, &EngineConfig::emphasisDb, -kInfinity},
        {"sample rate 0", 0.0f, &EngineConfig::blockMs, 10.0},
        {"sample rate NaN", std::numeric_limits<float>::quiet_NaN(), &EngineConfig::blockMs, 10.0},
        {"sample rate negative", -44100.0f, &EngineConfig::blockMs, 10.0},
        {"sample rate huge", 1e30f, &EngineConfig::blockMs, 10.0},
        {"sample rate 8 kHz", 8000.0f, &EngineConfig::blockMs, 10.0},
    };
    for (const Case& c : cases) {
        EngineConfig config = defaultConfig();
        config.*c.field = c.value;
        expectWorkable(c.sampleRate, config, c.name);
    }

    EngineConfig heavy = defaultConfig();
    heavy.iterations = ~std::uint64_t(0);
    heavy.blockSizeHint = ~std::uint64_t(0);
    expectWorkable(48000.0f, heavy, "iterations and hint huge");
    EngineConfig noDirect = defaultConfig();
    noDirect.directCopy = false;
    noDirect.resolution = 0.5;
    expectWorkable(48000.0f, noDirect, "no direct copy at resolution 0.5");
}

TEST(EngineRobustness, RandomMixturesOfExtremeFieldsGiveWorkableEngines) {
    const double values[] = {kNaN, kInfinity, -kInfinity, 0.0, -1.0, 1e-7, 0.3, 2.5, 10.0, 40.0, 333.0, 1e9};
    std::mt19937 random(2024);
    auto pick = [&] { return values[random() % std::size(values)]; };
    for (int round = 0; round < 24; ++round) {
        EngineConfig config = defaultConfig();
        config.blockMs = pick();
        config.intervalMs = pick();
        config.resolution = pick();
        config.decayResolution = pick();
        config.emphasisDb = pick();
        config.iterations = random() % 9;
        config.directCopy = random() % 2 == 0;
        config.blockSizeHint = random() % 2 == 0 ? 0 : random();
        expectWorkable(random() % 4 == 0 ? float(pick()) : 44100.0f, config,
                       "round " + std::to_string(round));
    }
}

TEST(EngineRobustness, RecoversFromNonFiniteAndHugeInputSamples) {
    for (const float poison :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity(), 1e30f}) {
        const test::EnginePtr engine = test::makeEngine(2, 2, 48000.0f);
        test::PassThrough passThrough;
        test::usePassThrough(engine.get(), 2, passThrough);
        std::vector<float> left = test::sine(96000, 1000.0, 48000.0);
        std::vector<float> right = left;
        left[24000] = poison;
        right[24001] = poison;
        const auto output = test::render(engine.get(), {left, right}, 2, 256);

        // Within a second of the poisoned sample every output is finite again
        // and the tone has its level back.
        for (const auto& channel : output) {
            for (std::size_t t = 48000; t < channel.size(); ++t)
                ASSERT_TRUE(std::isfinite(channel[t])) << poison;
            const std::complex<double> tone =
                test::measureTone(std::span(channel).subspan(72000, 24000), 1000.0, 48000.0);
            EXPECT_NEAR(test::decibels(std::abs(tone) / 0.5), 0.0, 1.0) << poison;
        }
    }
}

} // namespace
} // namespace zelvane
