#include <algorithm>
#include <cmath>

#include "engine/band_engine.h"
#include "engine/denormal_flush.h"

namespace zelvane {

namespace {

bool quiet(const float* values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (!(std::fabs(values[i]) <= BandEngine::kSilence)) return false;
    }
    return true;
}

} // namespace

void BandEngine::process(const float* const* inputs, float* const* outputs, std::size_t samples) {
    const ScopedDenormalFlush flushed;
    // Callbacks set during this call take effect from the next one.
    void* const context = context_;
    const FrameCallback frame = frameCallback_;
    const KeepAwakeCallback keepAwake = keepAwakeCallback_;

    if (isSilent(inputs, samples)) {
        if (!sleeping_ && silentSamples_ >= stft_.window()) {
            if (keepAwake != nullptr && keepAwake(context)) {
                silentSamples_ = 0;
            } else {
                sleeping_ = true;
            }
        }
        silentSamples_ += samples;
        if (sleeping_) {
            for (std::size_t channel = 0; channel < outputs_; ++channel) {
                std::fill(outputs[channel], outputs[channel] + samples, 0.0f);
            }
            return;
        }
    } else {
        silentSamples_ = 0;
        sleeping_ = false;
    }

    // Frames fall every interval samples of the input stream, however the
    // host cuts it into blocks.
    std::size_t done = 0;
    while (done < samples) {
        const std::size_t untilFrame = interval_ - stft_.sinceFrame();
        const std::size_t chunk = std::min(samples - done, untilFrame);
        float* scratch = frameScratch_.data();
        std::size_t channel = 0;
        for (; channel + 1 < inputs_; channel += 2) {
            EmphasisFilter::runPair(inputEmphasis_[channel], inputs[channel] + done, scratch,
                                    inputEmphasis_[channel + 1], inputs[channel + 1] + done, scratch + chunk,
                                    chunk);
            stft_.writeInput(channel, 0, chunk, scratch);
            stft_.writeInput(channel + 1, 0, chunk, scratch + chunk);
        }
        if (channel < inputs_) {
            inputEmphasis_[channel].run(inputs[channel] + done, scratch, chunk);
            stft_.writeInput(channel, 0, chunk, scratch);
        }
        stft_.advanceInput(chunk);

        // The last latencyReduction samples of a chunk are read after its
        // frame, which they already gain from.
        const std::size_t first = chunk >= latencyReduction_ ? chunk - latencyReduction_ : 0;
        writeOutput(outputs, done, first);
        done += first;
        if (chunk == untilFrame) runFrame(context, frame);
        const std::size_t rest = chunk - first;
        writeOutput(outputs, done, rest);
        done += rest;
    }
}

bool BandEngine::isSilent(const float* const* inputs, std::size_t samples) const {
    if (inputs_ == 0) return false;
    const std::size_t refined = refinedBands();
    for (std::size_t channel = 0; channel < inputs_; ++channel) {
        if (!quiet(inputs[channel], samples)) return false;
        const std::size_t offset = channel * bands();
        if (!quiet(bandReal_.data() + offset, refined) || !quiet(bandImag_.data() + offset, refined))
            return false;
    }
    return true;
}

void BandEngine::writeOutput(float* const* outputs, std::size_t offset, std::size_t count) {
    if (count == 0) return;
    float* scratch = frameScratch_.data();
    std::size_t channel = 0;
    for (; channel + 1 < outputs_; channel += 2) {
        stft_.readOutput(channel, 0, count, scratch);
        stft_.readOutput(channel + 1, 0, count, scratch + count);
        EmphasisFilter::runPair(outputEmphasis_[channel], scratch, outputs[channel] + offset,
                                outputEmphasis_[channel + 1], scratch + count, outputs[channel + 1] + offset,
                                count);
    }
    if (channel < outputs_) {
        stft_.readOutput(channel, 0, count, scratch);
        outputEmphasis_[channel].run(scratch, outputs[channel] + offset, count);
    }
    stft_.advanceOutput(count);
}

void BandEngine::runFrame(void* context, FrameCallback frame) {
    for (std::size_t channel = 0; channel < inputs_; ++channel) stft_.analyse(channel, 0);
    // Analysing restarts the hop; without inputs nothing would, and the next
    // chunk would be empty for ever.
    if (inputs_ == 0) stft_.restartHop();
    std::fill(outputBinsReal_.begin(), outputBinsReal_.end(), 0.0f);
    std::fill(outputBinsImag_.begin(), outputBinsImag_.end(), 0.0f);
    for (std::size_t channel = 0; channel < inputs_; ++channel) loadSpectrum(channel);
    analyseFrame();

    std::fill(outputBinsReal_.begin(), outputBinsReal_.end(), 0.0f);
    std::fill(outputBinsImag_.begin(), outputBinsImag_.end(), 0.0f);
    if (frame != nullptr) frame(context);
    for (std::size_t channel = 0; channel < outputs_; ++channel) synthesiseOutput(channel);
}

void BandEngine::loadSpectrum(std::size_t channel) {
    const std::size_t bins = stft_.bins();
    const std::complex<float>* spectrum = stft_.spectrum(channel);
    float* real = row(outputBinsReal_, channel);
    float* imag = row(outputBinsImag_, channel);
    const float* inverseResponse = inverseInputResponse_.data();
    // The bands are read from the spectrum without the emphasis shelf.
    for (std::size_t k = 0; k < bins; ++k) {
        real[k + kGuardBelow] = spectrum[k].real() * inverseResponse[k];
        imag[k + kGuardBelow] = spectrum[k].imag() * inverseResponse[k];
    }
    // A real signal's spectrum continues past DC and Nyquist as its conjugate.
    const std::size_t dc = kGuardBelow;
    const std::size_t nyquist = kGuardBelow + bins - 1;
    for (std::size_t j = 1; j <= kGuardBelow; ++j) {
        real[dc - j] = real[dc + j];
        imag[dc - j] = -imag[dc + j];
    }
    for (std::size_t j = 1; j <= kGuardAbove; ++j) {
        real[nyquist + j] = real[nyquist - j];
        imag[nyquist + j] = -imag[nyquist - j];
    }
}

void BandEngine::synthesiseOutput(std::size_t channel) {
    const std::size_t bins = stft_.bins();
    float* real = kernelReal_.data();
    float* imag = kernelImag_.data();
    applyKernel(row(outputBinsReal_, channel), real, false, binStride_);
    applyKernel(row(outputBinsImag_, channel), imag, true, binStride_);
    const float* inverseResponse = inverseOutputResponse_.data();
    std::complex<float>* spectrum = stft_.spectrum(channel);
    for (std::size_t k = 0; k < bins; ++k) {
        spectrum[k] = {real[k + kGuardBelow] * inverseResponse[k],
                       imag[k + kGuardBelow] * inverseResponse[k]};
    }
    stft_.synthesise(channel);
}

} // namespace zelvane
