#include "effects/cleanup.h"
#include "effects/swell.h"
#include "effects/transients.h"

#include "tests/support/effect_render.h"
#include "tests/support/shaped_signals.h"
#include "tests/support/signals.h"
#include "tests/support/tone_envelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace zelvane::test {
namespace {

constexpr double kToneHz = 2000.0;

// The effects that follow band envelopes from frame to frame.
template <class Effect>
class EnvelopeEffects : public ::testing::Test {};
using EnvelopeEffectTypes = ::testing::Types<CleanupEffect, SwellEffect, TransientsEffect>;
TYPED_TEST_SUITE(EnvelopeEffects, EnvelopeEffectTypes);

template <class Effect>
Channels renderDefaults(const Channels& input) {
    AudioEffect<Effect> fx;
    if constexpr (requires { fx.effect.nrMode; }) fx.effect.nrMode.value = 0;
    EXPECT_TRUE(configureEffect(fx, kSampleRate, 2));
    return renderEffect(fx, input, kHostBlock);
}

// One host block of not-a-number and infinite samples must not leave the
// followers poisoned: once the engine has moved past it, the output is
// finite again, and once the followers have settled (Swell swells the tone
// in anew after the gap) the steady tone comes out as it does without it.
TYPED_TEST(EnvelopeEffects, NonFiniteInputDoesNotPoisonLaterFrames) {
    const std::size_t length = seconds(3.0);
    const std::vector<float> clean =
        mixed(sine(length, kToneHz, kSampleRate, 0.3), noise(length, 0.001f, 51));
    std::vector<float> spoiled = clean;
    for (std::size_t t = seconds(0.2); t < seconds(0.2) + kHostBlock; ++t) {
        spoiled[t] =
            t % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    }
    const Channels expected = renderDefaults<TypeParam>({clean, clean});
    const Channels output = renderDefaults<TypeParam>({spoiled, clean});
    for (std::size_t t = seconds(0.3); t < length; ++t) {
        ASSERT_TRUE(std::isfinite(output[0][t])) << t;
    }
    const auto level = [](const std::vector<float>& samples) {
        return toneEnvelope(samples, kToneHz, kSampleRate, 2048, 1024);
    };
    const auto difference = envelopeDifference(level(output[0]), level(expected[0]));
    EXPECT_NEAR(meanDb(difference, 2.6, 2.95), 0.0, 0.1);
    // The other channel never saw the block.
    EXPECT_EQ(output[1], expected[1]);
}

template <class Effect>
AudioEffect<Effect>* meteredRun(AudioEffect<Effect>& fx) {
    EXPECT_TRUE(configureEffect(fx, kSampleRate, 2));
    const std::vector<float> signal = noisePlusTones(seconds(0.2), kSampleRate, 52);
    renderEffect(fx, {signal, signal}, kHostBlock);
    // The rows are read after the block that was asked for them.
    fx.effect.analysis.wanted = true;
    const std::vector<float> last(signal.end() - kHostBlock, signal.end());
    renderEffect(fx, {last, last}, kHostBlock);
    EXPECT_TRUE(fx.effect.analysis.ready);
    return &fx;
}

std::vector<float> rowOf(const BumpVector<float>& values) { return {values.begin(), values.end()}; }

std::vector<float> squaredRowOf(const BumpVector<float>& values) {
    std::vector<float> row = rowOf(values);
    for (float& v : row) v *= v;
    return row;
}

// The page draws these rows by their position.
TEST(EnvelopeEffectMeters, RowsHoldTheFollowersOfChannelZero) {
    AudioEffect<CleanupEffect> cleanup;
    const auto& c = *meteredRun(cleanup)->effect.processor;
    const auto& cleanupRows = cleanup.effect.analysisSpectrum.energy;
    ASSERT_EQ(cleanupRows.size(), 3u);
    EXPECT_EQ(cleanupRows[1], rowOf(c.noise.profile[0]));
    EXPECT_EQ(cleanupRows[2], rowOf(c.noise.envelopes.levels[0]));

    AudioEffect<SwellEffect> swell;
    const auto& s = *meteredRun(swell)->effect.processor;
    const auto& swellRows = swell.effect.analysisSpectrum.energy;
    ASSERT_EQ(swellRows.size(), 4u);
    EXPECT_EQ(swellRows[1], rowOf(s.stages[0][2].smooth));
    EXPECT_EQ(swellRows[2], rowOf(s.stages[0][2].dips));
    EXPECT_EQ(swellRows[3], rowOf(s.stages[0][2].level));

    AudioEffect<TransientsEffect> transients;
    const auto& t = *meteredRun(transients)->effect.processor;
    const auto& transientRows = transients.effect.analysisSpectrum.energy;
    ASSERT_EQ(transientRows.size(), 3u);
    EXPECT_EQ(transientRows[0], squaredRowOf(t.amplitude[0]));
    EXPECT_EQ(transientRows[1], squaredRowOf(t.fastLevel[0]));
    EXPECT_EQ(transientRows[2], squaredRowOf(t.slowLevel[0]));
}

} // namespace
} // namespace zelvane::test
