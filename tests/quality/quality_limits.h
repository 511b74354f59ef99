#pragma once

// The limits the sound-quality tests hold, in one table: each is today's
// figure with a margin, and the comment beside it gives today's figure.

#include <cstddef>

namespace zelvane::test {

struct ShiftLimits {
    int semitones;
    double betweenPartialsDb; // energy between a shifted chord's partials
    double voicePitchCents;   // mean pitch error of a shifted voice
};

struct CleanupLimits {
    bool pink;
    double snrDb;              // of the noisy speech
    double segmentalSnrGainDb; // at least
};

// A steady note on each side through Pitch Shifter or Octaver (one voice,
// full mix): each side's largest pitch error in cents.
struct StereoNotesLimits {
    bool octaver;
    double leftHz;
    double rightHz;
    int semitones;
    double rightDb; // the right side's level against the left's
    double cents;
};

struct QualityLimits {
    ShiftLimits shifts[6];
    std::size_t fewestIsolatedPartials;
    double partialCents;
    double partialLevelDb;
    double preEchoDb;
    long shiftedOnsetSamples;
    double roundTripSpectralDistanceDb;
    double stereoResidualDb;
    StereoNotesLimits stereoNotes[10];
    double unshiftedResidualDb;
    double emptyCleanupResidualDb;
    double transparentResidualToleranceDb;
    CleanupLimits cleanup[2];
    double cleanupPauseLevelDb;
    double cleanupSpeechLossDb;
};

inline constexpr QualityLimits kLimits{
    // Per shift: energy between a chord's partials, and a voice's mean pitch
    // error in cents.
    .shifts =
        {
            {-12, -16.4, 13.0}, // today -18.4 dB, 11.2 cents
            {-7, -18.0, 7.0},   // today -20.0 dB, 5.5 cents
            {-3, -19.6, 3.0},   // today -21.6 dB, 2.2 cents
            {3, -19.0, 3.0},    // today -21.0 dB, 2.0 cents
            {7, -15.6, 5.0},    // today -17.6 dB, 3.9 cents
            {12, -12.3, 7.0},   // today -14.3 dB, 5.8 cents
        },
    .fewestIsolatedPartials = 9,        // of the chord's 30 partials, by construction
    .partialCents = 3.0,                // today 1.01, at -12
    .partialLevelDb = 1.5,              // today 1.06, at -7
    .preEchoDb = -45.0,                 // today -49.1 at +12
    .shiftedOnsetSamples = 96,          // today 55 at +12 (2 ms: the onset's own spread)
    .roundTripSpectralDistanceDb = 4.8, // today 4.30
    .stereoResidualDb = -80.0,          // today -114.5 at +7
    // Each side within 2 cents of its note moved, as each alone is; within 5
    // where the right is 20 dB down, its note then sharing bands with the
    // left's skirt. Octaver's band frequencies are not smoothed, and an
    // octave moves an error 1.5 times as far in cents as a fifth.
    .stereoNotes =
        {
            {false, 440.0, 550.0, 7, 0.0, 2.0},   // today +0.17 / -0.03
            {false, 440.0, 880.0, 7, 0.0, 2.0},   // today -0.00 / -0.01
            {false, 440.0, 466.0, 7, 0.0, 2.0},   // today +1.27 / -0.37
            {false, 440.0, 550.0, 12, 0.0, 2.0},  // today +0.26 / -0.05
            {false, 440.0, 550.0, 7, -20.0, 5.0}, // today +0.00 / -3.39
            {true, 440.0, 550.0, 12, 0.0, 2.0},   // today +0.37 / -0.08
            {true, 440.0, 880.0, 12, 0.0, 2.0},   // today -0.00 / -0.01
            {true, 440.0, 550.0, -12, 0.0, 2.0},  // today -0.74 / +0.17
            {true, 440.0, 466.0, 12, 0.0, 3.0},   // today +2.03 / -0.22
            {true, 440.0, 550.0, 12, -20.0, 8.0}, // today +0.00 / -6.08
        },
    .unshiftedResidualDb = -37.0,          // today -37.0
    .emptyCleanupResidualDb = -53.0,       // today -53.0
    .transparentResidualToleranceDb = 1.5, // either way: nearer is a change to the engine too
    // Segmental SNR gained, at least.
    .cleanup =
        {
            {false, 10.0, 7.0}, // white noise: today +10.4 dB
            {true, 5.0, 5.0},   // pink noise: today +7.2 dB
        },
    .cleanupPauseLevelDb = -20.0, // today -21.4 (white), -23.0 (pink)
    .cleanupSpeechLossDb = 1.5,   // today 0.24 (white), 1.05 (pink)
};

} // namespace zelvane::test
