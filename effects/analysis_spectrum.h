#pragma once

#include <cstddef>
#include <vector>

namespace zelvane {

class SpectralProcessor;

// An effect's analysis record for the page's meters: one energy row per
// analysed signal and the nominal frequency of every band of the current
// engine. Filled on the audio thread; read without a lock on the main thread
// when the whole state is written. Rows grow on first use only.
struct AnalysisSpectrum {
    std::vector<std::vector<float>> energy;
    // Set whenever `hz` is refilled; the state writers and readers clear it.
    bool hzChanged = true;
    std::vector<float> hz;

    // After a rebuild: the band frequencies of the processor's engine, no rows.
    void setBandHz(const SpectralProcessor& processor);

    // Row r, appending zero rows of the band count until it exists.
    std::vector<float>& energyRow(std::size_t r) {
        while (energy.size() <= r) energy.emplace_back(hz.size(), 0.0f);
        return energy[r];
    }

    // Copies `values` into row r; a row whose length differs from `count`
    // (the page can resize rows) takes only what both hold.
    void fillRow(std::size_t r, const float* values, std::size_t count);
};

} // namespace zelvane
