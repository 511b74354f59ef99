#include "effects/pitch_shifter.h"

#include "tests/support/effect_render.h"
#include "tests/support/signals.h"
#include "tests/support/shaped_signals.h"
#include "tests/support/tone_meter.h"
#include "tests/support/tone_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <span>

namespace zelvane::test {
namespace {

// 1.5 s of signal; the last 0.5 s (far past latency and settling) is read.
constexpr std::size_t kLength = 72000;
constexpr std::size_t kTail = 24000;

struct PitchShifterFixture : EffectFixture<PitchShifterEffect> {
    Channels runSine(double hz, double amplitude = 0.5) {
        const std::vector<float> tone = sine(kLength, hz, kSampleRate, amplitude);
        return render({tone, tone});
    }
};

TEST_F(PitchShifterFixture, OctaveShiftsMoveTheToneAndSuppressTheInput) {
    for (const int semitones : {12, -12}) {
        fx.effect.peakShifterConfig.semitones.value = semitones;
        const double expected = 440.0 * std::exp2(semitones / 12.0);
        const Channels out = runSine(440.0);
        for (const auto& channel : out) {
            const StrongestTone found =
                strongestTone(settledTail(channel, kTail), kSampleRate, 0.9 * expected, 1.1 * expected, 0.5);
            EXPECT_NEAR(found.hz, expected, 0.01 * expected) << semitones;
            EXPECT_NEAR(decibels(found.amplitude / 0.5), 0.0, 3.0) << semitones;
            EXPECT_LT(decibels(toneAmplitude(settledTail(channel, kTail), 440.0, kSampleRate) / 0.5), -30.0)
                << semitones;
        }
    }
}

TEST_F(PitchShifterFixture, NoShiftKeepsFrequencyAndLevel) {
    const std::vector<float> a = sine(kLength, 440.0, kSampleRate, 0.3);
    const std::vector<float> b = sine(kLength, 2500.0, kSampleRate, 0.1);
    const Channels out = render({mixed(a, b), mixed(a, b)});
    for (const auto& [hz, amplitude] : {std::pair{440.0, 0.3}, std::pair{2500.0, 0.1}}) {
        const StrongestTone found =
            strongestTone(settledTail(out[0], kTail), kSampleRate, hz - 20.0, hz + 20.0, 0.5);
        EXPECT_NEAR(found.hz, hz, 2.0);
        EXPECT_NEAR(decibels(found.amplitude / amplitude), 0.0, 1.0) << hz;
    }
}

TEST_F(PitchShifterFixture, TonalityLimitFadesTheShiftOut) {
    fx.effect.peakShifterConfig.semitones.value = 12;
    fx.effect.peakShifterConfig.tonalityLimit.value = 4000.0;
    // With ratio 2 the shift is full below 4000/√2 Hz and none above 15 kHz;
    // between them the target runs linearly from 2·lowHz to 15 kHz.
    const double low = 4000.0 / std::sqrt(2.0);
    const double high = 15000.0;
    for (const double hz : {12000.0, 16000.0}) {
        const double expected = hz > high ? hz : (hz - low) / (high - low) * (high - 2.0 * low) + 2.0 * low;
        const Channels out = runSine(hz, 0.2);
        const StrongestTone found =
            strongestTone(settledTail(out[0], kTail), kSampleRate, hz - 400.0, hz + 1200.0, 2.0);
        EXPECT_NEAR(found.hz, expected, 0.005 * expected) << hz;
    }
}

TEST_F(PitchShifterFixture, MonoModeSendsChannelZeroToEveryOutput) {
    fx.effect.channelMode.value = 0;
    fx.effect.peakShifterConfig.semitones.value = 5;
    const Channels out = render({sine(kLength, 440.0, kSampleRate), sine(kLength, 1000.0, kSampleRate)});
    ASSERT_EQ(fx.effect.processor->inputChannels, 1u);
    EXPECT_EQ(out[0], out[1]);
    EXPECT_LT(toneAmplitude(settledTail(out[1], kTail), 1000.0 * std::exp2(5.0 / 12.0), kSampleRate), 1e-3);
}

TEST_F(PitchShifterFixture, TimbreCorrectionKeepsTheEnvelopeInPlace) {
    // A loud 500 Hz tone moved an octave up lands where the envelope is
    // 20 dB lower (the quiet 1000 Hz tone), so correction lowers it.
    const std::vector<float> loud = sine(kLength, 500.0, kSampleRate, 0.5);
    const std::vector<float> quiet = sine(kLength, 1000.0, kSampleRate, 0.05);
    const Channels input = {mixed(loud, quiet), mixed(loud, quiet)};
    fx.effect.peakShifterConfig.semitones.value = 12;
    const double plain = toneAmplitude(settledTail(render(input)[0], kTail), 1000.0, kSampleRate);
    fx.effect.timbreCorrection.value = 0.95;
    const double corrected = toneAmplitude(settledTail(render(input)[0], kTail), 1000.0, kSampleRate);
    EXPECT_LT(decibels(corrected / plain), -6.0);
}

TEST_F(PitchShifterFixture, RecoversFromOneBadInputSample) {
    fx.effect.peakShifterConfig.semitones.value = 12;
    for (const float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        std::vector<float> tone = sine(kLength, 440.0, kSampleRate);
        tone[kLength / 4] = bad;
        const Channels out = render({tone, tone});
        for (const float sample : settledTail(out[0], kTail)) ASSERT_TRUE(std::isfinite(sample)) << bad;
        EXPECT_NEAR(decibels(toneAmplitude(settledTail(out[0], kTail), 880.0, kSampleRate) / 0.5), 0.0, 3.0);
    }
}

} // namespace
} // namespace zelvane::test
