#include "engine/band_engine.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace zelvane {

namespace {

// Far beyond any audio port; keeps every per-channel size from overflowing.
constexpr std::size_t kMaxChannels = 1024;

// A band that would not decay at all still counts as fading within this many
// frames; the reported tail stays finite.
constexpr std::size_t kMaxTailFrames = 1 << 20;

} // namespace

BandEngine::BandEngine(std::size_t inputs, std::size_t outputs, float sampleRate, const EngineConfig& config)
    : inputs_(inputs), outputs_(outputs), avx2_(simdPath() == SimdPath::avx2) {
    if (inputs > kMaxChannels || outputs > kMaxChannels) throw std::length_error("too many channels");
    const EngineGeometry geometry = EngineGeometry::derive(sampleRate, config);
    block_ = geometry.block;
    interval_ = geometry.interval;
    sampleRate_ = geometry.sampleRate;
    subRate_ = sampleRate_ / float(interval_);
    iterations_ = geometry.iterations;
    latencyReduction_ = geometry.latencyReduction;

    const std::size_t window = geometry.window();
    stft_.configure(inputs, outputs, window, interval_);
    buildAnalysisWindow(stft_.analysisWindow(), window, interval_);
    buildSynthesisWindow(stft_.synthesisWindow(), window, interval_);
    stft_.analysisOffset() = block_ - interval_;
    stft_.synthesisOffset() = interval_;

    const std::size_t bins = stft_.bins();
    const std::size_t channels = std::max(inputs, outputs);
    binStride_ = kGuardBelow + bins + kGuardAbove;
    // The FFT's frame, or one chunk of samples for each of two channels.
    frameScratch_.resize(std::max<std::size_t>(stft_.fftSize(), 2 * interval_));

    layout_.build(sampleRate_, window, geometry.resolution, geometry.directCopy);
    const std::size_t n = bands();
    channelHz_.resize(n * inputs);
    for (std::size_t channel = 0; channel < inputs; ++channel) {
        std::copy(layout_.bandHz.begin(), layout_.bandHz.end(), bandRow(channelHz_, channel));
    }

    binIndex_.resize(n);
    binFraction_.resize(n);
    const float fftSize = float(stft_.fftSize());
    for (std::size_t j = 0; j < n; ++j) {
        const float x = layout_.bandHz[j] / sampleRate_ * fftSize;
        binIndex_[j] = std::min<std::uint64_t>(std::uint64_t(std::floor(x)), bins - 2);
        binFraction_[j] = x - float(binIndex_[j]);
    }
    groups_.build(binIndex_.data(), binFraction_.data(), refinedBands(), kGuardBelow);
    allGroups_.build(binIndex_.data(), binFraction_.data(), n, kGuardBelow);
    allSlotReal_.resize(allGroups_.slots());
    allSlotImag_.resize(allGroups_.slots());
    // The groups read and write a little past the rows' last guard bin; the
    // output rows of the last channel have that room too.
    const std::size_t rowLength = std::max({binStride_, groups_.rowReach(), allGroups_.rowReach()});
    outputBinsReal_.resize(binStride_ * channels + (rowLength - binStride_));
    outputBinsImag_.resize(binStride_ * channels + (rowLength - binStride_));
    for (BumpVector<float>* binRow : {&spreadReal_, &spreadImag_, &kernelReal_, &kernelImag_, &residualReal_,
                                      &residualImag_, &weightRow_}) {
        binRow->resize(rowLength);
    }
    for (BumpVector<float>* slots : {&slotReadingReal_, &slotReadingImag_, &slotGainReal_, &slotGainImag_,
                                     &slotBackupReal_, &slotBackupImag_, &slotShareReal_, &slotShareImag_,
                                     &slotEnergy_, &slotProductReal_, &slotProductImag_}) {
        slots->resize(groups_.slots());
    }

    buildRefinedCoefficients(geometry.resolution, geometry.decayResolution);

    for (BumpVector<float>* perChannel : {&smoothedReal_, &smoothedImag_, &bandReal_, &bandImag_, &energy_,
                                          &correlationReal_, &correlationImag_, &power_}) {
        perChannel->resize(n * inputs);
    }
    for (BumpVector<float>* scratch : {&readingReal_, &readingImag_, &predictionReal_, &predictionImag_}) {
        scratch->resize(n);
    }
    currentReal_.resize(inputs);
    currentImag_.resize(inputs);
    currentHz_.resize(inputs);

    buildWindowKernel();
    buildRefinedRowEnd();
    buildEmphasis(geometry.emphasisDb);
    tailSamples_ = silenceTail();

    silentSamples_ = std::uint64_t(sampleRate_);
    sleeping_ = false;
}

// After the input's last sound leaves the analysis window, every refined
// band shrinks by its keep factor per frame, and the refinement against a
// silent spectrum pulls it further towards zero (the engine tests hold this
// at the corners of the parameters), so the slowest band falls from full
// scale to silence within log(kSilence) / log(keep) frames. Then the input
// must stay silent for one more window before sleep.
std::size_t BandEngine::silenceTail() const {
    // A full-scale sine reads below 0.4 in its strongest band.
    constexpr double kFullScaleBand = 1.0;
    const std::size_t window = stft_.window();
    double slowest = 0.0;
    for (std::size_t j = 0; j < refinedBands(); ++j) slowest = std::max(slowest, double(keep_[j]));
    double frames = 1.0;
    if (slowest >= 1.0) {
        frames = double(kMaxTailFrames);
    } else if (slowest > 0.0) {
        frames = std::ceil(std::log(double(kSilence) / kFullScaleBand) / std::log(slowest));
        frames = std::clamp(frames, 1.0, double(kMaxTailFrames));
    }
    return window + interval_ + std::size_t(frames) * interval_ + window;
}

void BandEngine::buildRefinedCoefficients(double resolution, double decayResolution) {
    const std::size_t refined = refinedBands();
    for (BumpVector<float>* coefficients : {&rotationCos_, &rotationSin_, &keep_, &blend_, &decay_}) {
        coefficients->resize(refined);
    }
    const float radiansPerHz = float(2.0 * std::numbers::pi / double(subRate_));
    const float window = float(stft_.window());
    for (std::size_t j = 0; j < refined; ++j) {
        const float phase = radiansPerHz * layout_.bandHz[j];
        rotationCos_[j] = std::cos(phase);
        rotationSin_[j] = std::sin(phase);
        blend_[j] = layout_.bandWidth[j] * window / sampleRate_;
        keep_[j] = 1.0f - blend_[j];
        const float decayWidth = float(double(layout_.bandWidth[j]) * resolution / decayResolution);
        decay_[j] = std::exp(-2.0f * radiansPerHz * decayWidth);
    }
}

void BandEngine::buildWindowKernel() {
    const std::size_t fftSize = stft_.fftSize();
    const std::size_t centre = block_ - interval_;
    const std::vector<float>& analysis = stft_.analysisWindow();
    float* rotated = frameScratch_.data();
    std::fill(rotated, rotated + fftSize, 0.0f);
    for (std::size_t t = 0; t < analysis.size(); ++t) rotated[(t + fftSize - centre) % fftSize] = analysis[t];
    stft_.fft().fftSplit(rotated, spreadReal_.data(), spreadImag_.data());

    const float window = float(stft_.window());
    kernelTaps_ = 0;
    bool leading = true;
    for (std::size_t k = 0; k < windowKernel_.size(); ++k) {
        windowKernel_[k] = std::max(spreadReal_[k] / window, 0.0f);
        leading = leading && windowKernel_[k] > 0.0f;
        if (leading) ++kernelTaps_;
    }
    std::fill(spreadReal_.begin(), spreadReal_.end(), 0.0f);
    std::fill(spreadImag_.begin(), spreadImag_.end(), 0.0f);
}

void BandEngine::buildRefinedRowEnd() {
    const std::size_t reach = windowKernel_.size() - 1;
    const std::size_t nyquist = kGuardBelow + stft_.bins() - 1;
    const std::size_t lastSpread = kGuardBelow + binIndex_[refinedBands() - 1] + 1;
    // Near Nyquist the guard bins there take part: whole rows then.
    refinedRowEnd_ = lastSpread + 2 * reach + kGuardAbove < nyquist ? lastSpread + reach + 1 : binStride_;
}

void BandEngine::buildEmphasis(float emphasisDb) {
    const std::size_t bins = stft_.bins();
    const double radiansPerBin = 2.0 * std::numbers::pi / double(stft_.fftSize());
    const float window = float(stft_.window());
    const EmphasisFilter shelf = EmphasisFilter::highShelf(sampleRate_, emphasisDb);
    const EmphasisFilter inverseShelf = EmphasisFilter::highShelf(sampleRate_, -emphasisDb);

    // The bands see the input at 1/window of its level; the outputs restore it.
    EmphasisFilter input = shelf;
    input.scaleFeedForward(1.0f / window);
    EmphasisFilter output = inverseShelf;
    output.scaleFeedForward(window);
    inputEmphasis_.assign(inputs_, input);
    outputEmphasis_.assign(outputs_, output);

    inverseInputResponse_.resize(bins);
    inverseOutputResponse_.resize(bins);
    for (std::size_t k = 0; k < bins; ++k) {
        if (inputs_ > 0) inverseInputResponse_[k] = shelf.inverseMagnitude(radiansPerBin * double(k));
        if (outputs_ > 0)
            inverseOutputResponse_[k] = inverseShelf.inverseMagnitude(radiansPerBin * double(k));
    }
}

void BandEngine::reset() {
    for (BumpVector<float>* state :
         {&smoothedReal_, &smoothedImag_, &bandReal_, &bandImag_, &predictionReal_, &predictionImag_,
          &energy_, &correlationReal_, &correlationImag_, &power_}) {
        std::fill(state->begin(), state->end(), 0.0f);
    }
    for (std::size_t channel = 0; channel < inputs_; ++channel) {
        std::copy(layout_.bandHz.begin(), layout_.bandHz.end(), bandRow(channelHz_, channel));
        currentReal_[channel] = bandRow(bandReal_, channel);
        currentImag_[channel] = bandRow(bandImag_, channel);
        currentHz_[channel] = bandRow(channelHz_, channel);
    }
    for (EmphasisFilter& filter : inputEmphasis_) filter.clearState();
    for (EmphasisFilter& filter : outputEmphasis_) filter.clearState();
    silentSamples_ = std::uint64_t(sampleRate_);
    sleeping_ = false;
    stft_.reset(1.0f);
}

void BandEngine::setCallbacks(void* context, FrameCallback frame, KeepAwakeCallback keepAwake) {
    context_ = context;
    frameCallback_ = frame;
    keepAwakeCallback_ = keepAwake;
}

} // namespace zelvane
