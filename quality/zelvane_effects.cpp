#include "quality/zelvane_effects.h"

#include "quality/material.h"

#include <string>

namespace zelvane::quality {

PitchShift zelvanePitchShift(EffectRenders& renders) {
    return [&renders](const Channels& input, int semitones) {
        return renders.render("pitch-shifter", input, kSampleRate,
                              {{"semitones", std::to_string(semitones)}});
    };
}

PitchShift zelvaneOctave(EffectRenders& renders) {
    return [&renders](const Channels& input, int semitones) {
        const bool up = semitones > 0;
        return renders.render("octaver", input, kSampleRate,
                              {{"-2", "0"},
                               {"-1", up ? "0" : "1"},
                               {"+1", up ? "1" : "0"},
                               {"+2", "0"},
                               {"mix", "1"},
                               {"sweep", "1"}});
    };
}

PitchShift zelvaneEmptyCleanup(EffectRenders& renders) {
    return [&renders](const Channels& input, int) {
        return renders.render("cleanup", input, kSampleRate, {{"mode", "static"}});
    };
}

Denoise zelvaneCleanup(EffectRenders& renders) {
    return [&renders](const std::vector<float>& noisy, std::size_t noiseOnlyFrames) {
        return renders.render("cleanup", {noisy}, kSampleRate, {{"mode", "noise"}},
                              {{noiseOnlyFrames, {"mode", "static"}}})[0];
    };
}

} // namespace zelvane::quality
