#include "effects/decay_scale.h"

#include "tests/support/effect_render.h"
#include "tests/support/shaped_signals.h"
#include "tests/support/signals.h"
#include "tests/support/tone_envelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace zelvane::test {
namespace {

// A tone whose bands hold still from frame to frame in the default layout and
// stand far above their neighbours, so its tonal share is 1 and the gain
// formula applies to it unchanged.
constexpr double kToneHz = 5000.0;
// Reading a tone's level: 43 ms stretches every 21 ms.
constexpr std::size_t kMeterWindow = 2048;
constexpr std::size_t kMeterHop = 1024;

// The effect's level over its reference, in dB, over time.
std::vector<EnvelopePoint> gainOverReference(const Channels& output, const Channels& reference, double hz) {
    return envelopeDifference(toneEnvelope(output[0], hz, kSampleRate, kMeterWindow, kMeterHop),
                              toneEnvelope(reference[0], hz, kSampleRate, kMeterWindow, kMeterHop));
}

Rendered renderDecay(double factor, double rangeDb, const Channels& input) {
    AudioEffect<DecayScaleEffect> fx;
    fx.effect.decay.factor.value = factor;
    fx.effect.decay.rangeDb.value = rangeDb;
    EXPECT_TRUE(configureEffect(fx, kSampleRate, 2));
    Channels output = renderEffect(fx, input, kHostBlock);
    return {output, enginePassThrough(fx, input, kHostBlock)};
}

TEST(DecayScale, SteadyTonePassesUnchangedAtAnyFactor) {
    const Channels input = overNoiseFloor(sine(seconds(1.0), kToneHz, kSampleRate, 0.5));
    for (double factor : {0.0, 0.5, 2.0, 4.0}) {
        const Rendered r = renderDecay(factor, 30.0, input);
        const auto gain = gainOverReference(r.output, r.reference, kToneHz);
        EXPECT_NEAR(meanDb(gain, 0.1, 0.95), 0.0, 0.02) << factor;
    }
}

// A tone held for 0.5 s and then falling by 40 dB per second. The envelope
// falls 20 dB per rt20 (15 s) and the band gain is (tonal/envelope) raised to
// (factor - 1)/2, so against the reference the output's level moves by
// -(factor - 1)·(40 - 20/15) dB per second until the envelope stands rangeDb
// above the tone; from then on it stays -(factor - 1)·rangeDb away.
TEST(DecayScale, FactorScalesDecaySlopeUpToTheRange) {
    constexpr double kDecayDbPerSecond = 40.0;
    constexpr double kEnvelopeDbPerSecond = 20.0 / 15.0;
    const Channels input = overNoiseFloor(
        decayingTone(seconds(2.0), kToneHz, kSampleRate, 0.5, seconds(0.5), kDecayDbPerSecond));
    struct Case {
        double factor;
        double rangeDb;
    };
    for (const Case c : {Case{0.5, 30.0}, Case{0.5, 10.0}, Case{2.0, 10.0}, Case{2.0, 30.0}}) {
        SCOPED_TRACE(::testing::Message() << "factor " << c.factor << ", range " << c.rangeDb);
        const Rendered r = renderDecay(c.factor, c.rangeDb, input);
        const auto gain = gainOverReference(r.output, r.reference, kToneHz);

        EXPECT_NEAR(meanDb(gain, 0.1, 0.45), 0.0, 0.02);
        // The decay reaches the output 10 ms late; the range is reached at
        // least 0.77 s later.
        const double slope = -(c.factor - 1.0) * (kDecayDbPerSecond - kEnvelopeDbPerSecond);
        EXPECT_NEAR(slopeDbPerSecond(gain, 0.58, 0.72), slope, 0.3);
        EXPECT_NEAR(meanDb(gain, 1.45, 1.8), -(c.factor - 1.0) * c.rangeDb, 0.25);

        // Slower below 1, faster above it.
        const auto level = toneEnvelope(r.output[0], kToneHz, kSampleRate, kMeterWindow, kMeterHop);
        const double outputSlope = slopeDbPerSecond(level, 0.58, 0.72);
        EXPECT_NEAR(outputSlope, -kDecayDbPerSecond + slope, 0.3);
    }
}

TEST(DecayScale, HostBlockSizeDoesNotChangeTheOutput) {
    const std::size_t length = seconds(0.4);
    const Channels input =
        overNoiseFloor(mixed(noisePlusTones(length, kSampleRate, 5),
                             decayingTone(length, 2500.0, kSampleRate, 0.4, seconds(0.1), 60.0)));
    Channels first;
    for (std::size_t block : {256u, 1u, 17u, 4096u}) {
        AudioEffect<DecayScaleEffect> fx;
        ASSERT_TRUE(configureEffect(fx, kSampleRate, 2));
        const Channels output = renderEffect(fx, input, block);
        if (first.empty()) {
            first = output;
        } else {
            EXPECT_EQ(output, first) << block;
        }
    }
}

// Not a number: the processor keeps its previous copy, here the one made
// when it was built. (Values beyond the ranges: declared_ranges_test.cpp.)
TEST(DecayScale, ParametersNotANumberKeepTheProcessorsCopies) {
    const std::size_t length = seconds(0.3);
    const Channels input =
        overNoiseFloor(decayingTone(length, kToneHz, kSampleRate, 0.5, seconds(0.1), 60.0));
    auto renderWith = [&](auto set) {
        AudioEffect<DecayScaleEffect> fx;
        set(fx.effect.decay);
        EXPECT_TRUE(configureEffect(fx, kSampleRate, 2));
        return renderEffect(fx, input, kHostBlock);
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Channels constructionCopies = renderWith([](DecayConfig& d) {
        d.smoothing.value = 5.0;
        d.tonalLimit.value = 1.0;
        d.rt20.value = 15.0;
        d.rangeDb.value = 30.0;
        d.factor.value = 0.5;
    });
    const Channels notANumber = renderWith([&](DecayConfig& d) {
        for (ParamRange* p : {&d.smoothing, &d.tonalLimit, &d.rt20, &d.rangeDb, &d.factor}) {
            p->value = nan;
        }
    });
    EXPECT_EQ(notANumber, constructionCopies);
}

TEST(DecayScale, HeldTailStillEndsInSilenceOnceTheEngineSleeps) {
    const Channels input = {toneBurst(seconds(2.0), kToneHz, kSampleRate, 0.5, 0, seconds(0.3)),
                            toneBurst(seconds(2.0), kToneHz, kSampleRate, 0.5, 0, seconds(0.3))};
    AudioEffect<DecayScaleEffect> fx;
    fx.effect.decay.factor.value = 0.0;
    ASSERT_TRUE(configureEffect(fx, kSampleRate, 2));
    const Channels output = renderEffect(fx, input, kHostBlock);
    for (std::size_t t = seconds(1.5); t < output[0].size(); ++t) {
        ASSERT_EQ(output[0][t], 0.0f) << t;
        ASSERT_EQ(output[1][t], 0.0f) << t;
    }
}

} // namespace
} // namespace zelvane::test
