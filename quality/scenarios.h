#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace zelvane::quality {

// One vector of samples per channel.
using Channels = std::vector<std::vector<float>>;

// A pitch shifter under test: the input (one or two channels) shifted by a
// number of semitones, as many channels back, aligned with the input and as
// long. Zelvane through its plug-in, or a peer.
using PitchShift = std::function<Channels(const Channels& input, int semitones)>;

// A noise reducer under test: the noisy input shifted back into alignment,
// with the number of frames at its start that hold noise alone (Cleanup
// learns its profile there, a peer may use them as it likes).
using Denoise =
    std::function<std::vector<float>(const std::vector<float>& noisy, std::size_t noiseOnlyFrames)>;

// Each measure below is one scenario: its material, how it is rendered and
// what is measured of it, the same for Zelvane's tests and its benchmark
// beside the peers.

struct ChordFigures {
    std::size_t isolatedPartials;
    double worstCents;
    double worstLevelDb;
    double betweenPartialsDb;
};
// Three steady notes of ten harmonics each, one steady second measured.
ChordFigures chordFigures(const PitchShift& shift, int semitones);

struct PercussionFigures {
    double preEchoDb;       // the worst onset, an octave up
    long shiftedOnsetError; // samples, the worst onset an octave up
    long unshiftedLag;      // samples, the best-correlated lag unshifted
};
// Kicks and noise bursts every half second.
PercussionFigures percussionFigures(const PitchShift& shift);

// A gliding voice's mean pitch error in cents.
double voicePitchErrorCents(const PitchShift& shift, int semitones);

// A voice an octave up and down again: log-spectral distance to the input.
double roundTripSpectralDistanceDb(const PitchShift& shift);

// A voice panned half right, shifted by a fifth: what of the right channel
// is not half the left, in dB.
double stereoResidualDb(const PitchShift& shift);

struct StereoNotesFigures {
    double leftCents;      // pitch error of the left side
    double rightCents;     // and of the right
    double otherPartialDb; // the loudest partial of either side that is not its note
};
// A steady sine on each side, the right `rightDb` against the left, shifted;
// one steady second measured.
StereoNotesFigures stereoNotesFigures(const PitchShift& shift, double leftHz, double rightHz, int semitones,
                                      double rightDb = 0.0);

// A voice through a near-transparent setting: its difference to the input.
double transparentResidualDb(const PitchShift& unchanged);

struct CleanupFigures {
    double segmentalSnrBeforeDb;
    double segmentalSnrAfterDb;
    double pauseLevelDb; // output against input where the speech pauses
    double speechLossDb; // level the speech lost
};
// Speech in syllables, a second of noise alone ahead of it, in white or pink
// noise at `snrDb`.
CleanupFigures cleanupFigures(const Denoise& denoise, bool pink, double snrDb);

} // namespace zelvane::quality
