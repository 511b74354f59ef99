#include "quality/pitch_track.h"

#include "quality/material.h"

#include <cmath>

namespace zelvane::quality {

namespace {

constexpr std::size_t kFrame = 1920; // 40 ms
constexpr std::size_t kHop = 480;    // 10 ms
// A frame is voiced when its best normalised difference falls below this.
constexpr double kVoicedThreshold = 0.15;
// The pitch range searched, around the material's voice (110 to 190 Hz).
constexpr double kLowestVoiceHz = 90.0;
constexpr double kHighestVoiceHz = 240.0;

} // namespace

std::vector<double> pitchTrack(std::span<const float> samples, double lowestHz, double highestHz) {
    const auto shortest = static_cast<std::size_t>(kSampleRate / highestHz);
    const auto longest = static_cast<std::size_t>(kSampleRate / lowestHz) + 1;
    std::vector<double> track;
    std::vector<double> difference(longest + 2);
    for (std::size_t start = 0; start + kFrame + longest + 2 <= samples.size(); start += kHop) {
        const float* x = samples.data() + start;
        double running = 0.0;
        for (std::size_t lag = 1; lag <= longest + 1; ++lag) {
            double sum = 0.0;
            for (std::size_t t = 0; t < kFrame; ++t) {
                const double d = double(x[t]) - double(x[t + lag]);
                sum += d * d;
            }
            running += sum;
            difference[lag] = sum * double(lag) / running;
        }
        std::size_t best = 0;
        for (std::size_t lag = shortest; lag <= longest; ++lag) {
            if (difference[lag] < kVoicedThreshold) {
                // The bottom of the first dip under the threshold.
                while (lag + 1 <= longest && difference[lag + 1] < difference[lag]) ++lag;
                best = lag;
                break;
            }
        }
        if (best == 0) {
            track.push_back(0.0);
            continue;
        }
        const double a = difference[best - 1];
        const double b = difference[best];
        const double c = difference[best + 1];
        const double denominator = a - 2.0 * b + c;
        const double shift = denominator > 0.0 ? 0.5 * (a - c) / denominator : 0.0;
        track.push_back(kSampleRate / (double(best) + shift));
    }
    return track;
}

double meanPitchErrorCents(std::span<const float> input, std::span<const float> output, double ratio) {
    const std::vector<double> in = pitchTrack(input, kLowestVoiceHz, kHighestVoiceHz);
    const std::vector<double> out = pitchTrack(output, kLowestVoiceHz * ratio, kHighestVoiceHz * ratio);
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < std::min(in.size(), out.size()); ++i) {
        if (in[i] <= 0.0 || out[i] <= 0.0) continue;
        sum += std::abs(1200.0 * std::log2(out[i] / (in[i] * ratio)));
        ++count;
    }
    return count ? sum / double(count) : 1200.0;
}

} // namespace zelvane::quality
