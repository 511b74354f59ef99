#include "effects/chorus_spectral.h"

#include "tests/support/effect_render.h"
#include "tests/support/signals.h"
#include "tests/support/tone_meter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <span>

namespace zelvane::test {
namespace {

constexpr std::size_t kLength = 96000;
// The last second, far past latency and settling.
constexpr std::size_t kTail = 48000;

double correlation(std::span<const float> a, std::span<const float> b) {
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ab += double(a[i]) * double(b[i]);
        aa += double(a[i]) * double(a[i]);
        bb += double(b[i]) * double(b[i]);
    }
    return ab / std::sqrt(aa * bb);
}

struct ChorusSpectralFixture : EffectFixture<ChorusSpectralEffect> {
    const std::vector<float> programme = noisePlusTones(kLength, kSampleRate, 7);
    const Channels input{programme, programme};

    Channels run() { return render(input); }
};

TEST_F(ChorusSpectralFixture, FullMixKeepsTheLevelAndWidthDecorrelates) {
    fx.effect.chorusConfig.mix.value = 1.0;
    struct Case {
        double width;
        double lowestCorrelation;
        double highestCorrelation;
    };
    // Width 0 sends one shared gain to both channels (only each channel's
    // small frequency bend differs); width 1 gives each its own walk, which
    // leaves the channels far apart (seeds spread it over about -0.4 to 0.35).
    // The walks start from the tests' seed: over seeds the channels' levels
    // spread from about -3.1 to -0.2 dB, 3 seeds in 2,000 beyond the limit.
    for (const Case c : {Case{0.0, 0.99, 1.0}, Case{1.0, -1.0, 0.7}}) {
        fx.effect.chorusConfig.width.value = c.width;
        const Channels out = run();
        for (const auto& channel : out) {
            EXPECT_NEAR(decibels(rms(settledTail(channel, kTail)) / rms(settledTail(programme, kTail))), 0.0,
                        3.0)
                << c.width;
        }
        const double r = correlation(settledTail(out[0], kTail), settledTail(out[1], kTail));
        EXPECT_GE(r, c.lowestCorrelation) << c.width;
        EXPECT_LE(r, c.highestCorrelation) << c.width;
    }
}

// The walk's rows are kept while the settings stay; a change of either
// setting must give the rows a processor computes for it from the start.
TEST(ChorusSpectralWalk, ChangedSettingsGiveTheRowsOfAFreshProcessor) {
    struct Settings {
        float detune;
        float antiWarble;
    };
    const Settings first{2.0f, 0.5f};
    for (const Settings next : {Settings{4.0f, 0.5f}, Settings{2.0f, 0.9f}, Settings{2.0f, 0.5f}}) {
        AudioEffect<ChorusSpectralEffect> played;
        AudioEffect<ChorusSpectralEffect> fresh;
        ASSERT_TRUE(configureEffect(played, kSampleRate, 2));
        ASSERT_TRUE(configureEffect(fresh, kSampleRate, 2));
        ChorusSpectralProcessor& p = *played.effect.processor;
        ChorusSpectralProcessor& q = *fresh.effect.processor;
        p.updateWalkCoefficients(first.detune, first.antiWarble);
        p.updateWalkCoefficients(next.detune, next.antiWarble);
        // Forgets what its rows were computed for, so it computes them anew.
        q.walkDetune = std::numeric_limits<float>::quiet_NaN();
        q.updateWalkCoefficients(next.detune, next.antiWarble);
        SCOPED_TRACE(testing::Message() << next.detune << " " << next.antiWarble);
        EXPECT_EQ(p.normalisation, q.normalisation);
        ASSERT_EQ(p.walkPole.size(), q.walkPole.size());
        for (std::size_t i = 0; i < p.walkPole.size(); ++i) {
            ASSERT_EQ(p.walkPole[i], q.walkPole[i]) << i;
            ASSERT_EQ(p.walkGain[i], q.walkGain[i]) << i;
        }
    }
}

} // namespace
} // namespace zelvane::test
