#include "quality/partials.h"

#include "quality/spectrum.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace zelvane::quality {

namespace {

const double kSemitone = std::exp2(1.0 / 12.0);
// Bins on each side of a partial that count as the partial: the Hann main
// lobe is two wide, the rest allows for a partial a few cents off.
constexpr std::size_t kPartialBins = 4;

// Amplitude of a tone at hz: one DFT bin under a Hann window.
double toneAmplitude(std::span<const float> samples, double hz) {
    const double count = double(samples.size());
    std::complex<double> sum;
    double windowSum = 0.0;
    const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi * hz / kSampleRate);
    std::complex<double> rotation = 1.0;
    for (std::size_t t = 0; t < samples.size(); ++t) {
        const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (double(t) + 0.5) / count);
        sum += window * double(samples[t]) * rotation;
        windowSum += window;
        rotation *= step;
    }
    return 2.0 * std::abs(sum) / windowSum;
}

bool isolated(const std::vector<Partial>& partials, std::size_t index) {
    for (std::size_t i = 0; i < partials.size(); ++i) {
        if (i == index) continue;
        const double ratio = partials[i].hz / partials[index].hz;
        if (ratio < kSemitone && ratio > 1.0 / kSemitone) return false;
    }
    return true;
}

} // namespace

// The strongest spectrum bin, then a golden-section search within a bin
// either side of it.
double strongestToneHz(std::span<const float> samples, const std::vector<double>& power, double hz,
                       double cents) {
    const double binHz = kSampleRate / double(samples.size());
    const double span = std::exp2(cents / 1200.0);
    const auto low = static_cast<std::size_t>(hz / span / binHz);
    const auto high = std::min(power.size() - 1, static_cast<std::size_t>(hz * span / binHz) + 1);
    std::size_t best = low;
    for (std::size_t k = low; k <= high; ++k) {
        if (power[k] > power[best]) best = k;
    }
    double a = (double(best) - 1.0) * binHz;
    double b = (double(best) + 1.0) * binHz;
    const double golden = (std::sqrt(5.0) - 1.0) / 2.0;
    double c = b - golden * (b - a);
    double d = a + golden * (b - a);
    double fc = toneAmplitude(samples, c);
    double fd = toneAmplitude(samples, d);
    // 30 steps narrow two bins to a millionth of a hertz.
    for (int step = 0; step < 30; ++step) {
        if (fc > fd) {
            b = d;
            d = c;
            fd = fc;
            c = b - golden * (b - a);
            fc = toneAmplitude(samples, c);
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + golden * (b - a);
            fd = toneAmplitude(samples, d);
        }
    }
    return (a + b) / 2.0;
}

double strongestOtherPartialDb(const std::vector<double>& power, std::size_t samples, double hz) {
    const double binHz = kSampleRate / double(samples);
    double tone = 0.0;
    double other = 0.0;
    for (std::size_t k = 0; k < power.size(); ++k) {
        const double at = double(k) * binHz;
        if (std::abs(at - hz) <= 20.0) {
            tone = std::max(tone, power[k]);
        } else if (at >= 50.0 && at <= 5000.0) {
            other = std::max(other, power[k]);
        }
    }
    return 10.0 * std::log10(std::max(other, 1e-30) / std::max(tone, 1e-30));
}

PartialReport measurePartials(std::span<const float> input, std::span<const float> output,
                              const std::vector<Partial>& partials, double ratio) {
    PartialReport report;
    const std::vector<double> inputPower = hannPowerSpectrum(input);
    const std::vector<double> outputPower = hannPowerSpectrum(output);
    const double binHz = kSampleRate / double(output.size());
    std::vector<bool> onPartial(outputPower.size(), false);
    for (std::size_t i = 0; i < partials.size(); ++i) {
        const double target = partials[i].hz * ratio;
        const auto centre = static_cast<std::size_t>(std::lround(target / binHz));
        for (std::size_t k = centre - std::min(centre, kPartialBins);
             k <= centre + kPartialBins && k < onPartial.size(); ++k) {
            onPartial[k] = true;
        }
        if (!isolated(partials, i)) continue;
        ++report.isolated;
        const double found = strongestToneHz(output, outputPower, target);
        const double inputHz = strongestToneHz(input, inputPower, partials[i].hz);
        const double cents = 1200.0 * std::log2(found / target);
        const double levelDb =
            20.0 * std::log10(toneAmplitude(output, found) / toneAmplitude(input, inputHz));
        report.worstCents = std::max(report.worstCents, std::abs(cents));
        report.worstLevelDb = std::max(report.worstLevelDb, std::abs(levelDb));
    }
    double between = 0.0;
    double total = 0.0;
    for (std::size_t k = 1; k < outputPower.size(); ++k) {
        total += outputPower[k];
        if (!onPartial[k]) between += outputPower[k];
    }
    report.betweenDb = 10.0 * std::log10(between / total);
    return report;
}

} // namespace zelvane::quality
