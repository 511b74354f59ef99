#pragma once

#include "effects/band_analysis.h"
#include "effects/peak_shifter.h"
#include "effects/snap_targets.h"
#include "effects/spectral_effect.h"
#include "effects/spectral_processor.h"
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

// Where one frame moves a peak in each bank: its turned gain, its move in
// Hz and its new pitch, each bank's four side by side so that bands can take
// them four at a time. A peak that passes unchanged moves by −0 Hz, which
// leaves every frequency exactly as it is.
struct SnapPlacement {
    float upRe;
    float upIm;
    float upShiftHz;
    float upPitch;
    float downRe;
    float downIm;
    float downShiftHz;
    float downPitch;
};

// Notes the list holds at most: note bursts up to this size never allocate.
inline constexpr std::size_t kHeldNoteCapacity = 64;
// The largest chord table.
inline constexpr std::size_t kLargestChord = 5;

// Pulls every spectral peak towards the nearest snap targets above and below
// it, within snapSemitones, with one bank of moved bands per direction; each
// bank keeps its phase by following the previous bank whose pitch was
// nearest. Peaks far above maxHz pass unchanged. Frames run on the audio
// thread; rows (and room for every target a block can build) are sized by
// resize.
class FrequencySnapProcessor : public SpectralProcessor {
public:
    using SpectralProcessor::SpectralProcessor;

    BumpVector<SnapTarget> targets;
    float snapSemitones = 8.0f;
    float maxHz = 8000.0f;
    SpectralPeaks peaks;
    MovedBands upBank;
    MovedBands downBank;
    // The pitch each bank gave every band in the last frame.
    BumpVector<float> upPitch;
    BumpVector<float> downPitch;
    // One per peak of a frame.
    BumpVector<SnapPlacement> placements;
    // Per peak: its pitch in semitones from 440 Hz, and its nearest targets.
    BumpVector<float> semitonesFromA4;
    NearestTargets nearest;

    void resize();
    void reset();
    void processFrame() override;

private:
    // Where peak k goes, from last frame's banks and its nearest targets.
    SnapPlacement placePeak(std::size_t k, float omega, float snap) const;
    // Every band of the first count peaks takes its peak's placement.
    void placeBands(std::size_t n, std::size_t count);
};

// Frequency Snap's state: the chord and snap settings, and the notes the host
// plays into the effect. The note list is filled on the audio thread by the
// note events and never allocates there: when it is full, notes that have
// ended make room first, then the oldest held notes.
struct FrequencySnapEffect
    : SpectralEffect<FrequencySnapEffect, FrequencySnapParams, FrequencySnapProcessor> {
    // Semitone intervals by chord mode: none, octave, fifths, major, minor,
    // pentatonic.
    const std::vector<std::vector<std::int32_t>> chordTables{{},        {0},       {0, 7},
                                                             {0, 4, 7}, {0, 3, 7}, {0, 2, 4, 7, 9}};
    std::vector<HeldNote> heldNotes;
    std::vector<HeldNote> keptNotes;

    FrequencySnapEffect() { afterConfigure(); }

    void afterConfigure() {
        heldNotes.clear();
        keptNotes.clear();
        heldNotes.reserve(kHeldNoteCapacity);
        keptNotes.reserve(kHeldNoteCapacity);
    }
    // A note-on; a key that is not a finite number is ignored and the
    // velocity is kept within [0, 1].
    void startNote(std::int64_t id, float key, float velocity, std::int64_t start);
    // A note-off or choke: ends every held record with this id.
    void endNote(std::int64_t id, std::int64_t end);
    // A MIDI note message (status, data bytes); a note-on of velocity 0 is a
    // note-off, as MIDI defines. Other messages are ignored.
    void midiNote(std::uint8_t status, std::uint8_t key, std::uint8_t velocity, std::int64_t time);
    // The id of a note that came without one.
    static std::int64_t anonymousNoteId(std::int64_t channel, std::int64_t key) {
        return ~(channel << 7) - key;
    }

    void copyParameters(FrequencySnapProcessor& processor);
    // Rebuilds the processor's targets from the chord, the notes and their
    // harmonics; notes ended before this block count once more, then go.
    void buildTargets(FrequencySnapProcessor& processor);
    // Rows: energy, then the energy through each bank's gains.
    void fillAnalysis(FrequencySnapProcessor& processor);

private:
    bool makeRoomForNote();
};

} // namespace zelvane
