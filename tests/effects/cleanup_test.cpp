#include "effects/cleanup.h"

#include "tests/support/effect_render.h"
#include "tests/support/shaped_signals.h"
#include "tests/support/signals.h"
#include "tests/support/tone_envelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelvane::test {
namespace {

// Mean power in dB of samples [from, to) seconds.
double powerDb(const std::vector<float>& samples, double from, double to) {
    double sum = 0.0;
    for (std::size_t t = seconds(from); t < seconds(to); ++t) sum += double(samples[t]) * double(samples[t]);
    return 10.0 * std::log10(sum / double(seconds(to) - seconds(from)));
}

std::vector<float> slice(const std::vector<float>& s, double from, double to) {
    return {s.begin() + static_cast<std::ptrdiff_t>(seconds(from)),
            s.begin() + static_cast<std::ptrdiff_t>(seconds(to))};
}

Channels renderCleanup(std::int32_t mode, double mix, const Channels& input) {
    AudioEffect<CleanupEffect> fx;
    fx.effect.nrMode.value = mode;
    fx.effect.nrMix.value = mix;
    EXPECT_TRUE(configureEffect(fx, kSampleRate, input.size()));
    return renderEffect(fx, input, kHostBlock);
}

// A fresh instance holds no profile (1e-30 everywhere), so every audible
// band stands far above it: the gate saturates open and the signal passes.
TEST(Cleanup, UnlearnedProfilePassesTheInput) {
    const std::size_t length = seconds(0.5);
    const Channels input = {noisePlusTones(length, kSampleRate, 44), noisePlusTones(length, kSampleRate, 45)};
    AudioEffect<CleanupEffect> fx;
    ASSERT_TRUE(configureEffect(fx, kSampleRate, 2));
    const Channels output = renderEffect(fx, input, kHostBlock);
    const Channels reference = enginePassThrough(fx, input, kHostBlock);
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t t = 0; t < length; ++t) {
            ASSERT_TRUE(std::isfinite(output[c][t])) << t;
            // The gains are 1 but for float rounding in the mix.
            ASSERT_NEAR(output[c][t], reference[c][t], 1e-5f) << t;
        }
    }
}

// "noise" learns the loudest envelope; in it and in "static" afterwards the
// envelope of the same noise stays at or below the profile, so the band gain
// is 1 - g with g = (2 - mix)·mix: the noise comes out (1 - mix)² in
// amplitude. A tone 20 dB above the noise stands far above the profile in
// its bands and passes.
TEST(Cleanup, LearnedNoiseIsHeldDownWhileAToneAboveItPasses) {
    const std::size_t length = seconds(3.0);
    // Uniform noise of RMS 0.01/√3; the tone's RMS is ten times that.
    const std::vector<float> hiss = noise(length, 0.01f, 41);
    const double toneAmplitude = 10.0 * 0.01 / std::sqrt(3.0) * std::sqrt(2.0);
    const std::vector<float> input =
        mixed(hiss, toneBurst(length, 1000.0, kSampleRate, toneAmplitude, seconds(2.0), length));
    for (double mix : {0.8, 0.5, 1.0}) {
        SCOPED_TRACE(::testing::Message() << "mix " << mix);
        AudioEffect<CleanupEffect> fx;
        fx.effect.nrMode.value = 0;
        fx.effect.nrMix.value = mix;
        ASSERT_TRUE(configureEffect(fx, kSampleRate, 1));
        Channels output = renderEffect(fx, {slice(input, 0.0, 1.0)}, kHostBlock);
        fx.effect.nrMode.value = 1;
        const Channels rest = renderEffect(fx, {slice(input, 1.0, 3.0)}, kHostBlock);
        output[0].insert(output[0].end(), rest[0].begin(), rest[0].end());
        const Channels reference = enginePassThrough(fx, {input}, kHostBlock);

        const double reduction = powerDb(output[0], 0.25, 2.0) - powerDb(reference[0], 0.25, 2.0);
        if (mix < 1.0) {
            EXPECT_NEAR(reduction, 40.0 * std::log10(1.0 - mix), 0.1);
        } else {
            EXPECT_LT(reduction, -60.0);
        }
        const auto toneGain = envelopeDifference(toneEnvelope(output[0], 1000.0, kSampleRate, 2048, 1024),
                                                 toneEnvelope(reference[0], 1000.0, kSampleRate, 2048, 1024));
        EXPECT_NEAR(meanDb(toneGain, 2.2, 2.9), 0.0, 0.5);
    }
}

// "adaptive" keeps a weighted harmonic mean of twice the envelope or more,
// in which louder frames count less: a falling floor is taken over at once;
// a rising one only by the window after the one it rose in, which the
// active profile glides to over that window's second half (15 to 20 s).
TEST(Cleanup, AdaptiveProfileFollowsAChangingNoiseFloor) {
    const std::size_t length = seconds(22.0);
    const std::vector<float> quiet = noise(length, 0.001f, 42);
    const std::vector<float> loud = noise(length, 0.01f, 43);
    std::vector<float> rising(length);
    std::vector<float> falling(length);
    for (std::size_t t = 0; t < length; ++t) {
        rising[t] = t < seconds(2.0) ? quiet[t] : loud[t];
        falling[t] = t < seconds(2.0) ? loud[t] : quiet[t];
    }
    struct Stretch {
        double from;
        double to;
        double lowDb;
        double highDb;
    };
    auto expectReductions = [](const std::vector<float>& input, std::initializer_list<Stretch> stretches) {
        AudioEffect<CleanupEffect> fx;
        fx.effect.nrMode.value = 2;
        ASSERT_TRUE(configureEffect(fx, kSampleRate, 1));
        const Channels output = renderEffect(fx, {input}, kHostBlock);
        // Against the input itself: the engine's 10 ms delay does not move a
        // steady noise's power.
        for (const Stretch& s : stretches) {
            const double reduction = powerDb(output[0], s.from, s.to) - powerDb(input, s.from, s.to);
            EXPECT_GT(reduction, s.lowDb) << s.from;
            EXPECT_LT(reduction, s.highDb) << s.from;
        }
    };
    // Held down like the static profile at most: 1 - g is -28 dB.
    constexpr double kFloor = 40.0 * -0.69897;
    {
        SCOPED_TRACE("rising");
        expectReductions(rising,
                         {{0.5, 2.0, kFloor, -18.0}, {2.25, 14.0, -1.0, 0.0}, {20.25, 22.0, kFloor, -18.0}});
    }
    {
        SCOPED_TRACE("falling");
        expectReductions(falling, {{0.5, 2.0, kFloor, -18.0}, {2.25, 22.0, kFloor, -18.0}});
    }
}

TEST(Cleanup, ModesOutsideTheRangeActAsTheNearestMode) {
    const std::size_t length = seconds(0.5);
    const Channels input = {mixed(noise(length, 0.01f, 48),
                                  toneBurst(length, 700.0, kSampleRate, 0.2, seconds(0.3), seconds(0.1)))};
    EXPECT_EQ(renderCleanup(-5, 0.8, input), renderCleanup(0, 0.8, input));
    EXPECT_EQ(renderCleanup(7, 0.8, input), renderCleanup(2, 0.8, input));
}

} // namespace
} // namespace zelvane::test
