#include "effects/chorus_detune.h"
#include "effects/chorus_spectral.h"
#include "effects/cleanup.h"
#include "effects/decay_scale.h"
#include "effects/frequency_snap.h"
#include "effects/octaver.h"
#include "effects/pitch_shifter.h"
#include "effects/shepard_drop.h"
#include "effects/swell.h"
#include "effects/transients.h"

#include "tests/support/effect_render.h"
#include "tests/support/forced_simd_path.h"
#include "tests/support/signals.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zelvane::test {
namespace {

constexpr std::size_t kLength = 96000;

// Two seconds of stereo noise and tones through one effect at its defaults,
// built on one vector path (Chorus (Spectral) walking from the tests' seed).
template <class Effect>
Channels renderOn(SimdPath path) {
    const ForcedSimdPath forced(path);
    AudioEffect<Effect> fx;
    EXPECT_TRUE(configureEffect(fx, kSampleRate, 2));
    const Channels input = {noisePlusTones(kLength, kSampleRate, 1), noisePlusTones(kLength, kSampleRate, 2)};
    return renderEffect(fx, input, 256);
}

// Both paths take every sample through the same operations in the same
// order, so every effect gives the same bits on either.
template <class Effect>
void expectSameBitsOnBothPaths(const char* name) {
    SCOPED_TRACE(name);
    const Channels sse2 = renderOn<Effect>(SimdPath::sse2);
    const Channels avx2 = renderOn<Effect>(SimdPath::avx2);
    ASSERT_EQ(sse2.size(), avx2.size());
    for (std::size_t channel = 0; channel < sse2.size(); ++channel) {
        ASSERT_EQ(sse2[channel].size(), avx2[channel].size());
        EXPECT_EQ(
            0, std::memcmp(sse2[channel].data(), avx2[channel].data(), sse2[channel].size() * sizeof(float)))
            << "channel " << channel;
    }
}

TEST(SimdPaths, EveryEffectGivesTheSameBitsOnBothPaths) {
    expectSameBitsOnBothPaths<PitchShifterEffect>("Pitch Shifter");
    expectSameBitsOnBothPaths<OctaverEffect>("Octaver");
    expectSameBitsOnBothPaths<ChorusDetuneEffect>("Chorus (Pitch-Shifter)");
    expectSameBitsOnBothPaths<ChorusSpectralEffect>("Chorus (Spectral)");
    expectSameBitsOnBothPaths<FrequencySnapEffect>("Frequency Snap");
    expectSameBitsOnBothPaths<ShepardDropEffect>("Shepard Drop");
    expectSameBitsOnBothPaths<CleanupEffect>("Cleanup");
    expectSameBitsOnBothPaths<DecayScaleEffect>("Decay Scale");
    expectSameBitsOnBothPaths<SwellEffect>("Swell");
    expectSameBitsOnBothPaths<TransientsEffect>("Transients");
}

} // namespace
} // namespace zelvane::test
