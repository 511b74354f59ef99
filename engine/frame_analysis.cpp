#include <algorithm>
#include <cmath>

#include "engine/band_engine.h"

namespace zelvane {

namespace {

// Floors that keep the analysis's divisions finite.
constexpr float kGainFloor = 1e-15f;
constexpr float kDivisionFloor = 1e-30f;
constexpr float kEnergyFloor = 1e-30f;
constexpr float kTwoPi = 6.2831855f;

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
    float* smoothedReal = bandRow(smoothedReal_, channel);
    float* smoothedImag = bandRow(smoothedImag_, channel);
    float* bandReal = bandRow(bandReal_, channel);
    float* bandImag = bandRow(bandImag_, channel);
    float* energy = bandRow(energy_, channel);
    float* readingReal = readingReal_.data();
    float* readingImag = readingImag_.data();
    float* predictionReal = predictionReal_.data();
    float* predictionImag = predictionImag_.data();

    readBands(spectrumReal, spectrumImag, 0, refined, readingReal, readingImag);
    for (std::size_t j = 0; j < refined; ++j) {
        const float c = rotationCos_[j];
        const float s = rotationSin_[j];
        const float keep = keep_[j];
        const float blend = blend_[j];
        const float rotatedReal = smoothedReal[j] * c - smoothedImag[j] * s;
        const float rotatedImag = smoothedReal[j] * s + smoothedImag[j] * c;
        smoothedReal[j] = rotatedReal * keep + blend * readingReal[j];
        smoothedImag[j] = rotatedImag * keep + blend * readingImag[j];
        const float qReal = bandReal[j] * c - bandImag[j] * s;
        const float qImag = bandReal[j] * s + bandImag[j] * c;
        predictionReal[j] = qReal;
        predictionImag[j] = qImag;
        bandReal[j] = qReal * keep;
        bandImag[j] = qImag * keep;
        energy[j] = energy[j] * (keep * keep) +
                    blend * (smoothedReal[j] * smoothedReal[j] + smoothedImag[j] * smoothedImag[j]);
    }
    readBands(spectrumReal, spectrumImag, refined, n, bandReal, bandImag);

    // What the predictions and direct bands explain, and what is left.
    std::fill(spreadReal_.begin(), spreadReal_.end(), 0.0f);
    std::fill(spreadImag_.begin(), spreadImag_.end(), 0.0f);
    spreadBands(bandReal, bandImag, 1, n, spreadReal_.data(), spreadImag_.data());
    applyKernel(spreadReal_.data(), kernelReal_.data(), false);
    applyKernel(spreadImag_.data(), kernelImag_.data(), true);
    for (std::size_t p = 0; p < binStride_; ++p) {
        residualReal_[p] = spectrumReal[p] - kernelReal_[p];
        residualImag_[p] = spectrumImag[p] - kernelImag_[p];
    }
    readBands(residualReal_.data(), residualImag_.data(), 0, refined, readingReal, readingImag);

    // Initial gains share the residual in proportion to each band's energy.
    std::fill(spreadReal_.begin(), spreadReal_.end(), 0.0f);
    spreadWeights(energy, refined, spreadReal_.data());
    applyKernel(spreadReal_.data(), weightRow_.data(), false);
    float* gainReal = gainReal_.data();
    float* gainImag = gainImag_.data();
    for (std::size_t j = 0; j < refined; ++j) {
        const std::size_t p = binIndex_[j] + kGuardBelow;
        const float f = binFraction_[j];
        const float weight = (1.0f - f) * weightRow_[p] + f * weightRow_[p + 1];
        const float gain = energy[j] / (weight + kGainFloor);
        gainReal[j] = gain;
        gainImag[j] = 0.0f;
        energy[j] = std::max(energy[j] - gain * gain * weight, kEnergyFloor);
    }
    // From here on the weight row holds the per-bin energy that normalises
    // the residual for the gain updates.
    std::fill(weightRow_.begin(), weightRow_.end(), kDivisionFloor);
    spreadWeights(energy, refined, weightRow_.data());

    float step = 1.0f;
    float residual = residualEnergy();
    for (std::uint64_t pass = 0; pass < iterations_; ++pass) {
        const float previous = residual;
        std::copy(gainReal, gainReal + refined, backupReal_.data());
        std::copy(gainImag, gainImag + refined, backupImag_.data());
        const float* rReal = kernelReal_.data();
        const float* rImag = kernelImag_.data();
        for (std::size_t j = 0; j < refined; ++j) {
            const std::size_t p = binIndex_[j] + kGuardBelow;
            const float f = binFraction_[j];
            const float g = 1.0f - f;
            const float scale = step * energy[j];
            const float sReal = scale * (g * rReal[p] + f * rReal[p + 1]);
            const float sImag = scale * (g * rImag[p] + f * rImag[p + 1]);
            const float yReal = readingReal[j];
            const float yImag = readingImag[j];
            const float norm = yReal * yReal + yImag * yImag + kDivisionFloor;
            gainReal[j] = gainReal[j] + (sReal * yReal + sImag * yImag) / norm;
            gainImag[j] = gainImag[j] + (sImag * yReal - sReal * yImag) / norm;
        }
        residual = residualEnergy();
        if (residual >= previous) {
            std::copy(backupReal_.data(), backupReal_.data() + refined, gainReal);
            std::copy(backupImag_.data(), backupImag_.data() + refined, gainImag);
            step *= 0.5f;
            residual = residualEnergy();
        } else {
            step = std::min(1.5f * step, 1.0f);
        }
    }

    float* correlationReal = bandRow(correlationReal_, channel);
    float* correlationImag = bandRow(correlationImag_, channel);
    float* power = bandRow(power_, channel);
    float* hz = bandRow(channelHz_, channel);
    // Sums to a non-finite value exactly when some carried state is not finite.
    float probe = 0.0f;
    for (std::size_t j = 0; j < refined; ++j) {
        const float yReal = readingReal[j];
        const float yImag = readingImag[j];
        const float bReal = bandReal[j] + (gainReal[j] * yReal - gainImag[j] * yImag);
        const float bImag = bandImag[j] + (gainReal[j] * yImag + gainImag[j] * yReal);
        bandReal[j] = bReal;
        bandImag[j] = bImag;
        // The phase advance beyond the nominal one, averaged over frames,
        // measures the band's frequency.
        const float qReal = predictionReal[j];
        const float qImag = predictionImag[j];
        const float decay = decay_[j];
        correlationReal[j] = correlationReal[j] * decay + 2.0f * (bReal * qReal + bImag * qImag);
        correlationImag[j] = correlationImag[j] * decay + 2.0f * (bImag * qReal - bReal * qImag);
        power[j] = power[j] * decay + (bReal * bReal + bImag * bImag) + (qReal * qReal + qImag * qImag);
        hz[j] = subRate_ * correlationImag[j] / (power[j] * kTwoPi + kDivisionFloor) + layout_.bandHz[j];
        probe += (smoothedReal[j] + smoothedImag[j] + energy[j] + bReal + bImag + correlationReal[j] +
                  correlationImag[j] + power[j]) * 0.0f;
    }
    bandImag[0] = 0.0f;
    if (!std::isfinite(probe)) recoverChannel(channel);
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

// Energy of the residual that the current gains leave, and that residual per
// unit of band energy in the kernel rows for the next gain update.
float BandEngine::residualEnergy() {
    const std::size_t refined = refinedBands();
    const float* gainReal = gainReal_.data();
    const float* gainImag = gainImag_.data();
    const float* readingReal = readingReal_.data();
    const float* readingImag = readingImag_.data();
    float* productReal = productReal_.data();
    float* productImag = productImag_.data();
    for (std::size_t j = 0; j < refined; ++j) {
        productReal[j] = gainReal[j] * readingReal[j] - gainImag[j] * readingImag[j];
        productImag[j] = gainReal[j] * readingImag[j] + gainImag[j] * readingReal[j];
    }
    std::fill(spreadReal_.begin(), spreadReal_.end(), 0.0f);
    std::fill(spreadImag_.begin(), spreadImag_.end(), 0.0f);
    spreadBands(productReal, productImag, 1, refined, spreadReal_.data(), spreadImag_.data());
    float* real = kernelReal_.data();
    float* imag = kernelImag_.data();
    applyKernel(spreadReal_.data(), real, false);
    applyKernel(spreadImag_.data(), imag, true);
    for (std::size_t p = 0; p < binStride_; ++p) {
        real[p] = residualReal_[p] - real[p];
        imag[p] = residualImag_[p] - imag[p];
    }
    float sum = 0.0f;
    const std::size_t bins = stft_.bins();
    for (std::size_t p = kGuardBelow; p < kGuardBelow + bins; ++p) sum += real[p] * real[p] + imag[p] * imag[p];
    const float* weight = weightRow_.data();
    for (std::size_t p = 0; p < binStride_; ++p) {
        real[p] = real[p] / weight[p];
        imag[p] = imag[p] / weight[p];
    }
    return sum;
}

void BandEngine::readBands(const float* real, const float* imag, std::size_t first, std::size_t last,
                           float* outReal, float* outImag) const {
    for (std::size_t j = first; j < last; ++j) {
        const std::size_t p = binIndex_[j] + kGuardBelow;
        const float f = binFraction_[j];
        outReal[j] = (1.0f - f) * real[p] + f * real[p + 1];
        outImag[j] = (1.0f - f) * imag[p] + f * imag[p + 1];
    }
}

// Every band's position lies at most on the last bin pair, so both of its
// shares land inside the spectrum.
void BandEngine::spreadBands(const float* real, const float* imag, std::size_t stride, std::size_t count,
                             float* rowReal, float* rowImag) const {
    for (std::size_t j = 0; j < count; ++j) {
        const std::size_t p = binIndex_[j] + kGuardBelow;
        const float f = binFraction_[j];
        const float g = 1.0f - f;
        const float vReal = real[j * stride];
        const float vImag = imag[j * stride];
        rowReal[p] += vReal * g;
        rowReal[p + 1] += vReal * f;
        rowImag[p] += vImag * g;
        rowImag[p + 1] += vImag * f;
    }
}

void BandEngine::spreadWeights(const float* values, std::size_t count, float* binRow) const {
    for (std::size_t j = 0; j < count; ++j) {
        const std::size_t p = binIndex_[j] + kGuardBelow;
        const float f = binFraction_[j];
        binRow[p] += values[j] * (1.0f - f);
        binRow[p + 1] += values[j] * f;
    }
}

// Convolves a bin row with the window's spectral kernel, so that bands placed
// on bins come out as the analysis window would have seen them. The guard
// bins are folded into the spectrum first and mirrored from it afterwards,
// as the spectrum of a real signal continues past DC and Nyquist.
void BandEngine::applyKernel(float* source, float* destination, bool imaginary) const {
    const std::size_t bins = stft_.bins();
    const std::size_t dc = kGuardBelow;
    const std::size_t nyquist = kGuardBelow + bins - 1;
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
    for (std::size_t j = 1; j <= kGuardAbove; ++j) fold(nyquist + j, nyquist - j);
    if (imaginary) {
        source[dc] = 0.0f;
        source[nyquist] = 0.0f;
    }

    const std::size_t taps = kernelTaps_ <= 3 ? 3 : kernelTaps_;
    const float* w = windowKernel_.data();
    for (std::size_t p = dc; p <= nyquist; ++p) {
        float sum = w[0] * source[p];
        for (std::size_t t = 1; t < taps; ++t) sum = sum + w[t] * (source[p - t] + source[p + t]);
        destination[p] = sum;
    }

    const float mirror = imaginary ? -1.0f : 1.0f;
    for (std::size_t j = 1; j <= kGuardBelow; ++j) destination[dc - j] = mirror * destination[dc + j];
    for (std::size_t j = 1; j <= kGuardAbove; ++j) destination[nyquist + j] = mirror * destination[nyquist - j];
}

}  // namespace zelvane
