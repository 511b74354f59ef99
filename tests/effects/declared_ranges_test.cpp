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
#include "params/storage.h"

#include "tests/support/effect_render.h"
#include "tests/support/signals.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <deque>
#include <limits>
#include <string>
#include <vector>

namespace zelvane::test {
namespace {

// Every range field an effect declares outside its engine block (the engine
// derives its own configuration), with the range it was declared with.
struct RangeFieldLister : ParamOnlyStorage {
    struct Listed {
        std::string key;
        ParamRange* field;
        ParamRangeInfo* info;
    };
    std::deque<ParamRangeInfo> infos;
    std::vector<Listed> fields;

    ParamRangeInfo& field(const char* key, ParamRange& param) {
        ParamRangeInfo& info = infos.emplace_back(param.value);
        fields.push_back({key, &param, &info});
        return info;
    }
    IgnoredSteppedDescription field(const char*, ParamStepped&) { return {}; }
    template <class Block>
    void block(const char* key, Block& block) {
        if (std::string(key) != "engineConfig") block.state(*this);
    }
};

template <class Effect>
class DeclaredRanges : public ::testing::Test {};
using AllEffects = ::testing::Types<PitchShifterEffect, OctaverEffect, CleanupEffect, ChorusSpectralEffect,
                                    ChorusDetuneEffect, TransientsEffect, SwellEffect, DecayScaleEffect,
                                    FrequencySnapEffect, ShepardDropEffect>;
TYPED_TEST_SUITE(DeclaredRanges, AllEffects);

// The effect with the listed field `index` stored as `value`. A processor
// that walks at random walks from the tests' seed, the same way in every
// render.
template <class Effect>
Channels renderWithField(std::size_t index, double value, const Channels& input) {
    AudioEffect<Effect> fx;
    RangeFieldLister lister;
    fx.effect.state(lister);
    lister.fields[index].field->value = value;
    EXPECT_TRUE(configureEffect(fx, kSampleRate, 2));
    return renderEffect(fx, input, kHostBlock);
}

// A value stored beyond a declared limit, however far, acts as the limit
// itself: every effect limits its copy of every field to the range the
// field is declared with.
TYPED_TEST(DeclaredRanges, ValuesBeyondALimitActAsTheLimit) {
    const std::size_t length = std::size_t(0.25 * kSampleRate);
    const Channels input = {noisePlusTones(length, kSampleRate, 3), noisePlusTones(length, kSampleRate, 4)};
    const double infinity = std::numeric_limits<double>::infinity();
    AudioEffect<TypeParam> probe;
    RangeFieldLister lister;
    probe.effect.state(lister);
    ASSERT_FALSE(lister.fields.empty());
    for (std::size_t i = 0; i < lister.fields.size(); ++i) {
        const ParamRangeInfo& declared = *lister.fields[i].info;
        const double low = declared.low;
        const double high = declared.high;
        ASSERT_LT(low, high) << lister.fields[i].key;
        const struct {
            double limit;
            std::vector<double> beyond;
        } sides[] = {{low, {low - 1.0, -1e300, -infinity}}, {high, {high + 1.0, 1e300, infinity}}};
        for (const auto& side : sides) {
            const Channels atLimit = renderWithField<TypeParam>(i, side.limit, input);
            for (double value : side.beyond) {
                EXPECT_EQ(renderWithField<TypeParam>(i, value, input), atLimit)
                    << lister.fields[i].key << " = " << value;
            }
        }
    }
}

} // namespace
} // namespace zelvane::test
