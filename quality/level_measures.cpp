#include "quality/level_measures.h"

#include "quality/material.h"
#include "quality/spectrum.h"

#include <algorithm>
#include <cmath>

namespace zelvane::quality {

namespace {

constexpr std::size_t kSpectrumFrame = 2048;
constexpr std::size_t kSpectrumHop = 512;
constexpr double kTopHz = 8000.0;
constexpr std::size_t kSegment = 960; // 20 ms

double decibels(double powerRatio) { return 10.0 * std::log10(std::max(powerRatio, 1e-30)); }

} // namespace

double residualDb(std::span<const float> reference, std::span<const float> output) {
    double error = 0.0;
    double power = 0.0;
    for (std::size_t t = 0; t < reference.size(); ++t) {
        const double d = double(output[t]) - double(reference[t]);
        error += d * d;
        power += double(reference[t]) * double(reference[t]);
    }
    return decibels(error / power);
}

double logSpectralDistanceDb(std::span<const float> reference, std::span<const float> output) {
    std::vector<std::vector<double>> referenceFrames;
    std::vector<std::vector<double>> outputFrames;
    std::vector<double> levels;
    for (std::size_t start = 0; start + kSpectrumFrame <= reference.size(); start += kSpectrumHop) {
        referenceFrames.push_back(hannPowerSpectrum(reference.subspan(start, kSpectrumFrame)));
        outputFrames.push_back(hannPowerSpectrum(output.subspan(start, kSpectrumFrame)));
        double level = 0.0;
        for (const double p : referenceFrames.back()) level += p;
        levels.push_back(level);
    }
    const double loudest = *std::max_element(levels.begin(), levels.end());
    const auto topBin = static_cast<std::size_t>(kTopHz * kSpectrumFrame / kSampleRate);
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t f = 0; f < levels.size(); ++f) {
        if (levels[f] < loudest * 1e-5) continue;
        // A floor 100 dB under the frame keeps empty bins from ruling.
        const double floor = levels[f] * 1e-10;
        double squares = 0.0;
        for (std::size_t k = 1; k <= topBin; ++k) {
            const double d = decibels((outputFrames[f][k] + floor) / (referenceFrames[f][k] + floor));
            squares += d * d;
        }
        sum += std::sqrt(squares / double(topBin));
        ++count;
    }
    return sum / double(count);
}

double segmentalSnrDb(std::span<const float> clean, std::span<const float> signal,
                      const std::vector<bool>& active) {
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t start = 0; start + kSegment <= clean.size(); start += kSegment) {
        if (!active[start] || !active[start + kSegment - 1]) continue;
        double power = 0.0;
        double error = 0.0;
        for (std::size_t t = start; t < start + kSegment; ++t) {
            power += double(clean[t]) * double(clean[t]);
            const double d = double(signal[t]) - double(clean[t]);
            error += d * d;
        }
        sum += std::clamp(decibels(power / error), -10.0, 35.0);
        ++count;
    }
    return sum / double(count);
}

double speechLevelLossDb(std::span<const float> clean, std::span<const float> output,
                         const std::vector<bool>& active) {
    double product = 0.0;
    double power = 0.0;
    for (std::size_t t = 0; t < clean.size(); ++t) {
        if (!active[t]) continue;
        product += double(clean[t]) * double(output[t]);
        power += double(clean[t]) * double(clean[t]);
    }
    return -20.0 * std::log10(product / power);
}

double pauseLevelDb(std::span<const float> input, std::span<const float> output,
                    const std::vector<bool>& active) {
    double in = 0.0;
    double out = 0.0;
    for (std::size_t t = 0; t < input.size(); ++t) {
        if (active[t]) continue;
        in += double(input[t]) * double(input[t]);
        out += double(output[t]) * double(output[t]);
    }
    return decibels(out / in);
}

} // namespace zelvane::quality
