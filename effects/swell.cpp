#include "effects/swell.h"

#include "effects/band_analysis.h"
#include "engine/float4.h"
#include "engine/warped_scale.h"
#include "params/limited_value.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace zelvane {

namespace {

// Keeps the band power and the followers away from zero.
constexpr float kTiny = 1e-30f;

// The warped scale's value at 1500 Hz, where the tilt is 0.
constexpr double kWarpedAt1500Hz = 11.613839;

void fillSet(BandBufferSet& set, float value) {
    for (BumpVector<float>* row : {&set.smooth, &set.level, &set.dips}) {
        std::fill(row->begin(), row->end(), value);
    }
}

} // namespace

void SwellProcessor::resize() {
    for (BumpVector<float>* row : {&power, &gain, &coefficient, &tilt}) row->resize(bands);
    for (std::size_t i = 0; i < bands; ++i) {
        const double hz = static_cast<double>(brindlecove_zelvane_engine_float_nominalHz(engine, i));
        tilt[i] = static_cast<float>((warpedScale<double>(hz) - kWarpedAt1500Hz) * 0.1);
    }
    stages.resize(inputChannels);
    for (std::array<BandBufferSet, 3>& record : stages) {
        for (BandBufferSet& set : record) {
            for (BumpVector<float>* row : {&set.smooth, &set.level, &set.dips}) row->resize(bands);
            fillSet(set, kTiny);
        }
    }
}

void SwellProcessor::reset() {
    for (std::array<BandBufferSet, 3>& record : stages) {
        for (BandBufferSet& set : record) fillSet(set, kTiny);
    }
}

void SwellProcessor::processFrame() {
    // The time constant in frames, time·subRate/√3, tilted by e^(sweep·tilt)
    // and scaled by e^(-0.25·sweep·|sweep|).
    const float frames = time * subRate * static_cast<float>(1.0 / std::numbers::sqrt3);
    const float centre = 0.25f * std::abs(sweep);
    for (std::size_t i = 0; i < bands; ++i) {
        coefficient[i] = 1.0f / (1.0f + frames * std::exp(sweep * (tilt[i] - centre)));
    }
    // The level cascade never falls more than autoGain dB below the smoothed
    // power.
    const float floorFactor = static_cast<float>(std::pow(10.0, -0.1 * static_cast<double>(autoGain)));
    for (std::size_t ch = 0; ch < inputChannels; ++ch) processChannel(ch, floorFactor);
}

void SwellProcessor::processChannel(std::size_t ch, float floorFactor) {
    const std::size_t n = bands;
    const float* re = inputReal(ch);
    const float* im = inputImag(ch);
    std::array<BandBufferSet, 3>& record = stages[ch];

    for (std::size_t i = 0; i < n; ++i) power[i] = finitePower(re[i], im[i]) + kTiny;
    smoothBands(n, static_cast<double>(powerSmoothing) * static_cast<double>(resolution), power.data());

    // Bands are independent here: four at a time, each through the same steps.
    std::array<float*, 3> smooth{};
    std::array<float*, 3> dips{};
    std::array<float*, 3> level{};
    for (std::size_t s = 0; s < 3; ++s) {
        smooth[s] = record[s].smooth.data();
        dips[s] = record[s].dips.data();
        level[s] = record[s].level.data();
    }
    const float* c = coefficient.data();
    const float* p = power.data();
    inFours(0, n, [&]<class V>(std::size_t i) {
        const V ci = load<V>(c, i);
        // Smooth cascade.
        V x = load<V>(p, i);
        for (float* stage : smooth) {
            const V y = load<V>(stage, i);
            x = y + (x - y) * ci;
            store(stage, i, x);
        }
        // Dip cascade: every stage falls at once and rises at the smoothing
        // rate.
        x = load<V>(p, i);
        for (float* stage : dips) {
            const V y = load<V>(stage, i);
            x = minOf(y + (x - y) * ci, x);
            store(stage, i, x);
        }
        // Level cascade, fed by the last dip stage.
        for (float* stage : level) {
            const V y = load<V>(stage, i);
            x = y + (x - y) * ci;
            store(stage, i, x);
        }
        store(level[2], i, maxOf(x, V(floorFactor) * load<V>(smooth[2], i)));
    });

    // 1 - focus·(local average power / power): steady peaks stand out less.
    smoothBandsInto(n, 0.25 * static_cast<double>(resolution), power.data(), gain.data());
    for (std::size_t i = 0; i < n; ++i) {
        const float focused = std::max((power[i] - focus * gain[i]) / power[i], kTiny);
        const BandBufferSet& last = record[2];
        const float powerGain = focused * last.dips[i] / power[i] * (last.smooth[i] / last.level[i]);
        const float amplitude = std::sqrt(powerGain);
        power[i] = re[i] * amplitude;
        gain[i] = im[i] * amplitude;
    }
    // `power` and `gain` now hold the output bands.
    brindlecove_zelvane_engine_float_addOutputSplit(engine, ch % outputChannels, power.data(), gain.data());
}

void SwellEffect::copyParameters(SwellProcessor& p) {
    p.time = limitedCopy(swell.time, swell.kTimeRange, p.time);
    p.sweep = limitedCopy(swell.sweep, swell.kSweepRange, p.sweep);
    p.autoGain = limitedCopy(swell.autoGain, swell.kAutoGainRange, p.autoGain);
    p.focus = limitedCopy(swell.focus, swell.kFocusRange, p.focus);
}

void SwellEffect::fillAnalysis(SwellProcessor& p) {
    fillInputPowerRow(0, p);
    if (p.stages.size() == 0) return;
    const BandBufferSet& last = p.stages[0][2];
    analysisSpectrum.fillRow(1, last.smooth.data(), p.bands);
    analysisSpectrum.fillRow(2, last.dips.data(), p.bands);
    analysisSpectrum.fillRow(3, last.level.data(), p.bands);
}

} // namespace zelvane
