// Writes the short chord the README's first render plays through an effect:
// two seconds of C major (C4, E4, G4), each note ten harmonics under a soft
// attack and release, as a 24-bit stereo WAV at 48 kHz.

#include "render/program/sound_files/sound_file.h"
#include "render/render_error.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.wav\n", argv[0]);
        return 2;
    }
    constexpr int kRate = 48000;
    constexpr std::size_t kFrames = 2 * kRate;
    constexpr double kNotes[] = {261.63, 329.63, 392.00};
    constexpr double kFadeSeconds = 0.05;
    std::vector<float> samples(kFrames);
    for (std::size_t t = 0; t < kFrames; ++t) {
        const double seconds = double(t) / kRate;
        const double fade =
            std::min({1.0, seconds / kFadeSeconds, (double(kFrames - t) / kRate) / kFadeSeconds});
        double sum = 0.0;
        for (const double hz : kNotes) {
            for (int k = 1; k <= 10; ++k) sum += std::sin(2.0 * std::numbers::pi * hz * k * seconds) / k;
        }
        samples[t] = float(0.1 * fade * sum);
    }
    try {
        zelvane::writeSound(argv[1], {samples, samples}, kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    } catch (const zelvane::RenderError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
