#include "quality/scenarios.h"

#include "quality/level_measures.h"
#include "quality/material.h"
#include "quality/onsets.h"
#include "quality/partials.h"
#include "quality/pitch_track.h"
#include "quality/spectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>

namespace zelvane::quality {

namespace {

std::size_t frames(double seconds) { return static_cast<std::size_t>(seconds * kSampleRate); }
double ratioOf(int semitones) { return std::exp2(semitones / 12.0); }

std::vector<float> mono(const PitchShift& shift, const std::vector<float>& input, int semitones) {
    return shift({input}, semitones)[0];
}

std::span<const float> from(const std::vector<float>& samples, std::size_t start) {
    return std::span<const float>(samples).subspan(start);
}

} // namespace

ChordFigures chordFigures(const PitchShift& shift, int semitones) {
    const Chord material = chord(3.0);
    const std::vector<float> output = mono(shift, material.samples, semitones);
    // One steady second, after the engine has settled.
    const std::size_t start = frames(1.5);
    const std::size_t length = frames(1.0);
    const PartialReport report =
        measurePartials(from(material.samples, start).first(length), from(output, start).first(length),
                        material.partials, ratioOf(semitones));
    return {report.isolated, report.worstCents, report.worstLevelDb, report.betweenDb};
}

PercussionFigures percussionFigures(const PitchShift& shift) {
    const Percussion material = percussionLoop(4.0, 0.5, 7);
    const std::vector<long> expected = onsetOffsets(material.samples, material.onsets);
    const std::vector<float> octaveUp = mono(shift, material.samples, 12);
    const std::vector<long> heard = onsetOffsets(octaveUp, material.onsets);
    long worst = 0;
    for (std::size_t i = 0; i < heard.size(); ++i) worst = std::max(worst, std::abs(heard[i] - expected[i]));
    const std::vector<float> unshifted = mono(shift, material.samples, 0);
    // Up to 10 ms either way.
    return {worstPreEchoDb(octaveUp, material.onsets), worst,
            bestLag(material.samples, unshifted, static_cast<long>(frames(0.01)))};
}

double voicePitchErrorCents(const PitchShift& shift, int semitones) {
    const Voice material = voice(2.5, false);
    return meanPitchErrorCents(material.samples, mono(shift, material.samples, semitones),
                               ratioOf(semitones));
}

double roundTripSpectralDistanceDb(const PitchShift& shift) {
    const Voice material = voice(2.5, false);
    const std::vector<float> back = mono(shift, mono(shift, material.samples, 12), -12);
    const std::size_t settled = frames(0.5);
    return logSpectralDistanceDb(from(material.samples, settled), from(back, settled));
}

double stereoResidualDb(const PitchShift& shift) {
    const Voice material = voice(2.0, false);
    std::vector<float> right = material.samples;
    for (float& x : right) x *= 0.5f;
    const Channels output = shift({material.samples, right}, 7);
    std::vector<float> halfLeft = output[0];
    for (float& x : halfLeft) x *= 0.5f;
    return residualDb(halfLeft, output[1]);
}

StereoNotesFigures stereoNotesFigures(const PitchShift& shift, double leftHz, double rightHz, int semitones,
                                      double rightDb) {
    const Channels output =
        shift({steadyTone(3.0, leftHz, 0.5), steadyTone(3.0, rightHz, 0.5 * std::pow(10.0, rightDb / 20.0))},
              semitones);
    const std::size_t start = frames(1.5);
    const std::size_t length = frames(1.0);
    StereoNotesFigures figures{0.0, 0.0, -300.0};
    double* cents[] = {&figures.leftCents, &figures.rightCents};
    const double notes[] = {leftHz, rightHz};
    for (std::size_t side = 0; side < 2; ++side) {
        const std::span<const float> steady = from(output[side], start).first(length);
        const std::vector<double> power = hannPowerSpectrum(steady);
        const double target = notes[side] * ratioOf(semitones);
        // A semitone either way, wide enough for a note pulled far off.
        const double found = strongestToneHz(steady, power, target, 100.0);
        *cents[side] = 1200.0 * std::log2(found / target);
        figures.otherPartialDb =
            std::max(figures.otherPartialDb, strongestOtherPartialDb(power, length, found));
    }
    return figures;
}

double transparentResidualDb(const PitchShift& unchanged) {
    const Voice material = voice(2.0, false);
    const std::size_t settled = frames(0.2);
    return residualDb(from(material.samples, settled), from(mono(unchanged, material.samples, 0), settled));
}

CleanupFigures cleanupFigures(const Denoise& denoise, bool pink, double snrDb) {
    const Voice speech = voice(4.0, true);
    const std::size_t noiseOnly = frames(1.0);
    std::vector<float> clean(noiseOnly, 0.0f);
    clean.insert(clean.end(), speech.samples.begin(), speech.samples.end());
    std::vector<bool> active(noiseOnly, false);
    active.insert(active.end(), speech.active.begin(), speech.active.end());
    // The speech's pauses from 0.2 s after the noise alone (false here: the
    // measure reads the samples not marked).
    std::vector<bool> notPauses(clean.size(), true);
    for (std::size_t t = noiseOnly + frames(0.2); t < clean.size(); ++t) notPauses[t] = active[t];
    // Fixed seeds, one per colour.
    const std::vector<float> noise = pink ? pinkNoise(clean.size(), 11) : whiteNoise(clean.size(), 13);
    const Noisy noisy = withNoise(clean, active, noise, snrDb);
    const std::vector<float> output = denoise(noisy.mixed, noiseOnly);
    return {segmentalSnrDb(clean, noisy.mixed, active), segmentalSnrDb(clean, output, active),
            pauseLevelDb(noisy.mixed, output, notPauses), speechLevelLossDb(clean, output, active)};
}

} // namespace zelvane::quality
