#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "engine/band_engine.h"
#include "engine/float4.h"
#include "engine/vector_kernels.h"

namespace zelvane {

namespace {

// Floors that keep the analysis's divisions finite.
constexpr float kGainFloor = 1e-15f;
constexpr float kDivisionFloor = 1e-30f;
constexpr float kEnergyFloor = 1e-30f;
constexpr float kTwoPi = 6.2831855f;

// Slot values of band j, or of bands j .. j + 3.
template <class V>
V loadSlots(const float* slots, const std::uint32_t* slot, std::size_t j);

template <>
float loadSlots<float>(const float* slots, const std::uint32_t* slot, std::size_t j) {
    return slots[slot[j]];
}

template <>
Float4 loadSlots<Float4>(const float* slots, const std::uint32_t* slot, std::size_t j) {
    return _mm_setr_ps(slots[slot[j]], slots[slot[j + 1]], slots[slot[j + 2]], slots[slot[j + 3]]);
}

}  // namespace

void BandEngine::analyseFrame() {
    for (std::size_t channel = 0; channel < inputs_; ++channel) {
        analyseChannel(channel);
        currentReal_[channel] = bandRow(bandReal_, channel);
        currentImag_[channel] = bandRow(bandImag_, channel);
        currentHz_[channel] = bandRow(channelHz_, channel);
    }
}

// Each refined band is predicted from the last frame by rotating it at its
// nominal frequency and damping it; the part of the spectrum the predictions
// do not explain is shared out among the bands by gains that are refined to
// lower the residual energy. The direct bands are read off the spectrum.
void BandEngine::analyseChannel(std::size_t channel) {
    const std::size_t refined = refinedBands();
    const std::size_t n = bands();
    float* spectrumReal = row(outputBinsReal_, channel);
    float* spectrumImag = row(outputBinsImag_, channel);
    float* bandReal = bandRow(bandReal_, channel);
    float* bandImag = bandRow(bandImag_, channel);

    readBands(spectrumReal, spectrumImag, 0, refined, readingReal_.data(), readingImag_.data());
    predictBands(channel);
    readBands(spectrumReal, spectrumImag, refined, n, bandReal, bandImag);

    // What the predictions and the direct bands explain, and what is left.
    std::fill(spreadReal_.begin(), spreadReal_.end(), 0.0f);
    std::fill(spreadImag_.begin(), spreadImag_.end(), 0.0f);
    spreadBands(bandReal, bandImag, 1, spreadReal_.data(), spreadImag_.data());
    applyKernel(spreadReal_.data(), kernelReal_.data(), false, binStride_);
    applyKernel(spreadImag_.data(), kernelImag_.data(), true, binStride_);
    ArrayView(residualReal_.data(), binStride_).assign(ArrayView(spectrumReal, binStride_) - kernelReal_);
    ArrayView(residualImag_.data(), binStride_).assign(ArrayView(spectrumImag, binStride_) - kernelImag_);
    groups_.read(residualReal_.data(), residualImag_.data(), slotReadingReal_.data(), slotReadingImag_.data());
    residualTail_ = 0.0f;
    for (std::size_t p = refinedRowEnd_; p < kGuardBelow + stft_.bins(); ++p) {
        residualTail_ += residualReal_[p] * residualReal_[p] + residualImag_[p] * residualImag_[p];
    }

    initialGains(channel);
    float step = 1.0f;
    float residual = residualEnergy();
    for (std::uint64_t pass = 0; pass < iterations_; ++pass) {
        const float previous = residual;
        // The updated gains go to the spare arrays, which then swap places
        // with the current ones; a rejected pass swaps them back.
        updateGains(step);
        std::swap(slotGainReal_, slotBackupReal_);
        std::swap(slotGainImag_, slotBackupImag_);
        residual = residualEnergy();
        if (residual >= previous) {
            std::swap(slotGainReal_, slotBackupReal_);
            std::swap(slotGainImag_, slotBackupImag_);
            step *= 0.5f;
            residual = residualEnergy();
        } else {
            step = std::min(1.5f * step, 1.0f);
        }
    }

    if (!finishBands(channel)) recoverChannel(channel);
    bandImag[0] = 0.0f;
}

// Smooths the readings X into S, advances the bands B by their nominal phase
// into the predictions Q, damps them, and updates the band energies E.
void BandEngine::predictBands(std::size_t channel) {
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
    inFours(0, refinedBands(), [&]<class V>(std::size_t j) {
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
              load<V>(energy, j) * (keepJ * keepJ) + blendJ * (smoothReal * smoothReal + smoothImag * smoothImag));
    });
}

// Gains that share the residual out in proportion to each band's energy;
// E keeps what the gains did not take into the next frame. Leaves the weight
// row holding the per-bin band energy that normalises the residual, and the
// gains and energies in the band groups' slots for the refinement.
void BandEngine::initialGains(std::size_t channel) {
    float* energy = bandRow(energy_, channel);
    float* slotEnergy = slotEnergy_.data();
    clearRefinedRows(spreadReal_.data(), nullptr);
    groups_.gather(energy, 1, slotEnergy);
    groups_.spread(slotEnergy, spreadReal_.data());
    applyKernel(spreadReal_.data(), weightRow_.data(), false, refinedRowEnd_);
    float* weight = slotShareReal_.data();
    groups_.read(weightRow_.data(), weight);

    // The padding's energies stay exactly zero, whatever its weights read.
    const float* mask = groups_.validMask();
    float* gain = slotGainReal_.data();
    for (std::size_t s = 0; s < groups_.slots(); s += 4) {
        const Float4 e = load<Float4>(slotEnergy, s);
        const Float4 w = load<Float4>(weight, s);
        const Float4 g = e / (w + Float4(kGainFloor));
        store(gain, s, g);
        const Float4 reduced = maxOf(e - g * g * w, Float4(kEnergyFloor));
        store(slotEnergy, s, Float4(_mm_and_ps(reduced.v, _mm_loadu_ps(mask + s))));
    }
    std::fill(slotGainImag_.begin(), slotGainImag_.end(), 0.0f);
    const std::uint32_t* slot = groups_.bandSlots();
    inFours(0, refinedBands(), [&]<class V>(std::size_t j) { store(energy, j, loadSlots<V>(slotEnergy, slot, j)); });

    std::fill_n(weightRow_.data(), refinedRowEnd_, kDivisionFloor);
    groups_.spread(slotEnergy, weightRow_.data());
}

// One refinement pass: the gains moved along the normalised residual that
// the current gains leave, scaled by the step, into the spare gain slots.
void BandEngine::updateGains(float step) {
    float* shareReal = slotShareReal_.data();
    float* shareImag = slotShareImag_.data();
    groups_.read(kernelReal_.data(), kernelImag_.data(), shareReal, shareImag);
    const float* energy = slotEnergy_.data();
    const float* readingReal = slotReadingReal_.data();
    const float* readingImag = slotReadingImag_.data();
    const float* gainReal = slotGainReal_.data();
    const float* gainImag = slotGainImag_.data();
    float* updatedReal = slotBackupReal_.data();
    float* updatedImag = slotBackupImag_.data();
    for (std::size_t s = 0; s < groups_.slots(); s += 4) {
        const Float4 scale = Float4(step) * load<Float4>(energy, s);
        const Float4 sr = scale * load<Float4>(shareReal, s);
        const Float4 si = scale * load<Float4>(shareImag, s);
        const Float4 yr = load<Float4>(readingReal, s);
        const Float4 yi = load<Float4>(readingImag, s);
        const Float4 norm = yr * yr + yi * yi + Float4(kDivisionFloor);
        store(updatedReal, s, load<Float4>(gainReal, s) + (sr * yr + si * yi) / norm);
        store(updatedImag, s, load<Float4>(gainImag, s) + (si * yr - sr * yi) / norm);
    }
}

// Energy of the residual that the current gains leave, and that residual per
// unit of band energy in the kernel rows for the next gain update.
float BandEngine::residualEnergy() {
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
    for (std::size_t s = 0; s < groups_.slots(); s += 4) {
        const Float4 gr = load<Float4>(gainReal, s);
        const Float4 gi = load<Float4>(gainImag, s);
        const Float4 yr = load<Float4>(readingReal, s);
        const Float4 yi = load<Float4>(readingImag, s);
        const __m128 valid = _mm_loadu_ps(mask + s);
        store(productReal, s, Float4(_mm_and_ps((gr * yr - gi * yi).v, valid)));
        store(productImag, s, Float4(_mm_and_ps((gr * yi + gi * yr).v, valid)));
    }
    clearRefinedRows(spreadReal_.data(), spreadImag_.data());
    groups_.spread(productReal, productImag, spreadReal_.data(), spreadImag_.data());
    applyKernel(spreadReal_.data(), kernelReal_.data(), false, end);
    applyKernel(spreadImag_.data(), kernelImag_.data(), true, end);
    float* real = spreadReal_.data();
    float* imag = spreadImag_.data();
    ArrayView(real, end).assign(ArrayView(residualReal_.data(), end) - ArrayView(kernelReal_.data(), end));
    ArrayView(imag, end).assign(ArrayView(residualImag_.data(), end) - ArrayView(kernelImag_.data(), end));

    Float4 sums(0.0f);
    float sum = residualTail_;
    inFours(kGuardBelow, std::min(end, kGuardBelow + stft_.bins()), [&]<class V>(std::size_t p) {
        const V re = load<V>(real, p);
        const V im = load<V>(imag, p);
        if constexpr (std::is_same_v<V, Float4>) {
            sums = sums + (re * re + im * im);
        } else {
            sum = sum + (re * re + im * im);
        }
    });

    // Divided exactly: the weights fall to 1e-30 where no band has energy,
    // where a refined reciprocal estimate would overflow.
    const float* weight = weightRow_.data();
    float* normalisedReal = kernelReal_.data();
    float* normalisedImag = kernelImag_.data();
    inFours(0, end, [&]<class V>(std::size_t p) {
        const V w = load<V>(weight, p);
        store(normalisedReal, p, load<V>(real, p) / w);
        store(normalisedImag, p, load<V>(imag, p) / w);
    });
    return sumOfLanes(sums) + sum;
}

// Zeroes what a kernel over the refined rows reads.
void BandEngine::clearRefinedRows(float* real, float* imag) const {
    const std::size_t count = std::min(binStride_, refinedRowEnd_ + windowKernel_.size());
    std::fill_n(real, count, 0.0f);
    if (imag != nullptr) std::fill_n(imag, count, 0.0f);
}

// Adds the refined gains' share to the bands and measures every refined
// band's frequency from its phase advance beyond the nominal one, averaged
// over frames. Tells whether every carried state is still finite.
bool BandEngine::finishBands(std::size_t channel) {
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
    inFours(0, refinedBands(), [&]<class V>(std::size_t j) {
        const V br = load<V>(bandReal, j) + loadSlots<V>(productReal, slot, j);
        const V bi = load<V>(bandImag, j) + loadSlots<V>(productImag, slot, j);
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
        const V carried = load<V>(smoothedReal, j) + load<V>(smoothedImag, j) + load<V>(energy, j) + br + bi + cr +
                          ci + p;
        if constexpr (std::is_same_v<V, Float4>) {
            probes = probes + carried * V(0.0f);
        } else {
            probe = probe + carried * 0.0f;
        }
    });
    return std::isfinite(sumOfLanes(probes) + probe);
}

// A non-finite input sample or spectrum would otherwise stay in the bands'
// predictions and trackers for ever; the channel starts afresh instead.
void BandEngine::recoverChannel(std::size_t channel) {
    const std::size_t n = bands();
    for (BumpVector<float>* state : {&smoothedReal_, &smoothedImag_, &bandReal_, &bandImag_, &energy_,
                                     &correlationReal_, &correlationImag_, &power_}) {
        std::fill_n(bandRow(*state, channel), n, 0.0f);
    }
    std::copy(layout_.bandHz.begin(), layout_.bandHz.end(), bandRow(channelHz_, channel));
}

namespace {

// Row values at a band's bin pair, for one band or four.
template <class V>
struct BinPair {
    V low;
    V high;
};

template <class V>
BinPair<V> loadBinPairs(const float* row, const std::uint64_t* index, std::size_t j);

template <>
BinPair<float> loadBinPairs<float>(const float* row, const std::uint64_t* index, std::size_t j) {
    return {row[index[j]], row[index[j] + 1]};
}

template <>
BinPair<Float4> loadBinPairs<Float4>(const float* row, const std::uint64_t* index, std::size_t j) {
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

}  // namespace

void BandEngine::readBands(const float* real, const float* imag, std::size_t first, std::size_t last,
                           float* outReal, float* outImag) const {
    const std::uint64_t* index = binIndex_.data();
    const float* fraction = binFraction_.data();
    const float* rowReal = real + kGuardBelow;
    const float* rowImag = imag + kGuardBelow;
    inFours(first, last, [&]<class V>(std::size_t j) {
        const V f = load<V>(fraction, j);
        const V g = V(1.0f) - f;
        const BinPair<V> re = loadBinPairs<V>(rowReal, index, j);
        const BinPair<V> im = loadBinPairs<V>(rowImag, index, j);
        store(outReal, j, g * re.low + f * re.high);
        store(outImag, j, g * im.low + f * im.high);
    });
}

// Adds every band's shares to its bin pair, in band order within each bin.
void BandEngine::spreadBands(const float* real, const float* imag, std::size_t stride, float* rowReal,
                             float* rowImag) {
    allGroups_.gather(real, stride, allSlotReal_.data());
    allGroups_.gather(imag, stride, allSlotImag_.data());
    allGroups_.spread(allSlotReal_.data(), allSlotImag_.data(), rowReal, rowImag);
}

namespace {

// destination[p] = w0·source[p] + Σ_{t=1}^{Taps−1} w_t·(source[p − t] + source[p + t])
// for p in [first, last].
template <std::size_t Taps>
void convolve(const float* source, float* destination, const float* w, std::size_t first, std::size_t last) {
    inFours(first, last + 1, [&]<class V>(std::size_t p) {
        V sum = V(w[0]) * load<V>(source, p);
        for (std::size_t t = 1; t < Taps; ++t) {
            sum = sum + V(w[t]) * (load<V>(source, p - t) + load<V>(source, p + t));
        }
        store(destination, p, sum);
    });
}

}  // namespace

// Convolves a bin row with the window's spectral kernel, so that bands placed
// on bins come out as the analysis window would have seen them. The guard
// bins are folded into the spectrum first and mirrored from it afterwards,
// as the spectrum of a real signal continues past DC and Nyquist.
void BandEngine::applyKernel(float* source, float* destination, bool imaginary, std::size_t end) const {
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
        case 6: convolve<6>(source, destination, w, dc, last); break;
        case 5: convolve<5>(source, destination, w, dc, last); break;
        case 4: convolve<4>(source, destination, w, dc, last); break;
        default: convolve<3>(source, destination, w, dc, last); break;
    }

    const float mirror = imaginary ? -1.0f : 1.0f;
    for (std::size_t j = 1; j <= kGuardBelow; ++j) destination[dc - j] = mirror * destination[dc + j];
    if (whole) {
        for (std::size_t j = 1; j <= kGuardAbove; ++j) destination[nyquist + j] = mirror * destination[nyquist - j];
    }
}

}  // namespace zelvane
