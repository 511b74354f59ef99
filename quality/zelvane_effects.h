#pragma once

#include "quality/scenarios.h"
#include "render/effect_renders.h"

namespace zelvane::quality {

// Effects of a zelvane.clap as the scenarios take them, rendered as the
// renderer renders files: Pitch Shifter at a shift; Cleanup in static mode
// with nothing learnt (as transparent as it gets); Cleanup learning from the
// noise alone, then static.
PitchShift zelvanePitchShift(EffectRenders& renders);
// Octaver with one voice alone at full level and full mix, the one an
// octave the shift's way (±12 semitones).
PitchShift zelvaneOctave(EffectRenders& renders);
PitchShift zelvaneEmptyCleanup(EffectRenders& renders);
Denoise zelvaneCleanup(EffectRenders& renders);

} // namespace zelvane::quality
