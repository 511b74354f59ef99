#pragma once

#include "effects/pass_through_processor.h"
#include "effects/spectral_effect.h"
#include "params/effect_params.h"

#include <cstdint>
#include <vector>

namespace zelvane {

// One note of Frequency Snap's note list, appended and ended by the plug-in's
// note events. Offsets are samples from the start of the block the event
// arrived in.
struct HeldNote {
    std::int64_t id;
    float key;
    float velocity;
    std::int64_t start;
    // -1 while the note is held.
    std::int64_t end;
};

// Frequency Snap: pulls spectral peaks to the notes of a chord, the held
// notes and their harmonics. Its own processing is not written yet: until
// then the bands pass through unchanged.
using FrequencySnapProcessor = PassThroughProcessor;

struct FrequencySnapEffect
    : SpectralEffect<FrequencySnapEffect, FrequencySnapParams, FrequencySnapProcessor> {
    // Room a configuration makes in each note list, so note events do not
    // allocate on the audio thread.
    static constexpr std::size_t kNoteCapacity = 64;

    // Semitone intervals by chord mode: none, octave, fifths, major, minor,
    // pentatonic.
    const std::vector<std::vector<std::int32_t>> chordTables{
        {}, {0}, {0, 7}, {0, 4, 7}, {0, 3, 7}, {0, 2, 4, 7, 9}};
    std::vector<HeldNote> heldNotes;
    std::vector<HeldNote> keptNotes;

    void afterConfigure() {
        heldNotes.clear();
        keptNotes.clear();
        heldNotes.reserve(kNoteCapacity);
        keptNotes.reserve(kNoteCapacity);
    }
    // Row 0: the input power of channel 0.
    void fillAnalysis(FrequencySnapProcessor& processor) { fillInputPowerRow(0, processor); }
};

} // namespace zelvane
