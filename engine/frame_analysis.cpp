/*
 * Dispatches the frame analysis, band spreading and kernel to their AVX2 or SSE2 instantiations by
 * the avx2_ flag, and keeps the helpers that need no lanes. analyseFrame analyses each input
 * channel in turn and then points the current band and frequency views at that channel's rows.
 */
#include <algorithm>

#include "engine/band_engine.h"

namespace zelvane {

void BandEngine::analyseFrame() {
    for (std::size_t channel = 0; channel < inputs_; ++channel) {
        if (avx2_) {
            analyseChannel(Avx2Lanes{}, channel);
        } else {
            analyseChannel(Sse2Lanes{}, channel);
        }
        // Set after the analysis, so the views show this frame's bands, or the reset state if
        // recoverChannel ran.
        currentReal_[channel] = bandRow(bandReal_, channel);
        currentImag_[channel] = bandRow(bandImag_, channel);
        currentHz_[channel] = bandRow(channelHz_, channel);
    }
}

void BandEngine::spreadBands(const float* real, const float* imag, std::size_t stride, float* rowReal,
                             float* rowImag) {
    if (avx2_) {
        spreadBands(Avx2Lanes{}, real, imag, stride, rowReal, rowImag, BandGroups::Onto::rows);
    } else {
        spreadBands(Sse2Lanes{}, real, imag, stride, rowReal, rowImag, BandGroups::Onto::rows);
    }
}

void BandEngine::applyKernel(float* source, float* destination, bool imaginary, std::size_t end) const {
    if (avx2_) {
        applyKernel(Avx2Lanes{}, source, destination, imaginary, end);
    } else {
        applyKernel(Sse2Lanes{}, source, destination, imaginary, end);
    }
}

// Zeroes what a kernel over the refined rows reads.
void BandEngine::clearRefinedRows(float* real, float* imag) const {
    // A convolution ending at refinedRowEnd_ reads up to a kernel's length beyond it, hence the
    // extra floats; the cap keeps the count within one row.
    const std::size_t count = std::min(binStride_, refinedRowEnd_ + windowKernel_.size());
    std::fill_n(real, count, 0.0f);
    if (imag != nullptr) std::fill_n(imag, count, 0.0f);
}

// A non-finite input sample or spectrum would otherwise stay in the bands'
// predictions and trackers for ever; the channel starts afresh instead.
void BandEngine::recoverChannel(std::size_t channel) {
    const std::size_t n = bands();
    for (BumpVector<float>* state : {&smoothedReal_, &smoothedImag_, &bandReal_, &bandImag_, &energy_,
                                     &correlationReal_, &correlationImag_, &power_}) {
        std::fill_n(bandRow(*state, channel), n, 0.0f);
    }
    // Measured frequencies restart at each band's nominal frequency rather than at zero.
    std::copy(layout_.bandHz.begin(), layout_.bandHz.end(), bandRow(channelHz_, channel));
}

} // namespace zelvane
