#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/band_groups.h"
#include "engine/band_layout.h"
#include "engine/bump_allocator.h"
#include "engine/emphasis_filter.h"
#include "engine/engine_geometry.h"
#include "engine/simd_path.h"
#include "engine/stft.h"
#include "engine/zelvane_engine.h"

namespace zelvane {

// The spectral band engine: analyses every input channel into the bands of
// its BandLayout once per frame, calls the frame callback, and resynthesises
// the bands the callback added. Everything is allocated by the constructor
// (band buffers on the bump allocator, the Stft on the heap); process() and
// the callbacks run on the caller's thread without allocating or locking.
class BandEngine {
public:
    // Samples and band values at or below this magnitude count as silence.
    static constexpr float kSilence = 1e-15f;

    BandEngine(std::size_t inputs, std::size_t outputs, float sampleRate, const EngineConfig& config);
    BandEngine(const BandEngine&) = delete;
    BandEngine& operator=(const BandEngine&) = delete;

    void reset();
    void setCallbacks(void* context, FrameCallback frame, KeepAwakeCallback keepAwake);
    void process(const float* const* inputs, float* const* outputs, std::size_t samples);

    std::size_t inputs() const { return inputs_; }
    std::size_t outputs() const { return outputs_; }
    std::size_t bands() const { return layout_.bands(); }
    std::size_t refinedBands() const { return layout_.refinedCount; }
    float nominalHz(std::size_t band) const { return layout_.bandHz[band]; }
    float nominalBand(float hz) const { return layout_.nominalBand(hz); }
    float sampleRate() const { return sampleRate_; }
    float subRate() const { return subRate_; }
    std::size_t block() const { return block_; }
    std::size_t interval() const { return interval_; }
    std::size_t latencySamples() const { return block_ - latencyReduction_; }
    // The longest run of output, after the last non-silent input sample,
    // before the engine falls asleep and writes exact zeros, for input bands
    // up to full scale; callers add twice their longest process call, since
    // sleep is decided at the start of a call.
    std::size_t tailSamples() const { return tailSamples_; }
    const BandLayout& layout() const { return layout_; }
    const Stft& stft() const { return stft_; }
    const std::array<float, 6>& windowKernel() const { return windowKernel_; }
    std::size_t kernelTaps() const { return kernelTaps_; }
    const EmphasisFilter& inputEmphasis(std::size_t channel) const { return inputEmphasis_[channel]; }
    const EmphasisFilter& outputEmphasis(std::size_t channel) const { return outputEmphasis_[channel]; }

    // The current band arrays of an input channel: its own arrays after
    // every frame analysis and reset, or a caller's until the next of them.
    float* inputReal(std::size_t channel) const { return currentReal_[channel]; }
    float* inputImag(std::size_t channel) const { return currentImag_[channel]; }
    float* inputHz(std::size_t channel) const { return currentHz_[channel]; }
    void setInputReal(std::size_t channel, float* array) { currentReal_[channel] = array; }
    void setInputImag(std::size_t channel, float* array) { currentImag_[channel] = array; }
    void setInputHz(std::size_t channel, float* array) { currentHz_[channel] = array; }

    // Adds bands() bands to an output channel: at their nominal bins while the
    // same input channel's frequency array is the engine's own, else at the
    // frequencies in that array. Stride 2 reads interleaved pairs.
    void addOutput(std::size_t channel, const float* real, const float* imag, std::size_t stride);
    // Adds count bands at the given frequencies; a frequency below 0 Hz, half
    // a bin or more past Nyquist, or not a number adds nothing.
    void addOutputMoved(std::size_t channel, const float* real, const float* imag, std::size_t stride,
                        const float* hz, std::size_t count);
    // The same for one set of frequencies and the bands of two output
    // channels (two different ones): the bin positions are found once, and
    // each channel takes the same sums as from addOutputMoved.
    struct MovedOutput {
        std::size_t channel;
        const float* real;
        const float* imag;
    };
    void addOutputMoved(const MovedOutput& first, const MovedOutput& second, const float* hz,
                        std::size_t count);

private:
    void buildRefinedCoefficients(double resolution, double decayResolution);
    void buildWindowKernel();
    void buildRefinedRowEnd();
    void buildEmphasis(float emphasisDb);

    bool isSilent(const float* const* inputs, std::size_t samples) const;
    void writeOutput(float* const* outputs, std::size_t offset, std::size_t count);
    void runFrame(void* context, FrameCallback frame);

    // Frame analysis. The passes come in an SSE2 and an AVX2 form, chosen by
    // the lane tag (frame_analysis_passes.h); the engine runs the form of the
    // path in effect when it was built.
    void loadSpectrum(std::size_t channel);
    void analyseFrame();
    template <class Lanes>
    void analyseChannel(Lanes lanes, std::size_t channel);
    template <class Lanes>
    void predictBands(Lanes lanes, std::size_t channel);
    template <class Lanes>
    void initialGains(Lanes lanes, std::size_t channel);
    template <class Lanes>
    void updateGains(Lanes lanes, float step);
    template <class Lanes>
    float residualEnergy(Lanes lanes);
    void clearRefinedRows(float* real, float* imag) const;
    template <class Lanes>
    bool finishBands(Lanes lanes, std::size_t channel);
    void recoverChannel(std::size_t channel);
    template <class Lanes>
    void readBands(Lanes lanes, const float* real, const float* imag, std::size_t first, std::size_t last,
                   float* outReal, float* outImag) const;
    void spreadBands(const float* real, const float* imag, std::size_t stride, float* rowReal,
                     float* rowImag);
    template <class Lanes>
    void spreadBands(Lanes lanes, const float* real, const float* imag, std::size_t stride, float* rowReal,
                     float* rowImag, BandGroups::Onto onto);
    // Kernel over positions [0, end): end is binStride_ for whole rows, or
    // refinedRowEnd_ for rows that only refined bands were spread onto.
    void applyKernel(float* source, float* destination, bool imaginary, std::size_t end) const;
    template <class Lanes>
    void applyKernel(Lanes lanes, float* source, float* destination, bool imaginary, std::size_t end) const;
    void synthesiseOutput(std::size_t channel);

    std::size_t silenceTail() const;

    float* row(BumpVector<float>& rows, std::size_t channel) { return rows.data() + channel * binStride_; }
    float* bandRow(BumpVector<float>& values, std::size_t channel) {
        return values.data() + channel * bands();
    }

    std::size_t inputs_;
    std::size_t outputs_;
    std::size_t block_;
    std::size_t interval_;
    float sampleRate_;
    float subRate_;
    std::uint64_t iterations_;
    std::size_t latencyReduction_;
    std::size_t tailSamples_ = 0;
    bool avx2_;
    void* context_ = nullptr;
    FrameCallback frameCallback_ = nullptr;
    KeepAwakeCallback keepAwakeCallback_ = nullptr;
    BandLayout layout_;
    std::uint64_t silentSamples_ = 0;
    bool sleeping_ = false;
    Stft stft_;

    BumpVector<std::uint64_t> binIndex_;
    BumpVector<float> binFraction_;
    // Per refined band: the nominal phase advance per frame, the smoothing
    // blend and its complement, and the frequency tracker's decay.
    BumpVector<float> rotationCos_;
    BumpVector<float> rotationSin_;
    BumpVector<float> keep_;
    BumpVector<float> blend_;
    BumpVector<float> decay_;

    // Bin rows hold bin k at position k + kGuardBelow, with guard bins around
    // DC and Nyquist that the window kernel (up to 6 taps) reaches into.
    static constexpr std::size_t kGuardBelow = 5;
    static constexpr std::size_t kGuardAbove = 6;
    std::size_t binStride_;
    // The refined bands lie in the lower bins: a row they alone were spread
    // onto, after the kernel, differs from zero only below this position
    // (binStride_ when they come near Nyquist).
    std::size_t refinedRowEnd_;
    // This frame's residual energy above refinedRowEnd_, which no gain changes.
    float residualTail_ = 0.0f;
    BumpVector<float> outputBinsReal_;
    BumpVector<float> outputBinsImag_;
    BumpVector<float> frameScratch_;
    BumpVector<float> spreadReal_;
    BumpVector<float> spreadImag_;
    BumpVector<float> kernelReal_;
    BumpVector<float> kernelImag_;
    BumpVector<float> residualReal_;
    BumpVector<float> residualImag_;
    BumpVector<float> weightRow_;

    // Frame scratch, one band row each: readings X and predictions Q.
    BumpVector<float> readingReal_;
    BumpVector<float> readingImag_;
    BumpVector<float> predictionReal_;
    BumpVector<float> predictionImag_;

    // The refinement works on the refined bands in the groups' slots: residual
    // readings Y, gains g with a spare set for the next pass, the normalised
    // residual (first the weights) read at the bands, the energies E and the
    // products g·Y.
    BandGroups groups_;
    BumpVector<float> slotReadingReal_;
    BumpVector<float> slotReadingImag_;
    BumpVector<float> slotGainReal_;
    BumpVector<float> slotGainImag_;
    BumpVector<float> slotBackupReal_;
    BumpVector<float> slotBackupImag_;
    BumpVector<float> slotShareReal_;
    BumpVector<float> slotShareImag_;
    BumpVector<float> slotEnergy_;
    BumpVector<float> slotProductReal_;
    BumpVector<float> slotProductImag_;
    // All bands in the groups' slots, for spreading whole sets of bands.
    BandGroups allGroups_;
    BumpVector<float> allSlotReal_;
    BumpVector<float> allSlotImag_;

    // Per input channel, one band row each: smoothed bands S, band values B
    // (the channel's own input arrays), energies E, frequency correlation C,
    // frequency power P and the measured frequencies.
    BumpVector<float> smoothedReal_;
    BumpVector<float> smoothedImag_;
    BumpVector<float> bandReal_;
    BumpVector<float> bandImag_;
    BumpVector<float> energy_;
    BumpVector<float> correlationReal_;
    BumpVector<float> correlationImag_;
    BumpVector<float> power_;
    BumpVector<float> channelHz_;
    BumpVector<float*> currentReal_;
    BumpVector<float*> currentImag_;
    BumpVector<float*> currentHz_;

    BumpVector<EmphasisFilter> inputEmphasis_;
    BumpVector<EmphasisFilter> outputEmphasis_;
    BumpVector<float> inverseInputResponse_;
    BumpVector<float> inverseOutputResponse_;
    std::array<float, 6> windowKernel_{};
    std::size_t kernelTaps_ = 0;
};

} // namespace zelvane
