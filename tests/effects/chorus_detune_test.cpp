#include "effects/chorus_detune.h"

#include "tests/support/effect_render.h"
#include "tests/support/signals.h"
#include "tests/support/tone_meter.h"
#include "tests/support/tone_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <span>

namespace zelvane::test {
namespace {

constexpr std::size_t kLength = 72000;

TEST(ChorusDetune, FullMixKeepsEnergyInTheDetuneBandWithoutTheDry) {
    AudioEffect<ChorusDetuneEffect> fx;
    fx.effect.chorusConfig.mix.value = 1.0;
    fx.effect.chorusConfig.detune.value = 50.0;
    fx.effect.chorusConfig.spin.value = 1.0;
    constexpr double kToneHz = 8000.0;
    const std::vector<float> tone = sine(kLength, kToneHz, kSampleRate, 0.3);
    ASSERT_TRUE(configureEffect(fx, kSampleRate, 2));
    const Channels out = renderEffect(fx, {tone, tone}, kHostBlock);
    // Near 1.3 s the oscillator's phase is about π/2, where every voice is
    // at least 14 cents (65 Hz) from the input: the input's own frequency
    // then holds only what the dry path leaves.
    const std::span<const float> window = std::span<const float>(out[0]).subspan(60000, 4800);
    EXPECT_LT(decibels(toneAmplitude(window, kToneHz, kSampleRate) / 0.3), -25.0);
    EXPECT_NEAR(decibels(rms(window) / (0.3 / std::sqrt(2.0))), 0.0, 3.0);
    // ±50 cents spans 7771 to 8235 Hz.
    for (const double hz : {7000.0, 7500.0, 8500.0, 9000.0}) {
        EXPECT_LT(decibels(toneAmplitude(window, hz, kSampleRate) / 0.3), -30.0) << hz;
    }
}

} // namespace
} // namespace zelvane::test
