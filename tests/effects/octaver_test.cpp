#include "effects/octaver.h"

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
// Read well after the 10 ms mix smoothing and the engine's settling.
constexpr std::size_t kTail = 24000;

struct OctaverFixture : EffectFixture<OctaverEffect> {
    void setGains(double d2, double d1, double u1, double u2) {
        fx.effect.octaves.gainD2.value = d2;
        fx.effect.octaves.gainD1.value = d1;
        fx.effect.octaves.gainU1.value = u1;
        fx.effect.octaves.gainU2.value = u2;
    }
};

TEST_F(OctaverFixture, DryShareFollowsMixAndSweep) {
    // Silent voices leave only the undelayed dry input at 1 − d², with
    // d = min(100·sweep, 1)·mix.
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
        const std::span<const float> in = settledTail(tone, kTail);
        for (const auto& channel : out) {
            const std::span<const float> got = settledTail(channel, kTail);
            for (std::size_t i = 0; i < kTail; ++i) {
                ASSERT_NEAR(got[i], c.dry * double(in[i]), 1e-5) << c.mix << " " << c.sweep;
            }
        }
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
