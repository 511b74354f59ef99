#include "effects/shepard_drop.h"

#include "tests/support/effect_render.h"
#include "tests/support/signals.h"
#include "tests/support/tone_meter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>

namespace zelvane::test {
namespace {

constexpr std::size_t kLength = 96000;
constexpr std::size_t kTail = 24000;

std::span<const float> tail(const std::vector<float>& samples) {
    return std::span<const float>(samples).last(kTail);
}

double levelDb(std::span<const float> samples, double hz, double amplitude) {
    return decibels(std::abs(measureTone(samples, hz, kSampleRate)) / amplitude);
}

Channels renderShift(double semitones, const std::vector<float>& tone) {
    AudioEffect<ShepardDropEffect> fx;
    fx.effect.semitones.value = semitones;
    EXPECT_TRUE(configureEffect(fx, kSampleRate, 2));
    return renderEffect(fx, {tone, tone}, kHostBlock);
}

TEST(ShepardDrop, ShiftsOfZeroAndAnOctaveSoundAlike) {
    const std::vector<float> tone = sine(kLength, 440.0, kSampleRate);
    const Channels none = renderShift(0.0, tone);
    const Channels octave = renderShift(12.0, tone);
    EXPECT_NEAR(levelDb(tail(none[0]), 440.0, 0.5), 0.0, 1.0);
    for (std::size_t i = kLength - kTail; i < kLength; ++i) {
        ASSERT_NEAR(none[0][i], octave[0][i], 1e-4);
    }
}

TEST(ShepardDrop, FourthUpSplitsBetweenTheTwoNearestVoices) {
    // Offset 5: voices at +5 and −7 semitones with x = 7/12 and 5/12, weights
    // x²(2 − x) of unit total power; the others are silent.
    const auto weight = [](double x) { return x * x * (2.0 - x); };
    const double up = weight(7.0 / 12.0);
    const double down = weight(5.0 / 12.0);
    const double norm = std::sqrt(up * up + down * down);
    const std::vector<float> tone = sine(kLength, 440.0, kSampleRate);
    const Channels out = renderShift(5.0, tone);
    const double upDb = levelDb(tail(out[0]), 440.0 * std::exp2(5.0 / 12.0), 0.5);
    const double downDb = levelDb(tail(out[0]), 440.0 * std::exp2(-7.0 / 12.0), 0.5);
    // A moved tone keeps its level within about 1 dB: the engine spreads each
    // moved band over the two nearest bins.
    EXPECT_NEAR(upDb, decibels(up / norm), 1.5);
    EXPECT_NEAR(downDb, decibels(down / norm), 1.5);
    EXPECT_NEAR(upDb - downDb, decibels(up / down), 1.5);
    EXPECT_LT(levelDb(tail(out[0]), 440.0, 0.5), -40.0);
}

TEST(ShepardDrop, AutomationAcrossTheWrapGlidesWithoutAStep) {
    // Down from +6 to −6 semitones over 2 s, per block, through the wrap at 0.
    constexpr std::size_t kRamp = 96000;
    const std::vector<float> tone = sine(kRamp + 24000, 440.0, kSampleRate);
    AudioEffect<ShepardDropEffect> fx;
    fx.effect.semitones.value = 6.0;
    ASSERT_TRUE(configureEffect(fx, kSampleRate, 1));
    std::vector<float> out(tone.size());
    for (std::size_t start = 0; start < tone.size(); start += kHostBlock) {
        const double progress = std::clamp(double(start) / kRamp, 0.0, 1.0);
        fx.effect.semitones.value = 6.0 - 12.0 * progress;
        const float* in[] = {tone.data() + start};
        float* o[] = {out.data() + start};
        fx.processBlock(in, o, std::min(kHostBlock, tone.size() - start));
    }
    // The level in 20 ms stretches stays steady while the voices change roles.
    constexpr std::size_t kStretch = 960;
    for (std::size_t start = 12000; start + kStretch <= out.size(); start += kStretch) {
        double sum = 0.0;
        for (std::size_t i = start; i < start + kStretch; ++i) sum += double(out[i]) * double(out[i]);
        const double rmsDb = decibels(std::sqrt(sum / kStretch) / (0.5 / std::sqrt(2.0)));
        EXPECT_NEAR(rmsDb, 0.0, 2.0) << start;
    }
}

} // namespace
} // namespace zelvane::test
