#include "effects/transients.h"

#include "tests/support/effect_render.h"
#include "tests/support/shaped_signals.h"
#include "tests/support/signals.h"
#include "tests/support/tone_envelope.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>

namespace zelvane::test {
namespace {

constexpr double kToneHz = 5000.0;
// Short meter stretches (10.7 ms every 5.3 ms) resolve the 10 ms and 30 ms
// followers; a 5 kHz tone spans 53 periods in one.
constexpr std::size_t kMeterWindow = 512;
constexpr std::size_t kMeterHop = 256;
// The burst starts here and lasts to the end.
constexpr double kOnsetSeconds = 0.2;

// A 5 kHz burst over a noise floor 85 dB down that keeps the engine awake.
Channels burstOverNoiseFloor() {
    const std::size_t length = seconds(0.8);
    const std::vector<float> burst =
        toneBurst(length, kToneHz, kSampleRate, 0.5, seconds(kOnsetSeconds), length);
    return {mixed(burst, noise(length, 1e-4f, 21)), mixed(burst, noise(length, 1e-4f, 22))};
}

struct Gains {
    double attack;
    double body;
    double sustain;
};

Rendered renderTransients(const Gains& g, const Channels& input) {
    AudioEffect<TransientsEffect> fx;
    fx.effect.gains.attack.value = g.attack;
    fx.effect.gains.body.value = g.body;
    fx.effect.gains.sustain.value = g.sustain;
    EXPECT_TRUE(configureEffect(fx, kSampleRate, 2));
    Channels output = renderEffect(fx, input, kHostBlock);
    return {output, enginePassThrough(fx, input, kHostBlock)};
}

std::vector<EnvelopePoint> gainOverReference(const Rendered& r) {
    auto level = [](const Channels& c) {
        return toneEnvelope(c[0], kToneHz, kSampleRate, kMeterWindow, kMeterHop);
    };
    return envelopeDifference(level(r.output), level(r.reference));
}

// Against the engine's pass-through: the first 15 ms after the onset carry
// the attack share, 0.3 s later only the sustain share is left, so the steady
// level is 20·log10(sustain).
TEST(Transients, GainsActOnTheOnsetAndTheSteadyPartApart) {
    struct Case {
        Gains gains;
        double onsetLowDb;
        double onsetHighDb;
        double steadyDb;
    };
    const Case cases[] = {
        {{1.0, 1.0, 0.5}, -0.5, 0.5, -6.02},
        // An attack of 2 lifts the onset towards +6 dB.
        {{2.0, 1.0, 1.0}, 4.5, 6.1, 0.0},
        // Without sustain steady tones vanish while the onset stays.
        {{1.0, 1.0, 0.0}, -0.5, 0.5, -200.0},
    };
    const Channels input = burstOverNoiseFloor();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.gains.attack << "/" << c.gains.body << "/" << c.gains.sustain);
        const auto gain = gainOverReference(renderTransients(c.gains, input));
        const double onset = meanDb(gain, kOnsetSeconds + 0.003, kOnsetSeconds + 0.015);
        EXPECT_GT(onset, c.onsetLowDb);
        EXPECT_LT(onset, c.onsetHighDb);
        const double steady = meanDb(gain, kOnsetSeconds + 0.3, 0.75);
        if (c.gains.sustain > 0.0) {
            EXPECT_NEAR(steady, c.steadyDb, 0.05);
        } else {
            // Down to the noise floor, 85 dB below the tone.
            EXPECT_LT(steady, -60.0);
        }
    }
}

// Values beyond the ranges: declared_ranges_test.cpp.
TEST(Transients, GainsNotANumberKeepTheProcessorsCopies) {
    const Channels input = burstOverNoiseFloor();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The copies made when the processor was built.
    EXPECT_EQ(renderTransients({nan, nan, nan}, input).output,
              renderTransients({1.0, 1.0, 1.0}, input).output);
}

} // namespace
} // namespace zelvane::test
