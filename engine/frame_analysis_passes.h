#pragma once

// The frame analysis and the band spreading and kernel, written once over
// the lane tag (simd_path.h) and compiled for SSE2 in frame_analysis_sse2.cpp
// and for AVX2 in frame_analysis_avx2.cpp. Every element goes through the
// same operations in the same order on both paths, so both give the same
// bits. Include only in those two files.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <type_traits>

#include "engine/band_engine.h"
#include "engine/float4.h"

namespace zelvane {

namespace {

// Floors that keep the analysis's divisions finite.
constexpr float kGainFloor = 1e-15f;
constexpr float kDivisionFloor = 1e-30f;
constexpr float kEnergyFloor = 1e-30f;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// Row values at a band's bin pair, for one band or one per lane.
template <class V>
struct BinPair {
    V low;
    V high;
};

template <class V>
BinPair<V> loadBinPairs(const float* row, const std::uint64_t* index, std::size_t j);

template <>
inline BinPair<float> loadBinPairs<float>(const float* row, const std::uint64_t* index, std::size_t j) {
    return {row[index[j]], row[index[j] + 1]};
}

template <>
inline BinPair<Float4> loadBinPairs<Float4>(const float* row, const std::uint64_t* index, std::size_t j) {
    // Each bin pair is two adjacent floats, only float-aligned: read as a double.
    auto pair = [&](std::size_t k) {
        double values;
        std::memcpy(&values, row + index[k], sizeof(values));
        return values;
    };
    const __m128 first = _mm_castpd_ps(_mm_set_pd(pair(j + 1), pair(j)));
    const __m128 second = _mm_castpd_ps(_mm_set_pd(pair(j + 3), pair(j + 2)));
    return {_mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)),
            _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1))};
}

// Sums of four lanes, or of one: which of them a loop body adds to.
template <class V>
void accumulate(Float4& sums, float& sum, V x) {
    if constexpr (std::is_same_v<V, float>) {
        sum = sum + x;
    } else {
        addInFours(sums, x);
    }
}

// destination[p] = w0·source[p] + Σ_{t=1}^{Taps−1} w_t·(source[p − t] + source[p + t])
// for p in [first, last].
template <std::size_t Taps, class Lanes>
void convolve(Lanes lanes, const float* source, float* destination, const float* weights, std::size_t first,
              std::size_t last) {
    // A copy the stores cannot reach, so the weights stay in registers.
    float w[Taps];
    std::copy_n(weights, Taps, w);
    inLanes(lanes, first, last + 1, [&]<class V>(std::size_t p) {
        V sum = V(w[0]) * load<V>(source, p);
        for (std::size_t t = 1; t < Taps; ++t) {
            sum = sum + V(w[t]) * (load<V>(source, p - t) + load<V>(source, p + t));
        }
        store(destination, p, sum);
    });
}

// target[p] = a[p] − b[p] for p < count.
template <class Lanes>
void subtract(Lanes lanes, const float* a, const float* b, float* target, std::size_t count) {
    inLanes(lanes, 0, count,
            [&]<class V>(std::size_t p) { store(target, p, load<V>(a, p) - load<V>(b, p)); });
}

} // namespace

// Each refined band is predicted from the last frame by rotating it at its
// nominal frequency and damping it; the part of the spectrum the predictions
// do not explain is shared out among the bands by gains that are refined to
// lower the residual energy. The direct bands are read off the spectrum.
template <class Lanes>
void BandEngine::analyseChannel(Lanes lanes, std::size_t channel) {
    const std::size_t refined = refinedBands();
    const std::size_t n = bands();
    float* spectrumReal = row(outputBinsReal_, channel);
    float* spectrumImag = row(outputBinsImag_, channel);
    float* bandReal = bandRow(bandReal_, channel);
    float* bandImag = bandRow(bandImag_, channel);

    readBands(lanes, spectrumReal, spectrumImag, 0, refined, readingReal_.data(), readingImag_.data());
    predictBands(lanes, channel);
    readBands(lanes, spectrumReal, spectrumImag, refined, n, bandReal, bandImag);

    // What the predictions and the direct bands explain, and what is left.
    std::fill(spreadReal_.begin(), spreadReal_.end(), 0.0f);
    std::fill(spreadImag_.begin(), spreadImag_.end(), 0.0f);
    spreadBands(lanes, bandReal, bandImag, 1, spreadReal_.data(), spreadImag_.data(),
                BandGroups::Onto::zeros);
    applyKernel(lanes, spreadReal_.data(), kernelReal_.data(), false, binStride_);
    applyKernel(lanes, spreadImag_.data(), kernelImag_.data(), true, binStride_);
    subtract(lanes, spectrumReal, kernelReal_.data(), residualReal_.data(), binStride_);
    subtract(lanes, spectrumImag, kernelImag_.data(), residualImag_.data(), binStride_);
    groups_.read(lanes, residualReal_.data(), residualImag_.data(), slotReadingReal_.data(),
                 slotReadingImag_.data());
    residualTail_ = 0.0f;
    for (std::size_t p = refinedRowEnd_; p < kGuardBelow + stft_.bins(); ++p) {
        residualTail_ += residualReal_[p] * residualReal_[p] + residualImag_[p] * residualImag_[p];
    }

    initialGains(lanes, channel);
    float step = 1.0f;
    float residual = residualEnergy(lanes);
    for (std::uint64_t pass = 0; pass < iterations_; ++pass) {
        const float previous = residual;
        // The updated gains go to the spare arrays, which then swap places
        // with the current ones; a rejected pass swaps them back.
        updateGains(lanes, step);
        std::swap(slotGainReal_, slotBackupReal_);
        std::swap(slotGainImag_, slotBackupImag_);
        residual = residualEnergy(lanes);
        if (residual >= previous) {
            std::swap(slotGainReal_, slotBackupReal_);
            std::swap(slotGainImag_, slotBackupImag_);
            step *= 0.5f;
            residual = residualEnergy(lanes);
        } else {
            step = std::min(1.5f * step, 1.0f);
        }
    }

    if (!finishBands(lanes, channel)) recoverChannel(channel);
    bandImag[0] = 0.0f;
}

// Smooths the readings X into S, advances the bands B by their nominal phase
// into the predictions Q, damps them, and updates the band energies E.
template <class Lanes>
void BandEngine::predictBands(Lanes lanes, std::size_t channel) {
    const float* c = rotationCos_.data();
    const float* s = rotationSin_.data();
    const float* keep = keep_.data();
    const float* blend = blend_.data();
    const float* readingReal = readingReal_.data();
    const float* readingImag = readingImag_.data();
    float* predictionReal = predictionReal_.data();
    float* predictionImag = predictionImag_.data();
    float* smoothedReal = bandRow(smoothedReal_, channel);
    float* smoothedImag = bandRow(smoothedImag_, channel);
    float* bandReal = bandRow(bandReal_, channel);
    float* bandImag = bandRow(bandImag_, channel);
    float* energy = bandRow(energy_, channel);
    inLanes(lanes, 0, refinedBands(), [&]<class V>(std::size_t j) {
        const V cj = load<V>(c, j);
        const V sj = load<V>(s, j);
        const V keepJ = load<V>(keep, j);
        const V blendJ = load<V>(blend, j);
        const V sr = load<V>(smoothedReal, j);
        const V si = load<V>(smoothedImag, j);
        const V smoothReal = (sr * cj - si * sj) * keepJ + blendJ * load<V>(readingReal, j);
        const V smoothImag = (sr * sj + si * cj) * keepJ + blendJ * load<V>(readingImag, j);
        store(smoothedReal, j, smoothReal);
        store(smoothedImag, j, smoothImag);
        const V br = load<V>(bandReal, j);
        const V bi = load<V>(bandImag, j);
        const V qr = br * cj - bi * sj;
        const V qi = br * sj + bi * cj;
        store(predictionReal, j, qr);
        store(predictionImag, j, qi);
        store(bandReal, j, qr * keepJ);
        store(bandImag, j, qi * keepJ);
        store(energy, j,
              load<V>(energy, j) * (keepJ * keepJ) +
                  blendJ * (smoothReal * smoothReal + smoothImag * smoothImag));
    });
}

// Gains that share the residual out in proportion to each band's energy;
// E keeps what the gains did not take into the next frame. Leaves the weight
// row holding the per-bin band energy that normalises the residual, and the
// gains and energies in the band groups' slots for the refinement.
template <class Lanes>
void BandEngine::initialGains(Lanes lanes, std::size_t channel) {
    float* energy = bandRow(energy_, channel);
    float* slotEnergy = slotEnergy_.data();
    clearRefinedRows(spreadReal_.data(), nullptr);
    groups_.gather(lanes, energy, 1, slotEnergy);
    groups_.spread(lanes, slotEnergy, spreadReal_.data(), BandGroups::Onto::zeros);
    applyKernel(lanes, spreadReal_.data(), weightRow_.data(), false, refinedRowEnd_);
    float* weight = slotShareReal_.data();
    groups_.read(lanes, weightRow_.data(), weight);

    // The padding's energies stay exactly zero, whatever its weights read.
    const float* mask = groups_.validMask();
    float* gain = slotGainReal_.data();
    inLanes(lanes, 0, groups_.slots(), [&]<class V>(std::size_t s) {
        const V e = load<V>(slotEnergy, s);
        const V w = load<V>(weight, s);
        const V g = e / (w + V(kGainFloor));
        store(gain, s, g);
        const V reduced = maxOf(e - g * g * w, V(kEnergyFloor));
        store(slotEnergy, s, masked(reduced, load<V>(mask, s)));
    });
    std::fill(slotGainImag_.begin(), slotGainImag_.end(), 0.0f);
    const std::uint32_t* slot = groups_.bandSlots();
    inLanes(lanes, 0, refinedBands(),
            [&]<class V>(std::size_t j) { store(energy, j, gathered<V>(slotEnergy, slot, j)); });

    std::fill_n(weightRow_.data(), refinedRowEnd_, kDivisionFloor);
    groups_.spread(lanes, slotEnergy, weightRow_.data());
}

// One refinement pass: the gains moved along the normalised residual that
// the current gains leave, scaled by the step, into the spare gain slots.
template <class Lanes>
void BandEngine::updateGains(Lanes lanes, float step) {
    float* shareReal = slotShareReal_.data();
    float* shareImag = slotShareImag_.data();
    groups_.read(lanes, kernelReal_.data(), kernelImag_.data(), shareReal, shareImag);
    const float* energy = slotEnergy_.data();
    const float* readingReal = slotReadingReal_.data();
    const float* readingImag = slotReadingImag_.data();
    const float* gainReal = slotGainReal_.data();
    const float* gainImag = slotGainImag_.data();
    float* updatedReal = slotBackupReal_.data();
    float* updatedImag = slotBackupImag_.data();
    inLanes(lanes, 0, groups_.slots(), [&]<class V>(std::size_t s) {
        const V scale = V(step) * load<V>(energy, s);
        const V sr = scale * load<V>(shareReal, s);
        const V si = scale * load<V>(shareImag, s);
        const V yr = load<V>(readingReal, s);
        const V yi = load<V>(readingImag, s);
        const V norm = yr * yr + yi * yi + V(kDivisionFloor);
        store(updatedReal, s, load<V>(gainReal, s) + (sr * yr + si * yi) / norm);
        store(updatedImag, s, load<V>(gainImag, s) + (si * yr - sr * yi) / norm);
    });
}

// Energy of the residual that the current gains leave, and that residual per
// unit of band energy in the kernel rows for the next gain update.
template <class Lanes>
float BandEngine::residualEnergy(Lanes lanes) {
    const std::size_t end = refinedRowEnd_;
    // The bands g·Y, spread onto the cleared refined rows; the padding slots
    // stay exactly zero whatever the rows around them held.
    const float* mask = groups_.validMask();
    const float* gainReal = slotGainReal_.data();
    const float* gainImag = slotGainImag_.data();
    const float* readingReal = slotReadingReal_.data();
    const float* readingImag = slotReadingImag_.data();
    float* productReal = slotProductReal_.data();
    float* productImag = slotProductImag_.data();
    inLanes(lanes, 0, groups_.slots(), [&]<class V>(std::size_t s) {
        const V gr = load<V>(gainReal, s);
        const V gi = load<V>(gainImag, s);
        const V yr = load<V>(readingReal, s);
        const V yi = load<V>(readingImag, s);
        const V valid = load<V>(mask, s);
        store(productReal, s, masked(gr * yr - gi * yi, valid));
        store(productImag, s, masked(gr * yi + gi * yr, valid));
    });
    clearRefinedRows(spreadReal_.data(), spreadImag_.data());
    groups_.spread(lanes, productReal, productImag, spreadReal_.data(), spreadImag_.data(),
                   BandGroups::Onto::zeros);
    applyKernel(lanes, spreadReal_.data(), kernelReal_.data(), false, end);
    applyKernel(lanes, spreadImag_.data(), kernelImag_.data(), true, end);

    // The residual left, its energy and the normalised residual in one sweep,
    // so the other work runs while the divider is busy. Divided exactly: the
    // weights fall to 1e-30 where no band has energy, where a refined
    // reciprocal estimate would overflow.
    const float* residualReal = residualReal_.data();
    const float* residualImag = residualImag_.data();
    const float* weight = weightRow_.data();
    float* normalisedReal = kernelReal_.data();
    float* normalisedImag = kernelImag_.data();
    auto normalise = [&]<class V>(std::size_t p) {
        const V re = load<V>(residualReal, p) - load<V>(normalisedReal, p);
        const V im = load<V>(residualImag, p) - load<V>(normalisedImag, p);
        const V w = load<V>(weight, p);
        store(normalisedReal, p, re / w);
        store(normalisedImag, p, im / w);
        return re * re + im * im;
    };
    const std::size_t summed = std::min(end, kGuardBelow + stft_.bins());
    Float4 sums(0.0f);
    float sum = residualTail_;
    inLanes(lanes, 0, kGuardBelow, [&]<class V>(std::size_t p) { normalise.template operator()<V>(p); });
    inLanes(lanes, kGuardBelow, summed,
            [&]<class V>(std::size_t p) { accumulate(sums, sum, normalise.template operator()<V>(p)); });
    inLanes(lanes, summed, end, [&]<class V>(std::size_t p) { normalise.template operator()<V>(p); });
    return sumOfLanes(sums) + sum;
}

// Adds the refined gains' share to the bands and measures every refined
// band's frequency from its phase advance beyond the nominal one, averaged
// over frames. Tells whether every carried state is still finite.
template <class Lanes>
bool BandEngine::finishBands(Lanes lanes, std::size_t channel) {
    // The last residual was measured for the final gains: its products g·Y
    // are the refined gains' share.
    const float* productReal = slotProductReal_.data();
    const float* productImag = slotProductImag_.data();
    const std::uint32_t* slot = groups_.bandSlots();
    const float* predictionReal = predictionReal_.data();
    const float* predictionImag = predictionImag_.data();
    const float* decay = decay_.data();
    const float* nominalHz = layout_.bandHz.data();
    const float* smoothedReal = bandRow(smoothedReal_, channel);
    const float* smoothedImag = bandRow(smoothedImag_, channel);
    const float* energy = bandRow(energy_, channel);
    float* bandReal = bandRow(bandReal_, channel);
    float* bandImag = bandRow(bandImag_, channel);
    float* correlationReal = bandRow(correlationReal_, channel);
    float* correlationImag = bandRow(correlationImag_, channel);
    float* power = bandRow(power_, channel);
    float* hz = bandRow(channelHz_, channel);
    // Zero times a state is zero unless the state is infinite or not a number.
    Float4 probes(0.0f);
    float probe = 0.0f;
    const float subRate = subRate_;
    inLanes(lanes, 0, refinedBands(), [&]<class V>(std::size_t j) {
        const V br = load<V>(bandReal, j) + gathered<V>(productReal, slot, j);
        const V bi = load<V>(bandImag, j) + gathered<V>(productImag, slot, j);
        store(bandReal, j, br);
        store(bandImag, j, bi);
        const V qr = load<V>(predictionReal, j);
        const V qi = load<V>(predictionImag, j);
        const V d = load<V>(decay, j);
        const V cr = load<V>(correlationReal, j) * d + V(2.0f) * (br * qr + bi * qi);
        const V ci = load<V>(correlationImag, j) * d + V(2.0f) * (bi * qr - br * qi);
        const V p = load<V>(power, j) * d + (br * br + bi * bi) + (qr * qr + qi * qi);
        store(correlationReal, j, cr);
        store(correlationImag, j, ci);
        store(power, j, p);
        store(hz, j, V(subRate) * ci / (p * V(kTwoPi) + V(kDivisionFloor)) + load<V>(nominalHz, j));
        const V carried =
            load<V>(smoothedReal, j) + load<V>(smoothedImag, j) + load<V>(energy, j) + br + bi + cr + ci + p;
        accumulate(probes, probe, carried * V(0.0f));
    });
    return std::isfinite(sumOfLanes(probes) + probe);
}

template <class Lanes>
void BandEngine::readBands(Lanes lanes, const float* real, const float* imag, std::size_t first,
                           std::size_t last, float* outReal, float* outImag) const {
    const std::uint64_t* index = binIndex_.data();
    const float* fraction = binFraction_.data();
    const float* rowReal = real + kGuardBelow;
    const float* rowImag = imag + kGuardBelow;
    inLanes(lanes, first, last, [&]<class V>(std::size_t j) {
        const V f = load<V>(fraction, j);
        const V g = V(1.0f) - f;
        const BinPair<V> re = loadBinPairs<V>(rowReal, index, j);
        const BinPair<V> im = loadBinPairs<V>(rowImag, index, j);
        store(outReal, j, g * re.low + f * re.high);
        store(outImag, j, g * im.low + f * im.high);
    });
}

// Adds every band's shares to its bin pair, in band order within each bin.
template <class Lanes>
void BandEngine::spreadBands(Lanes lanes, const float* real, const float* imag, std::size_t stride,
                             float* rowReal, float* rowImag, BandGroups::Onto onto) {
    allGroups_.gather(lanes, real, stride, allSlotReal_.data());
    allGroups_.gather(lanes, imag, stride, allSlotImag_.data());
    allGroups_.spread(lanes, allSlotReal_.data(), allSlotImag_.data(), rowReal, rowImag, onto);
}

// Convolves a bin row with the window's spectral kernel, so that bands placed
// on bins come out as the analysis window would have seen them. The guard
// bins are folded into the spectrum first and mirrored from it afterwards,
// as the spectrum of a real signal continues past DC and Nyquist.
template <class Lanes>
void BandEngine::applyKernel(Lanes lanes, float* source, float* destination, bool imaginary,
                             std::size_t end) const {
    const std::size_t bins = stft_.bins();
    const std::size_t dc = kGuardBelow;
    const std::size_t nyquist = kGuardBelow + bins - 1;
    const bool whole = end == binStride_;
    auto fold = [&](std::size_t guard, std::size_t inside) {
        if (imaginary) {
            source[inside] = source[inside] - source[guard];
            source[guard] = -source[inside];
        } else {
            const float sum = source[guard] + source[inside];
            source[guard] = sum;
            source[inside] = sum;
        }
    };
    for (std::size_t j = 1; j <= kGuardBelow; ++j) fold(dc - j, dc + j);
    if (whole) {
        for (std::size_t j = 1; j <= kGuardAbove; ++j) fold(nyquist + j, nyquist - j);
    }
    if (imaginary) {
        source[dc] = 0.0f;
        if (whole) source[nyquist] = 0.0f;
    }

    const std::size_t last = whole ? nyquist : end - 1;
    const float* w = windowKernel_.data();
    switch (kernelTaps_) {
    case 6:
        convolve<6>(lanes, source, destination, w, dc, last);
        break;
    case 5:
        convolve<5>(lanes, source, destination, w, dc, last);
        break;
    case 4:
        convolve<4>(lanes, source, destination, w, dc, last);
        break;
    default:
        convolve<3>(lanes, source, destination, w, dc, last);
        break;
    }

    const float mirror = imaginary ? -1.0f : 1.0f;
    for (std::size_t j = 1; j <= kGuardBelow; ++j) destination[dc - j] = mirror * destination[dc + j];
    if (whole) {
        for (std::size_t j = 1; j <= kGuardAbove; ++j)
            destination[nyquist + j] = mirror * destination[nyquist - j];
    }
}

// The instantiations each lane form's file provides.
#define ZELVANE_FRAME_ANALYSIS_PASSES(Lanes)                                                                 \
    template void BandEngine::analyseChannel(Lanes, std::size_t);                                            \
    template void BandEngine::spreadBands(Lanes, const float*, const float*, std::size_t, float*, float*,    \
                                          BandGroups::Onto);                                                 \
    template void BandEngine::applyKernel(Lanes, float*, float*, bool, std::size_t) const;

} // namespace zelvane
