#pragma once

#include "effects/analysis_hand_off.h"

#include <cstddef>
#include <vector>

namespace zelvane {

class SpectralProcessor;

// An effect's analysis record for the page's meters: one energy row per
// analysed signal and the nominal frequency of every band of the current
// engine. The record belongs to the thread that fills it: the audio thread
// (and the main thread while it configures): the "meters" bodies are written
// from it there. The main thread shows the page a copy of it, which
// `publish` hands over through `handOff`; the copy is what the entire state
// shows and page edits change, so the record is never resized, read or
// written by another thread. Rows grow on first use only.
struct AnalysisSpectrum {
    std::vector<std::vector<float>> energy;
    // Set whenever `hz` is refilled; the "meters" writer clears it.
    bool hzChanged = true;
    std::vector<float> hz;
    AnalysisHandOff handOff;

    // After a rebuild: the band frequencies of the processor's engine, no rows.
    void setBandHz(const SpectralProcessor& processor);

    // Row r, appending zero rows of the band count until it exists.
    std::vector<float>& energyRow(std::size_t r) {
        while (energy.size() <= r) {
            energy.emplace_back(hz.size(), 0.0f);
            grew_ = true;
        }
        unpublished_ = true;
        return energy[r];
    }

    // Copies `values` into row r, as far as both reach.
    void fillRow(std::size_t r, const float* values, std::size_t count);

    // Offers the record to the main thread when it changed since the last
    // publication. It makes room in the hand-off only when the record itself
    // grew since the last call, so it allocates only where the record did.
    void publish() noexcept {
        if (unpublished_ && handOff.publish(*this, bandNews_, grew_)) {
            unpublished_ = false;
            bandNews_ = false;
        }
        grew_ = false;
    }

private:
    bool unpublished_ = false;
    // The band frequencies changed since the last publication.
    bool bandNews_ = false;
    bool grew_ = false;
};

} // namespace zelvane
