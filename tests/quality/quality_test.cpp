// How the effects sound, measured on material made for it and held against
// the limits in quality_limits.h, so that a change that makes them sound
// worse fails here. Each test prints its figures; bench/quality_peers prints
// the same beside Rubber Band, SoundTouch and Speex.

#include "quality/scenarios.h"
#include "quality/zelvane_effects.h"
#include "render/effect_renders.h"
#include "tests/quality/quality_limits.h"
#include "tests/support/clap_library.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace zelvane::test {
namespace {

using namespace zelvane::quality;

class SoundQuality : public testing::Test {
protected:
    static void SetUpTestSuite() { renders = std::make_unique<EffectRenders>(builtPluginPath()); }
    static void TearDownTestSuite() { renders.reset(); }

    static std::unique_ptr<EffectRenders> renders;
};

std::unique_ptr<EffectRenders> SoundQuality::renders;

// Every isolated partial of a steady chord lands within a few cents of its
// target at the level it had, with little energy between the partials.
TEST_F(SoundQuality, PitchShifter_ChordPartialsLandOnTheirTargets) {
    for (const ShiftLimits& limits : kLimits.shifts) {
        const ChordFigures figures = chordFigures(zelvanePitchShift(*renders), limits.semitones);
        std::printf("%+3d st: %zu isolated partials, worst %.2f cents, %.2f dB; between partials %.1f dB\n",
                    limits.semitones, figures.isolatedPartials, figures.worstCents, figures.worstLevelDb,
                    figures.betweenPartialsDb);
        EXPECT_GE(figures.isolatedPartials, kLimits.fewestIsolatedPartials) << limits.semitones;
        EXPECT_LE(figures.worstCents, kLimits.partialCents) << limits.semitones;
        EXPECT_LE(figures.worstLevelDb, kLimits.partialLevelDb) << limits.semitones;
        EXPECT_LE(figures.betweenPartialsDb, limits.betweenPartialsDb) << limits.semitones;
    }
}

// An octave up, nothing is heard ahead of a kick or a noise burst, and every
// onset comes out where it went in once the reported latency is taken off:
// to the sample unshifted (the best-correlated lag), within the onset's own
// spread an octave up.
TEST_F(SoundQuality, PitchShifter_PercussionHasNoPreEchoAndKeepsItsTime) {
    const PercussionFigures figures = percussionFigures(zelvanePitchShift(*renders));
    std::printf("+12 st: pre-echo %.1f dB; onsets at most %ld samples off; unshifted lag %ld\n",
                figures.preEchoDb, figures.shiftedOnsetError, figures.unshiftedLag);
    EXPECT_LE(figures.preEchoDb, kLimits.preEchoDb);
    EXPECT_LE(figures.shiftedOnsetError, kLimits.shiftedOnsetSamples);
    EXPECT_EQ(figures.unshiftedLag, 0);
}

// A voice shifted keeps its pitch contour, moved by the interval.
TEST_F(SoundQuality, PitchShifter_VoiceFollowsItsPitch) {
    for (const ShiftLimits& limits : kLimits.shifts) {
        const double error = voicePitchErrorCents(zelvanePitchShift(*renders), limits.semitones);
        std::printf("%+3d st: voice pitch error %.2f cents\n", limits.semitones, error);
        EXPECT_LE(error, limits.voicePitchCents) << limits.semitones;
    }
}

// An octave up and down again gives the voice's spectrum back.
TEST_F(SoundQuality, PitchShifter_OctaveUpAndDownKeepsTheVoicesSpectrum) {
    const double distance = roundTripSpectralDistanceDb(zelvanePitchShift(*renders));
    std::printf("+12 then -12 st: log-spectral distance %.2f dB\n", distance);
    EXPECT_LE(distance, kLimits.roundTripSpectralDistanceDb);
}

// A voice panned half right comes out panned as it was.
TEST_F(SoundQuality, PitchShifter_KeepsTheStereoImage) {
    const double residual = stereoResidualDb(zelvanePitchShift(*renders));
    std::printf("+7 st: stereo residual %.1f dB\n", residual);
    EXPECT_LE(residual, kLimits.stereoResidualDb);
}

// A note on each side comes out at its own note moved, as each does alone:
// what one side holds does not pull the other's pitch.
TEST_F(SoundQuality, StereoNotesKeepTheirOwnPitch) {
    for (const StereoNotesLimits& limits : kLimits.stereoNotes) {
        const PitchShift shift = limits.octaver ? zelvaneOctave(*renders) : zelvanePitchShift(*renders);
        const StereoNotesFigures figures =
            stereoNotesFigures(shift, limits.leftHz, limits.rightHz, limits.semitones, limits.rightDb);
        std::printf(
            "%s %+3d st, %.0f / %.0f Hz, right %+.0f dB: %+.2f / %+.2f cents, other partials %.1f dB\n",
            limits.octaver ? "Octaver" : "Pitch Shifter", limits.semitones, limits.leftHz, limits.rightHz,
            limits.rightDb, figures.leftCents, figures.rightCents, figures.otherPartialDb);
        EXPECT_LE(std::abs(figures.leftCents), limits.cents) << limits.leftHz << " " << limits.rightHz;
        EXPECT_LE(std::abs(figures.rightCents), limits.cents) << limits.leftHz << " " << limits.rightHz;
    }
}

// Near-transparent settings stay as near the input as they are today, no
// nearer and no further: a guard on the resynthesis every effect shares.
TEST_F(SoundQuality, TransparentSettingsStayAsCloseToTheInputAsToday) {
    const double unshifted = transparentResidualDb(zelvanePitchShift(*renders));
    const double emptyCleanup = transparentResidualDb(zelvaneEmptyCleanup(*renders));
    std::printf("difference to the input: 0 st %.1f dB, Cleanup with an empty profile %.1f dB\n", unshifted,
                emptyCleanup);
    EXPECT_NEAR(unshifted, kLimits.unshiftedResidualDb, kLimits.transparentResidualToleranceDb);
    EXPECT_NEAR(emptyCleanup, kLimits.emptyCleanupResidualDb, kLimits.transparentResidualToleranceDb);
}

// Cleanup, having learnt the noise from a second of it alone, takes most of
// it out of speech in static mode and leaves the speech's level.
TEST_F(SoundQuality, Cleanup_TakesNoiseOutOfSpeech) {
    for (const CleanupLimits& limits : kLimits.cleanup) {
        const CleanupFigures figures = cleanupFigures(zelvaneCleanup(*renders), limits.pink, limits.snrDb);
        const double gain = figures.segmentalSnrAfterDb - figures.segmentalSnrBeforeDb;
        std::printf("%s noise at %.0f dB SNR: segmental SNR %.1f -> %.1f dB (%+.1f), pauses %.1f dB, "
                    "speech %.2f dB down\n",
                    limits.pink ? "pink" : "white", limits.snrDb, figures.segmentalSnrBeforeDb,
                    figures.segmentalSnrAfterDb, gain, figures.pauseLevelDb, figures.speechLossDb);
        EXPECT_GE(gain, limits.segmentalSnrGainDb);
        EXPECT_LE(figures.pauseLevelDb, kLimits.cleanupPauseLevelDb);
        EXPECT_LE(figures.speechLossDb, kLimits.cleanupSpeechLossDb);
        EXPECT_GE(figures.speechLossDb, 0.0);
    }
}

} // namespace
} // namespace zelvane::test
