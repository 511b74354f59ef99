#include "effects/analysis_hand_off.h"
#include "effects/decay_scale.h"
#include "tests/support/effect_render.h"
#include "tests/support/random_signal.h"

#include <gtest/gtest.h>

#include <vector>

namespace zelvane {
namespace {

struct Record {
    std::vector<std::vector<float>> energy;
    bool hzChanged = false;
    std::vector<float> hz;
};

TEST(AnalysisHandOff, TheMainThreadTakesEachPublicationOnce) {
    AnalysisHandOff handOff;
    const Record filled{{{1.0f, 2.0f}, {3.0f, 4.0f}}, true, {100.0f, 200.0f}};
    ASSERT_TRUE(handOff.publish(filled, true, true));

    Record copy{{{9.0f}, {9.0f}, {9.0f}}, false, {}};
    EXPECT_TRUE(handOff.collect(copy));
    EXPECT_EQ(copy.hz, filled.hz);
    EXPECT_EQ(copy.energy, filled.energy);
    EXPECT_TRUE(copy.hzChanged);

    copy.hzChanged = false;
    copy.energy[0][0] = 5.0f; // a page edit of the copy
    EXPECT_FALSE(handOff.collect(copy));
    EXPECT_EQ(copy.energy[0][0], 5.0f);
    EXPECT_FALSE(copy.hzChanged);
}

TEST(AnalysisHandOff, TheFillerNeverGrowsTheMailboxUnlessAllowed) {
    AnalysisHandOff handOff;
    Record filled{{{1.0f, 2.0f, 3.0f}}, false, {10.0f, 20.0f, 30.0f}};
    EXPECT_FALSE(handOff.publish(filled, true, false)) << "no room yet";

    Record copy;
    EXPECT_FALSE(handOff.collect(copy)); // nothing taken, but room made
    EXPECT_TRUE(handOff.publish(filled, true, false));
    EXPECT_TRUE(handOff.collect(copy));
    EXPECT_EQ(copy.energy, filled.energy);

    // Fewer bands and rows after a rebuild fit the room there is.
    filled = {{}, true, {10.0f}};
    EXPECT_TRUE(handOff.publish(filled, true, false));
    EXPECT_TRUE(handOff.collect(copy));
    EXPECT_EQ(copy.hz, std::vector<float>{10.0f});
    EXPECT_TRUE(copy.energy.empty());
}

TEST(AnalysisHandOff, AnEffectPublishesItsBandsWhenConfiguredAndItsRowsAfterAnAnalysis) {
    AudioEffect<DecayScaleEffect> fx;
    ASSERT_TRUE(test::configureEffect(fx, 48000.0, 2));
    const AnalysisSpectrum& record = fx.effect.analysisSpectrum;

    Record copy;
    EXPECT_TRUE(fx.effect.analysisSpectrum.handOff.collect(copy));
    EXPECT_EQ(copy.hz, record.hz);
    EXPECT_TRUE(copy.hzChanged);
    EXPECT_TRUE(copy.energy.empty());

    const test::Channels input = {test::randomSamples(512, 1), test::randomSamples(512, 2)};
    fx.effect.analysis.wanted = true;
    test::renderEffect(fx, input, 512);
    copy.hzChanged = false;
    EXPECT_TRUE(fx.effect.analysisSpectrum.handOff.collect(copy));
    ASSERT_EQ(copy.energy.size(), 3u);
    EXPECT_EQ(copy.energy, record.energy);
    EXPECT_FALSE(copy.hzChanged) << "the bands did not change";
}

} // namespace
} // namespace zelvane
