#include <algorithm>

#include "engine/band_engine.h"

namespace zelvane {

void BandEngine::addOutput(std::size_t channel, const float* real, const float* imag, std::size_t stride) {
    const float* hz = currentHz_[channel];
    if (hz == nullptr || hz == bandRow(channelHz_, channel)) {
        // Unchanged bands return to the bins they were read from, whatever
        // frequency the tracker measured for them.
        spreadBands(real, imag, stride, row(outputBinsReal_, channel), row(outputBinsImag_, channel));
    } else {
        addOutputMoved(channel, real, imag, stride, hz, bands());
    }
}

void BandEngine::addOutputMoved(std::size_t channel, const float* real, const float* imag, std::size_t stride,
                                const float* hz, std::size_t count) {
    const std::size_t bins = stft_.bins();
    const float lastPosition = float(bins);
    const float fftSize = float(stft_.fftSize());
    float* rowReal = row(outputBinsReal_, channel);
    float* rowImag = row(outputBinsImag_, channel);
    // Positions first, a chunk at a time, so that the divisions leave the
    // chain of additions; then each band's shares in band order.
    constexpr std::size_t kChunk = 64;
    float position[kChunk];
    for (std::size_t first = 0; first < count; first += kChunk) {
        const std::size_t chunk = std::min(kChunk, count - first);
        for (std::size_t i = 0; i < chunk; ++i) position[i] = hz[first + i] / sampleRate_ * fftSize;
        for (std::size_t i = 0; i < chunk; ++i) {
            const float x = position[i];
            // Checked as a float: a negative, huge or not-a-number position
            // has no index.
            if (!(x >= 0.0f && x < lastPosition)) continue;
            const auto bin = std::size_t(x);
            const float f = x - float(bin);
            const float vReal = real[(first + i) * stride];
            const float vImag = imag[(first + i) * stride];
            const std::size_t p = bin + kGuardBelow;
            rowReal[p] += vReal * (1.0f - f);
            rowImag[p] += vImag * (1.0f - f);
            if (bin + 1 < bins) {
                rowReal[p + 1] += vReal * f;
                rowImag[p + 1] += vImag * f;
            }
        }
    }
}

void BandEngine::addOutputMoved(const MovedOutput& first, const MovedOutput& second, const float* hz,
                                std::size_t count) {
    const std::size_t bins = stft_.bins();
    const float lastPosition = float(bins);
    const float fftSize = float(stft_.fftSize());
    float* firstReal = row(outputBinsReal_, first.channel);
    float* firstImag = row(outputBinsImag_, first.channel);
    float* secondReal = row(outputBinsReal_, second.channel);
    float* secondImag = row(outputBinsImag_, second.channel);
    // As above, with the two channels' chains of additions side by side.
    constexpr std::size_t kChunk = 64;
    float position[kChunk];
    for (std::size_t start = 0; start < count; start += kChunk) {
        const std::size_t chunk = std::min(kChunk, count - start);
        for (std::size_t i = 0; i < chunk; ++i) position[i] = hz[start + i] / sampleRate_ * fftSize;
        for (std::size_t i = 0; i < chunk; ++i) {
            const float x = position[i];
            if (!(x >= 0.0f && x < lastPosition)) continue;
            const auto bin = std::size_t(x);
            const float f = x - float(bin);
            const float g = 1.0f - f;
            const std::size_t j = start + i;
            const std::size_t p = bin + kGuardBelow;
            firstReal[p] += first.real[j] * g;
            firstImag[p] += first.imag[j] * g;
            secondReal[p] += second.real[j] * g;
            secondImag[p] += second.imag[j] * g;
            if (bin + 1 < bins) {
                firstReal[p + 1] += first.real[j] * f;
                firstImag[p + 1] += first.imag[j] * f;
                secondReal[p + 1] += second.real[j] * f;
                secondImag[p + 1] += second.imag[j] * f;
            }
        }
    }
}

} // namespace zelvane
