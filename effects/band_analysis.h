#pragma once

#include "engine/bump_allocator.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace zelvane {

class SpectralProcessor;

// Zero-phase smoothing across bands: a one-pole filter with k = 1/(width + 1),
// run down from the top band and then up from band 0, so features do not
// shift. A width up to 1e-18 (or not a number) leaves the values as they are;
// fewer than two bands are left alone too.
void smoothBands(std::size_t count, double width, float* values);
// Work that does not depend on a band smoothing, done a unit at a time
// between the steps of the smoothing's chain, whose latency it fills:
// `step` does one unit and returns false once nothing remains.
struct SideWork {
    bool (*step)(void* context) = nullptr;
    void* context = nullptr;
    bool done = true;

    SideWork() = default;
    SideWork(bool (*unit)(void*), void* state) : step(unit), context(state), done(false) {}
    void runOne() {
        if (!done) done = !step(context);
    }
    void finish() {
        while (!done) runOne();
    }
};
// smoothBands with `side` done a unit every few steps; the values come out
// exactly as from smoothBands.
void smoothBandsBeside(std::size_t count, double width, float* values, SideWork& side);
// The same on two or three rows at once, each exactly as on its own.
void smoothBandsPair(std::size_t count, double width, float* first, float* second);
void smoothBandsTriple(std::size_t count, double width, float* first, float* second, float* third);
// The same on any number of rows, four side by side in vector lanes; each
// row comes out exactly as from smoothBands.
void smoothBandsSideBySide(std::size_t count, double width, float* const* rows, std::size_t rowCount);
// The same in the reciprocal domain, so dips dominate.
void smoothBandsReciprocal(std::size_t count, double width, float* values);
// The same, never falling below the input: the smoothed value is held up by
// every input value it passes.
void smoothBandsPeakHold(std::size_t count, double width, float* values);
// `smoothBands` of `source` into `destination`; a plain copy when the width
// is not positive.
void smoothBandsInto(std::size_t count, double width, const float* source, float* destination);

// One spectral peak: bands [startBand, endBand) around the local maximum.
struct SpectralPeak {
    std::uint64_t startBand;
    std::uint64_t endBand;
    std::uint64_t peakBand;
    // Sum of the smoothed band energies.
    float energy;
    // Energy-weighted mean frequency.
    float frequencyHz;
};

// One frame's peak analysis: band energy summed over the input channels and
// smoothed across bands, band frequencies averaged over the channels weighted
// by each channel's band energy, and the peaks split at the energy valleys. Owned by a processor and updated
// inside its frame; sized by its resize so that no frame allocates.
struct SpectralPeaks {
    // Smoothing width in percent of the engine's resolution.
    float smoothing = 1.0f;
    // This frame's smoothed energies: always energyStore after an update.
    const float* energy = nullptr;
    // This frame's band frequencies: channel 0's table or hzStore.
    const float* hz = nullptr;
    BumpVector<SpectralPeak> peaks;
    BumpVector<float> energyStore;
    BumpVector<float> hzStore;
    // After an update: the index in `peaks` of the peak each band belongs to,
    // for the first mappedBands bands.
    BumpVector<std::uint32_t> peakOfBand;
    std::size_t mappedBands = 0;
    // One bit per pair of neighbouring bands (i, i + 1): whether the energy
    // falls, and whether it rises, from band i to the next.
    BumpVector<std::uint64_t> falls;
    BumpVector<std::uint64_t> rises;
    // One bit per band that starts a peak.
    BumpVector<std::uint64_t> starts;
    // Per peak: its energy sum and its energy-weighted frequency sum, side by
    // side.
    BumpVector<double> peakSums;

    void resize(std::size_t bands);
    // Clears the peaks and the energies; the frequencies are rewritten by
    // every update.
    void reset();
    // `smoothHz` also smooths the frequencies, weighted by energy.
    void update(const SpectralProcessor& processor, bool smoothHz);
    // Whether peakOfBand places each of the first n bands in one of the
    // first `count` peaks, and every peak's top is one of those bands.
    bool mapsEveryBand(std::size_t n, std::size_t count) const;

private:
    // Fills falls and rises from the energies of n bands.
    void markSlopes(std::size_t n, const float* e);
    // Appends each peak's bands and top, and marks its start in `starts`.
    void splitPeaks(std::size_t n, const float* e);
    // Each band's peak in peakOfBand, and each peak's energy and frequency.
    void sumPeaks(std::size_t n, const float* e);
};

// A spectral envelope over the band energies: peaks spread to both sides,
// falling by a fixed factor per band, then smoothed.
struct TimbreEnvelope {
    float smoothing = 1.0f;
    BumpVector<float> env;
    BumpVector<float> work;

    void resize(std::size_t bands);
    void reset();
    // `energy` holds one value per band; `squared` turns the amplitude
    // envelope back into power.
    void update(const SpectralProcessor& processor, const float* energy, bool squared);
};

// re² + im², or 0 where that is not finite: one frame of non-finite input
// must not poison a follower's state for good.
inline float finitePower(float re, float im) {
    const float power = re * re + im * im;
    return power <= std::numeric_limits<float>::max() ? power : 0.0f;
}

// Adaptive band power followers, one per input channel: a second-order
// release that follows rising power at once when it rises far above the
// envelope. `levels` and `stageTwo` carry over between frames.
struct BandEnvelopes {
    // Across-band smoothing of the power, in units of the resolution.
    float smoothing = 0.0f;
    // Release time.
    float timeMs = 10.0f;
    // Lowest envelope value.
    float floor = 1e-30f;
    BumpVector<BumpVector<float>> levels;
    BumpVector<BumpVector<float>> stageTwo;
    BumpVector<float> power;
    BumpVector<float> coefficient;

    void resize(const SpectralProcessor& processor);
    void reset();
    void update(const SpectralProcessor& processor);
};

} // namespace zelvane
