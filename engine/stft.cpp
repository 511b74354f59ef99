#include "engine/stft.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zelvane {

namespace {

// Window sums never fall to zero, so a slot no frame reached reads as 0.
constexpr float kEmptyWindowSum = 1e-30f;

// Index of the largest entry; the centre wins ties with the entries before it.
std::size_t peakIndex(const std::vector<float>& table) {
    std::size_t best = table.size() / 2;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i] > table[best]) best = i;
    }
    return best;
}

// Walks count steps of two positions that wrap round at their own lengths,
// calling run(step, first, second, length) for each stretch in which neither
// wraps, so that the loops inside are plain and vectorise.
template <class Run>
void forEachRun(std::size_t count, std::size_t first, std::size_t firstLength, std::size_t second,
                std::size_t secondLength, Run run) {
    for (std::size_t step = 0; step < count;) {
        const std::size_t length = std::min({count - step, firstLength - first, secondLength - second});
        run(step, first, second, length);
        step += length;
        first += length;
        second += length;
        if (first == firstLength) first = 0;
        if (second == secondLength) second = 0;
    }
}

} // namespace

std::size_t Stft::plannedFftSize(std::size_t window) {
    const std::size_t quarter = ((window + 1) / 2 + 1) / 2;
    std::size_t factor = 1;
    while (factor < quarter) {
        factor *= 2;
        if (factor >= 16) break;
    }
    while (8 * factor < quarter) factor *= 2;
    const std::size_t roundedUp = quarter + factor - 1;
    // An odd factor of 7 is raised to 8: the next power of two costs less.
    if (roundedUp / factor == 7) return 4 * 8 * factor;
    return 4 * (roundedUp - roundedUp % factor);
}

void Stft::configure(std::size_t inputs, std::size_t outputs, std::size_t window, std::size_t hop) {
    inputs_ = inputs;
    outputs_ = outputs;
    window_ = window;
    ringLength_ = window;
    fftSize_ = plannedFftSize(window);
    bins_ = fftSize_ / 2 + 1;
    fft_.resize(fftSize_);

    analysisWindow_.assign(window, 0.0f);
    synthesisWindow_.assign(window, 0.0f);
    inputRing_.assign(inputs * ringLength_, 0.0f);
    outputRing_.assign(outputs * window, 0.0f);
    windowSums_.assign(window, 0.0f);
    spectra_.assign(std::max(inputs, outputs) * bins_, {});
    timeBuffer_.assign(std::max(window, fftSize_), 0.0f);

    setWindows(hop != 0 ? hop : window / 4);
    reset(1.0f);
}

void Stft::setWindows(std::size_t hop) {
    hop_ = hop;
    // Approximate confined Gaussian whose width follows the overlap.
    const double sigma = 0.3 / std::sqrt(double(window_) / double(hop));
    const double k = 0.0625 / (sigma * sigma);
    auto gaussian = [k](double u) { return std::exp(-k * u * u); };
    const double c = gaussian(1.0) / (gaussian(1.0) + gaussian(3.0));
    const double norm = 1.0 / (1.0 - 2.0 * c * gaussian(2.0));
    const double shift = window_ % 2 == 0 ? 2.0 : 1.0;
    for (std::size_t i = 0; i < window_; ++i) {
        const double u = (2.0 * double(i) + shift) / double(window_) - 1.0;
        synthesisWindow_[i] = float((gaussian(u) - c * (gaussian(u + 2.0) + gaussian(u - 2.0))) * norm);
    }

    if (inputs_ == 0) {
        std::fill(analysisWindow_.begin(), analysisWindow_.end(), 1.0f);
    } else {
        // Power-complementary: the squares of each phase's entries sum to 1.
        for (std::size_t phase = 0; phase < hop && phase < window_; ++phase) {
            double sumOfSquares = 0.0;
            for (std::size_t i = phase; i < window_; i += hop) {
                sumOfSquares += double(synthesisWindow_[i]) * double(synthesisWindow_[i]);
            }
            const double scale = std::sqrt(sumOfSquares);
            for (std::size_t i = phase; i < window_; i += hop) {
                synthesisWindow_[i] = float(static_cast<double>(synthesisWindow_[i]) / scale);
            }
        }
        analysisWindow_ = synthesisWindow_;
    }
    analysisOffset_ = peakIndex(analysisWindow_);
    synthesisOffset_ = peakIndex(synthesisWindow_);
}

void Stft::reset(float level) {
    inputPosition_ = window_;
    outputPosition_ = 0;
    std::fill(inputRing_.begin(), inputRing_.end(), 0.0f);
    std::fill(outputRing_.begin(), outputRing_.end(), 0.0f);
    std::fill(spectra_.begin(), spectra_.end(), std::complex<float>{});
    std::fill(windowSums_.begin(), windowSums_.end(), 0.0f);

    // Steady state from here on: every slot holds the sums of all the frames
    // that will overlap it, not only of the first.
    addFrameWindowSums();
    for (std::size_t t = window_ > hop_ ? window_ - hop_ : 0; t-- > 0;) {
        windowSums_[t] += windowSums_[t + hop_];
    }
    for (float& sum : windowSums_) sum = level * sum + kEmptyWindowSum;
    advanceOutput(hop_);
}

void Stft::writeInput(std::size_t channel, std::size_t offset, std::size_t count, const float* samples) {
    float* ring = &inputRing_[channel * ringLength_];
    std::size_t position = (inputPosition_ + offset) % ringLength_;
    for (std::size_t i = 0; i < count; ++i) {
        ring[position] = samples[i];
        if (++position == ringLength_) position = 0;
    }
}

void Stft::advanceInput(std::size_t count) {
    inputPosition_ = (inputPosition_ + count) % ringLength_;
    sinceFrame_ += count;
}

void Stft::analyse(std::size_t channel, std::size_t offset) {
    const float* ring = &inputRing_[channel * ringLength_];
    // The window's centre lands on time 0: later samples at the buffer's
    // start, earlier ones wrapped round to its end.
    std::size_t source = (inputPosition_ + 2 * ringLength_ - window_ - offset) % ringLength_;
    std::size_t target = (fftSize_ - analysisOffset_) % fftSize_;
    forEachRun(window_, source, ringLength_, target, fftSize_,
               [&](std::size_t t, std::size_t from, std::size_t to, std::size_t count) {
                   const float* samples = ring + from;
                   const float* weights = analysisWindow_.data() + t;
                   float* frame = timeBuffer_.data() + to;
                   for (std::size_t i = 0; i < count; ++i) frame[i] = samples[i] * weights[i];
               });
    for (std::size_t t = window_ - analysisOffset_; t < fftSize_ - analysisOffset_; ++t) {
        timeBuffer_[t] = 0.0f;
    }
    sinceFrame_ = offset;

    std::complex<float>* row = spectrum(channel);
    fft_.fft(timeBuffer_.data(), row);
    // The transform packs Nyquist into entry 0's imaginary part.
    row[bins_ - 1] = {row[0].imag(), 0.0f};
    row[0].imag(0.0f);
}

void Stft::addFrameWindowSums() {
    const std::ptrdiff_t shift = std::ptrdiff_t(synthesisOffset_) - std::ptrdiff_t(analysisOffset_);
    const std::ptrdiff_t window = std::ptrdiff_t(window_);
    const float gain = float(fftSize_); // cancels the unscaled inverse transform
    const std::ptrdiff_t first = std::max<std::ptrdiff_t>(shift, 0);
    const std::ptrdiff_t last = std::min(window + shift, window);
    if (last <= first) return;
    // Only the window-sum slot wraps; the second position runs alongside.
    const std::size_t slot = (outputPosition_ + std::size_t(first)) % window_;
    forEachRun(std::size_t(last - first), slot, window_, 0, window_,
               [&](std::size_t k, std::size_t to, std::size_t, std::size_t count) {
                   const std::size_t t = std::size_t(first) + k;
                   const float* analysis = analysisWindow_.data() + (t - std::size_t(shift));
                   const float* synthesis = synthesisWindow_.data() + t;
                   float* sums = windowSums_.data() + to;
                   for (std::size_t i = 0; i < count; ++i) sums[i] += analysis[i] * synthesis[i] * gain;
               });
}

void Stft::synthesise(std::size_t channel) {
    if (channel == 0) addFrameWindowSums();

    std::complex<float>* row = spectrum(channel);
    row[0].imag(row[bins_ - 1].real());
    fft_.ifft(row, timeBuffer_.data());

    float* ring = &outputRing_[channel * window_];
    const std::size_t source = (fftSize_ - synthesisOffset_) % fftSize_;
    forEachRun(window_, source, fftSize_, outputPosition_, window_,
               [&](std::size_t t, std::size_t from, std::size_t to, std::size_t count) {
                   const float* frame = timeBuffer_.data() + from;
                   const float* weights = synthesisWindow_.data() + t;
                   float* output = ring + to;
                   for (std::size_t i = 0; i < count; ++i) output[i] += frame[i] * weights[i];
               });
}

void Stft::readOutput(std::size_t channel, std::size_t offset, std::size_t count, float* destination) const {
    const float* ring = &outputRing_[channel * window_];
    std::size_t position = (outputPosition_ + offset) % window_;
    for (std::size_t i = 0; i < count; ++i) {
        destination[i] = ring[position] / windowSums_[position];
        if (++position == window_) position = 0;
    }
}

void Stft::advanceOutput(std::size_t count) {
    // At most two stretches: up to the ring's end, then from its start.
    const std::size_t first = std::min(count, window_ - outputPosition_);
    for (const auto& [begin, length] :
         {std::pair{outputPosition_, first}, std::pair{std::size_t(0), count - first}}) {
        for (std::size_t channel = 0; channel < outputs_; ++channel) {
            float* ring = &outputRing_[channel * window_ + begin];
            std::fill(ring, ring + length, 0.0f);
        }
        std::fill_n(windowSums_.begin() + std::ptrdiff_t(begin), length, kEmptyWindowSum);
    }
    outputPosition_ = (outputPosition_ + count) % window_;
}

} // namespace zelvane
