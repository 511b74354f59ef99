#include "effects/octaver.h"

#include "tests/support/effect_render.h"
#include "tests/support/random_signal.h"
#include "tests/support/signals.h"
#include "tests/support/tone_meter.h"
#include "tests/support/tone_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>

namespace zelvane::test {
namespace {

constexpr std::size_t kLength = 72000;
// Read well after the 10 ms mix smoothing and the engine's settling.
constexpr std::size_t kTail = 24000;

struct OctaverFixture : EffectFixture<OctaverEffect> {
    void setGains(double d2, double d1, double u1, double u2) {
        fx.effect.octaves.gainD2.value = d2;
        fx.effect.octaves.gainD1.value = d1;
        fx.effect.octaves.gainU1.value = u1;
        fx.effect.octaves.gainU2.value = u2;
    }
    std::size_t latency() const {
        return brindlecove_zelvane_engine_float_latencySamples(fx.effect.processor->engine);
    }
};

// How far an output's settled tail is from the input `lag` samples earlier,
// scaled by `gain`.
double largestDifference(const std::vector<float>& output, const std::vector<float>& input, std::size_t lag,
                         double gain = 1.0) {
    return largestDifferenceFromDelayed(output, input, lag, output.size() - kTail, gain);
}

TEST_F(OctaverFixture, DryShareFollowsMixAndSweep) {
    // Silent voices leave only the dry input, delayed by the latency, at
    // 1 − d², with d = min(100·sweep, 1)·mix.
    setGains(0.0, 0.0, 0.0, 0.0);
    const std::vector<float> tone = sine(kLength, 440.0, kSampleRate);
    struct Case {
        double mix;
        double sweep;
        double dry;
    };
    for (const Case c : {Case{0.0, 1.0, 1.0}, Case{1.0, 0.0, 1.0}, Case{1.0, 0.005, 0.75},
                         Case{0.5, 1.0, 0.75}, Case{1.0, 0.01, 0.0}}) {
        fx.effect.mix.value = c.mix;
        fx.effect.sweep.value = c.sweep;
        const Channels out = render({tone, tone});
        for (const auto& channel : out) {
            EXPECT_LE(largestDifference(channel, tone, latency(), c.dry), 1e-5) << c.mix << " " << c.sweep;
        }
    }
}

// With mix 0 the output is the input alone, delayed by exactly the engine's
// latency as every effect's output is: with the configured engine and after
// rebuilds for a longer and a shorter latency, in the host's blocks and in
// blocks longer than configured.
TEST_F(OctaverFixture, DryInputLeavesDelayedByExactlyTheLatency) {
    fx.effect.mix.value = 0.0;
    configure(2);
    const std::vector<float> noise = randomSamples(kLength, 3);
    struct Case {
        double latencyMs;
        std::size_t latency;
        std::size_t block;
    };
    for (const Case c : {Case{10.0, 480, 256}, Case{15.0, 720, 1000}, Case{2.0, 96, 256}}) {
        fx.effect.engineConfig.latencyMs.value = c.latencyMs;
        const Channels out = renderEffect(fx, {noise, noise}, c.block);
        ASSERT_EQ(latency(), c.latency);
        // The smoothed dry gain stops within 1.5e-5 of 1 in single precision.
        for (const auto& channel : out) {
            EXPECT_LE(largestDifference(channel, noise, c.latency), 2e-5) << c.latencyMs;
            EXPECT_GT(largestDifference(channel, noise, c.latency - 1), 0.1) << c.latencyMs;
            EXPECT_GT(largestDifference(channel, noise, c.latency + 1), 0.1) << c.latencyMs;
        }
    }
}

// A reset forgets the dry input as the engine forgets its own: silence in
// gives silence out at once, with nothing of what came before.
TEST_F(OctaverFixture, ResetForgetsTheDryInput) {
    fx.effect.mix.value = 0.0;
    const std::vector<float> noise = randomSamples(kLength / 4, 3);
    render({noise, noise});
    fx.reset();
    const std::vector<float> silence(latency() + kHostBlock);
    for (const auto& channel : renderEffect(fx, {silence, silence}, kHostBlock)) {
        EXPECT_TRUE(std::all_of(channel.begin(), channel.end(), [](float x) { return x == 0.0f; }));
    }
}

TEST_F(OctaverFixture, VoicesSoundAnOctaveApartAtTheirGains) {
    setGains(0.0, 0.5, 0.25, 0.0);
    fx.effect.sweep.value = 1.0;
    // Full mix: wet 1; half mix: wet (2 − 0.5)·0.5 = 0.75.
    for (const auto& [mix, wet] : {std::pair{1.0, 1.0}, std::pair{0.5, 0.75}}) {
        fx.effect.mix.value = mix;
        const std::vector<float> tone = sine(kLength, 440.0, kSampleRate, 0.4);
        const Channels out = render({tone, tone});
        const auto level = [&](double hz, double amplitude) {
            return decibels(toneAmplitude(settledTail(out[0], kTail), hz, kSampleRate) / amplitude);
        };
        EXPECT_NEAR(level(220.0, 0.4 * 0.5 * wet), 0.0, 1.5) << mix;
        EXPECT_NEAR(level(880.0, 0.4 * 0.25 * wet), 0.0, 1.5) << mix;
        EXPECT_LT(level(110.0, 0.4), -40.0);
        EXPECT_LT(level(1760.0, 0.4), -40.0);
        if (mix == 1.0) {
            EXPECT_LT(level(440.0, 0.4), -30.0);
        }
    }
}

} // namespace
} // namespace zelvane::test
