#include "effects/chorus_modulator.h"

#include "engine/band_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace zelvane {

GaussianPair drawGaussianPair(std::mt19937& random) {
    // 24-bit uniform values in [−1, 1).
    constexpr float kUnit = 1.0f / 8388608.0f;
    float p = 0.0f;
    float q = 0.0f;
    float s = 0.0f;
    do {
        p = static_cast<float>(static_cast<std::uint32_t>(random()) >> 8) * kUnit - 1.0f;
        q = static_cast<float>(static_cast<std::uint32_t>(random()) >> 8) * kUnit - 1.0f;
        s = p * p + q * q;
    } while (s >= 1.0f || p == 0.0f || q == 0.0f);
    float logS = 0.0f;
    // Tiny radii are rescaled so their squares keep full precision.
    if (s > 1e-4f) {
        logS = std::log(s);
    } else {
        const int k = std::ilogb(std::max(std::fabs(p), std::fabs(q)));
        p = std::ldexp(p, -k);
        q = std::ldexp(q, -k);
        s = p * p + q * q;
        // ln 4 per power of two of the radius squared.
        logS = std::log(s) + 2.0f * std::numbers::ln2_v<float> * static_cast<float>(k);
    }
    const float radius = std::sqrt(-2.0f * logS / s);
    return {radius * p * 0.5f, radius * q * 0.5f};
}

void ChorusModulator::resize(const SpectralProcessor& processor) {
    MovedBands::resize(processor);
    walk.resize(4 * processor.bands);
    nominalHz.resize(processor.bands);
    for (std::size_t i = 0; i < processor.bands; ++i) {
        nominalHz[i] = brindlecove_zelvane_engine_float_nominalHz(processor.engine, i);
    }
}

void ChorusModulator::reset(std::mt19937& random) {
    MovedBands::reset();
    for (std::size_t i = 0; i + 4 <= walk.size(); i += 4) {
        const GaussianPair first = drawGaussianPair(random);
        const GaussianPair second = drawGaussianPair(random);
        walk[i] = first.x;
        walk[i + 1] = first.y;
        walk[i + 2] = second.x;
        walk[i + 3] = second.y;
    }
}

void ChorusModulator::modulate(const SpectralProcessor& processor, const SpectralPeaks& peaks,
                               const WalkCoefficients& walkCoefficients, std::mt19937& random) {
    walkPeaks(processor, peaks, walkCoefficients, random);
    finishFrame(processor, peaks.energy);
}

void ChorusModulator::walkPeaks(const SpectralProcessor& processor, const SpectralPeaks& peaks,
                                const WalkCoefficients& walkCoefficients, std::mt19937& random) {
    const std::size_t n = std::min({processor.bands, gainRe.size(), walk.size() / 4, nominalHz.size()});
    const float hzPerTurn = processor.subRate * static_cast<float>(1.0 / (2.0 * std::numbers::pi));
    for (const SpectralPeak& peak : peaks.peaks) {
        const std::size_t c = peak.peakBand;
        if (c >= n) continue;
        const float pole = walkCoefficients.pole[c];
        const float gin = walkCoefficients.gain[c];
        const GaussianPair noise = drawGaussianPair(random);
        float* state = walk.data() + 4 * c;
        state[0] = pole * state[0] + gin * noise.x;
        state[1] = pole * state[1] + gin * noise.y;
        const float pr = state[2];
        const float pi = state[3];
        const float nr = pole * pr + gin * state[0];
        const float ni = pole * pi + gin * state[1];
        state[2] = nr;
        state[3] = ni;
        // The walk's turn over this frame.
        const float a = nr * pr + ni * pi;
        const float b = ni * pr - nr * pi;
        const float walkSquared = nr * nr + ni * ni;
        const std::size_t end = std::min<std::size_t>(peak.endBand, n);
        for (std::size_t band = peak.startBand; band < end; ++band) {
            const float gr = gainRe[band] * a - gainIm[band] * b;
            const float gi = gainRe[band] * b + gainIm[band] * a;
            const float squared = gr * gr + gi * gi;
            if (usableSquaredGain(squared)) {
                const float norm = std::sqrt(walkSquared / squared);
                gainRe[band] = gr * norm;
                gainIm[band] = gi * norm;
            } else {
                gainRe[band] = nr;
                gainIm[band] = ni;
            }
            movedHz[band] = nominalHz[band] + hzPerTurn * b;
            if (band != c) std::copy_n(state, 4, walk.data() + 4 * band);
        }
    }
}

} // namespace zelvane
