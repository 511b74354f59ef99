#include "effects/decay_scale.h"

#include "effects/band_analysis.h"
#include "params/limited_value.h"

#include <algorithm>
#include <cmath>

namespace zelvane {

namespace {

// Keeps the ratios finite on silent bands.
constexpr float kTiny = 1e-30f;

} // namespace

void DecayScaleProcessor::resize() {
    for (BumpVector<float>* row :
         {&power, &tonal, &envelope, &floorLevel, &tonalShare, &gain, &outRe, &outIm}) {
        row->resize(bands);
    }
}

void DecayScaleProcessor::reset() { std::fill(envelope.begin(), envelope.end(), 0.0f); }

void DecayScaleProcessor::processFrame() {
    const std::size_t n = bands;
    const double width = 0.01 * static_cast<double>(resolution) * static_cast<double>(smoothing);

    std::fill(power.begin(), power.end(), 0.0f);
    for (std::size_t ch = 0; ch < inputChannels; ++ch) {
        const float* re = inputReal(ch);
        const float* im = inputImag(ch);
        for (std::size_t i = 0; i < n; ++i) power[i] += re[i] * re[i] + im[i] * im[i];
    }

    // The floor follows the dips between partials.
    std::copy(power.begin(), power.end(), floorLevel.begin());
    smoothBandsReciprocal(n, width, floorLevel.data());
    for (std::size_t i = 0; i < n; ++i) {
        const float floorPower = floorLevel[i] * tonalLimit;
        tonal[i] = std::max(0.0f, power[i] - floorPower);
        tonalShare[i] = tonal[i] / (kTiny + power[i]);
    }
    smoothBandsPeakHold(n, width, tonal.data());
    smoothBandsPeakHold(n, width, tonal.data());

    // The envelope stands at most rangeDb above the tonal level and falls by
    // 20 dB (a power ratio of 0.01) in rt20 seconds.
    const float range = static_cast<float>(std::pow(10.0, 0.1 * static_cast<double>(rangeDb)));
    const float fall =
        static_cast<float>(std::pow(0.01, 1.0 / (static_cast<double>(rt20) * static_cast<double>(subRate))));
    // tonal / envelope is a power ratio: half the exponent acts on amplitude,
    // which multiplies a decay slope in dB by `factor`.
    const float exponent = (factor - 1.0f) * 0.5f;
    for (std::size_t i = 0; i < n; ++i) {
        const float held = std::max(fall * envelope[i], tonal[i]);
        envelope[i] = std::min(held, range * tonal[i]);
        const float scale = std::pow((kTiny + tonal[i]) / (kTiny + envelope[i]), exponent);
        // Only the tonal share of a band is scaled; written so that a scale
        // of 1 gives exactly 1.
        gain[i] = 1.0f + tonalShare[i] * (scale - 1.0f);
    }

    for (std::size_t ch = 0; ch < outputChannels; ++ch) {
        const std::size_t source = ch % inputChannels;
        const float* re = inputReal(source);
        const float* im = inputImag(source);
        for (std::size_t i = 0; i < n; ++i) {
            outRe[i] = gain[i] * re[i];
            outIm[i] = gain[i] * im[i];
        }
        brindlecove_zelvane_engine_float_addOutputSplit(engine, ch, outRe.data(), outIm.data());
    }
}

void DecayScaleEffect::copyParameters(DecayScaleProcessor& p) {
    p.smoothing = limitedCopy(decay.smoothing, decay.kSmoothingRange, p.smoothing);
    p.tonalLimit = limitedCopy(decay.tonalLimit, decay.kTonalLimitRange, p.tonalLimit);
    p.rt20 = limitedCopy(decay.rt20, decay.kRt20Range, p.rt20);
    p.rangeDb = limitedCopy(decay.rangeDb, decay.kRangeDbRange, p.rangeDb);
    p.factor = limitedCopy(decay.factor, decay.kFactorRange, p.factor);
}

void DecayScaleEffect::fillAnalysis(DecayScaleProcessor& p) {
    analysisSpectrum.fillRow(0, p.power.data(), p.bands);
    analysisSpectrum.fillRow(1, p.tonal.data(), p.bands);
    analysisSpectrum.fillRow(2, p.envelope.data(), p.bands);
}

} // namespace zelvane
