#include "effects/chorus_detune.h"
#include "effects/chorus_spectral.h"
#include "effects/cleanup.h"
#include "effects/decay_scale.h"
#include "effects/transients.h"

#include "tests/support/effect_render.h"
#include "tests/support/shaped_signals.h"
#include "tests/support/signals.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelvane::test {
namespace {

// Per effect: the settings that leave the sound alone, the programme they
// are heard on, and how far the output may stray from the bare engine (0:
// not at all; a mix at 0 still crossfades, within float rounding).
template <class Effect>
struct Neutral;

template <>
struct Neutral<ChorusDetuneEffect> {
    static constexpr double kTolerance = 1e-6;
    static Channels input() {
        return {noisePlusTones(72000, kSampleRate, 3), noisePlusTones(72000, kSampleRate, 4)};
    }
    static std::vector<void (*)(ChorusDetuneEffect&)> settings() {
        return {[](ChorusDetuneEffect& e) { e.chorusConfig.mix.value = 0.0; }};
    }
};

template <>
struct Neutral<ChorusSpectralEffect> {
    static constexpr double kTolerance = 1e-6;
    static Channels input() {
        const std::vector<float> programme = noisePlusTones(96000, kSampleRate, 7);
        return {programme, programme};
    }
    static std::vector<void (*)(ChorusSpectralEffect&)> settings() {
        return {[](ChorusSpectralEffect& e) { e.chorusConfig.mix.value = 0.0; }};
    }
};

template <>
struct Neutral<CleanupEffect> {
    static constexpr double kTolerance = 0.0;
    static Channels input() {
        return {noisePlusTones(seconds(0.6), kSampleRate, 46), noisePlusTones(seconds(0.6), kSampleRate, 47)};
    }
    // A mix of 0 in each of the three modes.
    static std::vector<void (*)(CleanupEffect&)> settings() {
        return {[](CleanupEffect& e) {
                    e.nrMode.value = 0;
                    e.nrMix.value = 0.0;
                },
                [](CleanupEffect& e) {
                    e.nrMode.value = 1;
                    e.nrMix.value = 0.0;
                },
                [](CleanupEffect& e) {
                    e.nrMode.value = 2;
                    e.nrMix.value = 0.0;
                }};
    }
};

template <>
struct Neutral<DecayScaleEffect> {
    static constexpr double kTolerance = 0.0;
    static Channels input() {
        const std::size_t length = seconds(1.0);
        return overNoiseFloor(mixed(noisePlusTones(length, kSampleRate, 3),
                                    decayingTone(length, 700.0, kSampleRate, 0.3, seconds(0.3), 30.0)));
    }
    static std::vector<void (*)(DecayScaleEffect&)> settings() {
        return {[](DecayScaleEffect& e) {
            e.decay.factor.value = 1.0;
            e.decay.rangeDb.value = 30.0;
        }};
    }
};

template <>
struct Neutral<TransientsEffect> {
    static constexpr double kTolerance = 0.0;
    static Channels input() {
        const std::size_t length = seconds(0.6);
        return {mixed(noisePlusTones(length, kSampleRate, 7),
                      toneBurst(length, 900.0, kSampleRate, 0.4, seconds(0.3), seconds(0.1))),
                noisePlusTones(length, kSampleRate, 8)};
    }
    // Equal gains of one.
    static std::vector<void (*)(TransientsEffect&)> settings() {
        return {[](TransientsEffect& e) {
            e.gains.attack.value = 1.0;
            e.gains.body.value = 1.0;
            e.gains.sustain.value = 1.0;
        }};
    }
};

template <class Effect>
class NeutralSettings : public ::testing::Test {};
using NeutralEffects = ::testing::Types<ChorusDetuneEffect, ChorusSpectralEffect, CleanupEffect,
                                        DecayScaleEffect, TransientsEffect>;
TYPED_TEST_SUITE(NeutralSettings, NeutralEffects);

TYPED_TEST(NeutralSettings, SoundLikeTheBareEngine) {
    using Case = Neutral<TypeParam>;
    const Channels input = Case::input();
    std::size_t index = 0;
    for (auto set : Case::settings()) {
        SCOPED_TRACE(index++);
        AudioEffect<TypeParam> fx;
        set(fx.effect);
        ASSERT_TRUE(configureEffect(fx, kSampleRate, input.size()));
        const Channels output = renderEffect(fx, input, kHostBlock);
        const Channels reference = enginePassThrough(fx, input, kHostBlock);
        if constexpr (Case::kTolerance == 0.0) {
            EXPECT_EQ(output, reference);
        } else {
            ASSERT_EQ(output.size(), reference.size());
            for (std::size_t c = 0; c < output.size(); ++c) {
                ASSERT_EQ(output[c].size(), reference[c].size());
                for (std::size_t i = 0; i < output[c].size(); ++i) {
                    ASSERT_NEAR(output[c][i], reference[c][i], Case::kTolerance) << c << ", " << i;
                }
            }
        }
    }
}

} // namespace
} // namespace zelvane::test
