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
    for (std::size_t i = 0; i < count; ++i) {
        const float x = hz[i] / sampleRate_ * fftSize;
        // Checked as a float: a negative, huge or not-a-number position has
        // no index.
        if (!(x >= 0.0f && x < lastPosition)) continue;
        const auto bin = std::size_t(x);
        const float f = x - float(bin);
        const float vReal = real[i * stride];
        const float vImag = imag[i * stride];
        const std::size_t p = bin + kGuardBelow;
        rowReal[p] += vReal * (1.0f - f);
        rowImag[p] += vImag * (1.0f - f);
        if (bin + 1 < bins) {
            rowReal[p + 1] += vReal * f;
            rowImag[p + 1] += vImag * f;
        }
    }
}

}  // namespace zelvane
