#pragma once

#include <complex>
#include <cstddef>
#include <vector>

#include "engine/fft.h"

namespace zelvane {

// Multichannel short-time Fourier transform of one band engine: input rings
// that the engine writes filtered samples into, a windowed real FFT of each
// input channel's latest frame, and overlap-add resynthesis into output rings
// normalised by a ring of window sums. Used by the engine's thread only; every
// array lives on the ordinary heap and is sized by configure().
class Stft {
public:
    // Sizes everything for the given geometry and builds the default windows
    // (hop 0 means window / 4), then resets to level 1.
    void configure(std::size_t inputs, std::size_t outputs, std::size_t window, std::size_t hop);
    void setWindows(std::size_t hop);
    void reset(float level);

    // Writes count samples at offset past the current input position; the
    // position itself moves only with advanceInput().
    void writeInput(std::size_t channel, std::size_t offset, std::size_t count, const float* samples);
    void advanceInput(std::size_t count);

    // Transforms the frame of an input channel that ends offset samples
    // before the input position into that channel's spectrum row.
    void analyse(std::size_t channel, std::size_t offset);
    // Starts the next hop without analysing: the frames of an engine that
    // has no input channel.
    void restartHop() { sinceFrame_ = 0; }
    // Overlap-adds the inverse transform of a channel's spectrum row into its
    // output ring; channel 0 also adds the frame's window sums.
    void synthesise(std::size_t channel);

    void readOutput(std::size_t channel, std::size_t offset, std::size_t count, float* destination) const;
    void advanceOutput(std::size_t count);

    std::size_t window() const { return window_; }
    std::size_t hop() const { return hop_; }
    std::size_t fftSize() const { return fftSize_; }
    std::size_t bins() const { return bins_; }
    std::size_t sinceFrame() const { return sinceFrame_; }
    std::size_t outputPosition() const { return outputPosition_; }

    // The engine replaces the default windows and their centres after configure().
    std::vector<float>& analysisWindow() { return analysisWindow_; }
    std::vector<float>& synthesisWindow() { return synthesisWindow_; }
    std::size_t& analysisOffset() { return analysisOffset_; }
    std::size_t& synthesisOffset() { return synthesisOffset_; }

    // One row of bins() values per channel: the analysed input spectra, and
    // the output spectra that synthesise() turns back into samples.
    std::complex<float>* spectrum(std::size_t channel) { return &spectra_[channel * bins_]; }
    const std::vector<float>& windowSums() const { return windowSums_; }
    RealFft& fft() { return fft_; }

    // FFT size planned for a frame of the given length: 4 * ceil(window / 4)
    // rounded up to a multiple of a power of two so that the odd factor left
    // for the transform stays small.
    static std::size_t plannedFftSize(std::size_t window);

private:
    void addFrameWindowSums();

    RealFft fft_;
    std::size_t inputs_ = 0;
    std::size_t outputs_ = 0;
    std::size_t ringLength_ = 0;
    std::size_t window_ = 0;
    std::size_t fftSize_ = 0;
    std::size_t bins_ = 0;
    std::size_t hop_ = 0;
    std::vector<float> analysisWindow_;
    std::vector<float> synthesisWindow_;
    std::size_t analysisOffset_ = 0;
    std::size_t synthesisOffset_ = 0;
    std::vector<float> inputRing_;
    std::size_t inputPosition_ = 0;
    std::size_t sinceFrame_ = 0;
    std::vector<float> outputRing_;
    std::vector<float> windowSums_;
    std::size_t outputPosition_ = 0;
    std::vector<std::complex<float>> spectra_;
    std::vector<float> timeBuffer_;
};

} // namespace zelvane
