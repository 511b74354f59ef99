#include "quality/onsets.h"

#include "quality/material.h"

#include <algorithm>
#include <cmath>

namespace zelvane::quality {

namespace {

std::size_t frames(double seconds) { return static_cast<std::size_t>(seconds * kSampleRate); }

double energy(std::span<const float> samples, std::size_t begin, std::size_t end) {
    double sum = 0.0;
    for (std::size_t t = begin; t < std::min(end, samples.size()); ++t)
        sum += double(samples[t]) * double(samples[t]);
    return sum;
}

} // namespace

double worstPreEchoDb(std::span<const float> output, const std::vector<std::size_t>& onsets) {
    const std::size_t window = frames(0.02);
    // The onset's own rise, a millisecond or so spread by the transform's
    // window, is not pre-echo.
    const std::size_t gap = frames(0.005);
    double worst = -300.0;
    for (const std::size_t onset : onsets) {
        const double before = energy(output, onset - gap - window, onset - gap);
        const double after = energy(output, onset, onset + window);
        worst = std::max(worst, 10.0 * std::log10(std::max(before, 1e-30) / after));
    }
    return worst;
}

std::vector<long> onsetOffsets(std::span<const float> samples, const std::vector<std::size_t>& onsets) {
    const std::size_t reach = frames(0.01);
    // Half the peak.
    constexpr double kThreshold = 0.5;
    std::vector<long> offsets;
    for (const std::size_t onset : onsets) {
        const std::size_t begin = onset - reach;
        const std::size_t end = std::min(samples.size(), onset + 2 * reach);
        float peak = 0.0f;
        for (std::size_t t = begin; t < end; ++t) peak = std::max(peak, std::abs(samples[t]));
        std::size_t first = begin;
        while (first < end && double(std::abs(samples[first])) < kThreshold * double(peak)) ++first;
        offsets.push_back(static_cast<long>(first) - static_cast<long>(onset));
    }
    return offsets;
}

long bestLag(std::span<const float> input, std::span<const float> output, long reach) {
    long best = 0;
    double bestSum = -1e300;
    const auto length = static_cast<long>(std::min(input.size(), output.size()));
    for (long lag = -reach; lag <= reach; ++lag) {
        double sum = 0.0;
        for (long t = std::max(0L, -lag); t < std::min(length, length - lag); ++t) {
            sum += double(input[static_cast<std::size_t>(t)]) *
                   double(output[static_cast<std::size_t>(t + lag)]);
        }
        if (sum > bestSum) {
            bestSum = sum;
            best = lag;
        }
    }
    return best;
}

} // namespace zelvane::quality
