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

namespace zelvane::test {
namespace {

constexpr double kSampleRate = 48000.0;
constexpr std::size_t kHostBlock = 256;
constexpr double kToneHz = 2000.0;

std::size_t seconds(double s) { return std::size_t(s * kSampleRate); }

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
        spoiled[t] = t % 2 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                : std::numeric_limits<float>::infinity();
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

} // namespace
} // namespace zelvane::test
