#include "effects/frequency_snap.h"

#include "tests/support/effect_render.h"
#include "tests/support/signals.h"
#include "tests/support/tone_meter.h"
#include "tests/support/tone_search.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

namespace zelvane::test {
namespace {

constexpr std::size_t kLength = 72000;
constexpr std::size_t kTail = 24000;

struct FrequencySnapFixture : EffectFixture<FrequencySnapEffect> {
    void SetUp() override { configure(2); }

    // One block, so the effect rebuilds its targets from the current notes.
    const BumpVector<SnapTarget>& targetsAfterOneBlock() {
        const std::vector<float> silence(kHostBlock);
        renderEffect(fx, {silence, silence}, kHostBlock);
        return fx.effect.processor->targets;
    }
};

void expectTargets(const BumpVector<SnapTarget>& targets, std::vector<SnapTarget> expected) {
    ASSERT_EQ(targets.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(targets[i].pitch, expected[i].pitch, 0.01) << i;
        EXPECT_FLOAT_EQ(targets[i].weight, expected[i].weight) << i;
    }
}

TEST_F(FrequencySnapFixture, TargetsHoldChordTonesNotesAndRaisedHarmonics) {
    // A (9), its third harmonic 41.25 Hz doubled to 660 Hz and its fifth
    // harmonic at 2200 Hz.
    expectTargets(targetsAfterOneBlock(), {{9.0f, 1.0f}, {76.02f, 0.33333334f}, {96.86f, 0.2f}});

    fx.effect.chordConfig.mode.value = 3;
    const BumpVector<SnapTarget>& major = targetsAfterOneBlock();
    ASSERT_EQ(major.size(), 9u);
    EXPECT_EQ(major[1].pitch, 1.0f);
    EXPECT_EQ(major[2].pitch, 4.0f);

    fx.effect.chordConfig.mode.value = 0;
    fx.effect.startNote(7, 60.0f, 0.5f, 100);
    fx.effect.startNote(8, 64.0f, 1.0f, 10);
    fx.effect.endNote(8, 20);
    // The ended note counts in this block only; the held one stays, from 0.
    expectTargets(targetsAfterOneBlock(), {{60.0f, 0.5f},
                                           {64.0f, 1.0f},
                                           {79.02f, 0.5f * 0.33333334f},
                                           {99.86f, 0.1f},
                                           {83.02f, 0.33333334f},
                                           {103.86f, 0.2f}});
    ASSERT_EQ(fx.effect.heldNotes.size(), 1u);
    EXPECT_EQ(fx.effect.heldNotes[0].start, 0);
    EXPECT_EQ(targetsAfterOneBlock().size(), 3u);
}

TEST_F(FrequencySnapFixture, UnreachableHarmonicsEndTheirSearch) {
    // A key so low that its harmonics round to 0 Hz cannot be raised by
    // doubling; the search still ends.
    fx.effect.startNote(1, -1e6f, 1.0f, 0);
    fx.effect.chordConfig.hz3.value = std::numeric_limits<double>::quiet_NaN();
    fx.effect.chordConfig.hz5.value = std::numeric_limits<double>::infinity();
    EXPECT_EQ(targetsAfterOneBlock().size(), 6u);
}

TEST_F(FrequencySnapFixture, NoteListStaysWithinItsReserve) {
    const std::size_t capacity = fx.effect.heldNotes.capacity();
    fx.effect.startNote(1000, 50.0f, 1.0f, 0);
    fx.effect.endNote(1000, 5);
    for (std::int64_t id = 0; id < 100; ++id) fx.effect.startNote(id, 60.0f, 1.0f, 0);
    EXPECT_EQ(fx.effect.heldNotes.size(), kHeldNoteCapacity);
    EXPECT_EQ(fx.effect.heldNotes.capacity(), capacity);
    // The ended note made room first, then the oldest held notes.
    EXPECT_EQ(fx.effect.heldNotes.front().id, 100 - std::int64_t(kHeldNoteCapacity));
    EXPECT_EQ(fx.effect.heldNotes.back().id, 99);
}

TEST_F(FrequencySnapFixture, MidiNoteOnWithZeroVelocityEndsTheNote) {
    fx.effect.midiNote(0x91, 60, 127, 3);
    ASSERT_EQ(fx.effect.heldNotes.size(), 1u);
    EXPECT_EQ(fx.effect.heldNotes[0].id, FrequencySnapEffect::anonymousNoteId(1, 60));
    EXPECT_FLOAT_EQ(fx.effect.heldNotes[0].velocity, 1.0f);
    fx.effect.midiNote(0x91, 60, 0, 9);
    ASSERT_EQ(fx.effect.heldNotes.size(), 1u);
    EXPECT_EQ(fx.effect.heldNotes[0].end, 9);
}

TEST_F(FrequencySnapFixture, OctaveChordPullsNearbyTonesToA) {
    for (const double hz : {430.0, 452.0}) {
        const std::vector<float> tone = sine(kLength, hz, kSampleRate);
        ASSERT_TRUE(configureEffect(fx, kSampleRate, 2));
        const Channels out = renderEffect(fx, {tone, tone}, kHostBlock);
        const StrongestTone found = strongestTone(settledTail(out[0], kTail), kSampleRate, 400.0, 480.0, 0.5);
        EXPECT_NEAR(found.hz, 440.0, 4.4) << hz;
        EXPECT_NEAR(decibels(found.amplitude / 0.5), 0.0, 2.0) << hz;
        EXPECT_LT(decibels(toneAmplitude(settledTail(out[0], kTail), hz, kSampleRate) / 0.5), -20.0) << hz;
    }
}

TEST_F(FrequencySnapFixture, TonesFarAboveTheLimitPass) {
    // Above 1.4·maxHz both banks carry the peak unmoved at half level each.
    fx.effect.chordConfig.maxHz.value = 4000.0;
    const std::vector<float> tone = sine(kLength, 7000.0, kSampleRate);
    ASSERT_TRUE(configureEffect(fx, kSampleRate, 2));
    const Channels out = renderEffect(fx, {tone, tone}, kHostBlock);
    const StrongestTone found = strongestTone(settledTail(out[0], kTail), kSampleRate, 6500.0, 7500.0, 1.0);
    EXPECT_NEAR(found.hz, 7000.0, 2.0);
    EXPECT_NEAR(decibels(found.amplitude / 0.5), 0.0, 1.0);
}

TEST_F(FrequencySnapFixture, BandsTakeTheirPeaksMoveAndPitchAndPassingBandsKeepTheirHz) {
    // A tone that is pulled and one far above the limit, so that the last
    // frame has moved and passing peaks; every band's moved frequency and
    // pitches come from its own peak's placement, bit for bit.
    fx.effect.chordConfig.maxHz.value = 4000.0;
    std::vector<float> tones = sine(kLength, 452.0, kSampleRate);
    const std::vector<float> high = sine(kLength, 7000.0, kSampleRate);
    for (std::size_t i = 0; i < tones.size(); ++i) tones[i] += high[i];
    ASSERT_TRUE(configureEffect(fx, kSampleRate, 2));
    renderEffect(fx, {tones, tones}, kHostBlock);

    const FrequencySnapProcessor& p = *fx.effect.processor;
    const std::size_t n = p.bands;
    ASSERT_EQ(p.peaks.mappedBands, n);
    std::size_t passingBands = 0;
    std::size_t movedBands = 0;
    for (std::size_t band = 0; band < n; ++band) {
        const SnapPlacement& place = p.placements[p.peaks.peakOfBand[band]];
        const float hz = p.peaks.hz[band];
        EXPECT_EQ(p.upPitch[band], place.upPitch) << band;
        EXPECT_EQ(p.downPitch[band], place.downPitch) << band;
        EXPECT_EQ(p.upBank.movedHz[band], place.upShiftHz + hz) << band;
        EXPECT_EQ(p.downBank.movedHz[band], place.downShiftHz + hz) << band;
        const bool passes = std::fabs(p.peaks.peaks[p.peaks.peakOfBand[band]].frequencyHz) > 1.4f * 4000.0f;
        if (passes) {
            ++passingBands;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(p.upBank.movedHz[band]), std::bit_cast<std::uint32_t>(hz))
                << band;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(p.downBank.movedHz[band]),
                      std::bit_cast<std::uint32_t>(hz))
                << band;
        } else if (place.upShiftHz != 0.0f) {
            ++movedBands;
        }
    }
    EXPECT_GT(passingBands, 0u);
    EXPECT_GT(movedBands, 0u);
}

} // namespace
} // namespace zelvane::test
