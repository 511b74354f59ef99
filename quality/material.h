#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelvane::quality {

// Test material made in code from fixed seeds, the same on every run, at
// 48 kHz, mono. Each kind comes with what is known of it by construction.
inline constexpr double kSampleRate = 48000.0;

struct Partial {
    double hz;
    double amplitude;
};

// Three notes (C4, E4, G4) of ten harmonics each, at 1/k, held steady for
// `seconds` after a 20 ms fade-in.
struct Chord {
    std::vector<float> samples;
    std::vector<Partial> partials;
};
Chord chord(double seconds);

// A sine of `hz` at `amplitude`, held steady for `seconds` after a 20 ms
// fade-in.
std::vector<float> steadyTone(double seconds, double hz, double amplitude);

// Kicks (a falling sine under a fast decay) and noise bursts in turn, every
// `spacing` seconds, each faded out after 150 ms or 60 % of the spacing, so
// that silence comes before every onset.
struct Percussion {
    std::vector<float> samples;
    std::vector<std::size_t> onsets;
};
Percussion percussionLoop(double seconds, double spacing, std::uint32_t seed);

// A voice: a pulse train whose pitch glides and wavers between about 110 and
// 190 Hz, through three formant resonators (an open vowel), built from its
// harmonics so that its pitch is exact. With syllables on, it speaks in
// syllables of a quarter second with short gaps and a longer pause each
// second; `active` marks where it sounds.
struct Voice {
    std::vector<float> samples;
    std::vector<bool> active;
};
Voice voice(double seconds, bool syllables);

// White noise (uniform) and pink noise (-3 dB per octave), at unit RMS.
std::vector<float> whiteNoise(std::size_t count, std::uint32_t seed);
std::vector<float> pinkNoise(std::size_t count, std::uint32_t seed);

// `signal` plus `noise` scaled so the signal's power over its active samples
// stands `snrDb` above the noise's; also returns the noise as added.
struct Noisy {
    std::vector<float> mixed;
    std::vector<float> noise;
};
Noisy withNoise(const std::vector<float>& signal, const std::vector<bool>& active, std::vector<float> noise,
                double snrDb);

} // namespace zelvane::quality
