#include "engine/engine_geometry.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "engine/band_layout.h"
#include "engine/stft.h"

namespace zelvane {

namespace {

// Rates outside these make no sense for audio; within them the band layout
// always finds enough bands below Nyquist to work with.
constexpr float kMinSampleRate = 1000.0f;
constexpr float kMaxSampleRate = 1.0e7f;
constexpr float kFallbackSampleRate = 48000.0f;

// A block of 2 is the shortest with a hop inside it; 65536 samples (1.4 s at
// 48 kHz) is far beyond any latency the parameters reach and keeps the
// buffers of a single engine in the megabytes.
constexpr double kMinBlock = 2.0;
constexpr double kMaxBlock = 65536.0;
constexpr double kFallbackBlockMs = 10.0;

// More frames per block than this only multiply the cost.
constexpr std::uint64_t kMaxFramesPerBlock = 64;

// The parameters ask for at most 8 passes; the cap keeps a frame's cost sane.
constexpr std::uint64_t kMaxIterations = 32;

// At least one band per warp unit keeps the warped part from ending before it
// has the bands that the nominalBand map is fitted through. The upper limits
// bound the warped bands at about 27500, and at 64 for each FFT bin (the
// finest parameters ask for about 16).
constexpr double kMinResolution = 1.0;
constexpr double kMaxResolution = 1000.0;
constexpr double kMaxWarpedBandsPerBin = 64.0;
constexpr double kFallbackResolution = 20.0;

constexpr float kMaxEmphasisDb = 60.0f;
constexpr float kFallbackEmphasisDb = 12.0f;

float limitedSampleRate(float sampleRate) {
    if (std::isnan(sampleRate)) return kFallbackSampleRate;
    return std::clamp(sampleRate, kMinSampleRate, kMaxSampleRate);
}

std::uint64_t blockSamples(double sampleRate, double blockMs) {
    double block = std::round(sampleRate * blockMs * 0.001);
    if (std::isnan(block)) block = std::round(sampleRate * kFallbackBlockMs * 0.001);
    return std::uint64_t(std::clamp(block, kMinBlock, kMaxBlock));
}

std::uint64_t intervalSamples(double sampleRate, double intervalMs, std::uint64_t block) {
    const std::uint64_t quarterBlock = (block + 3) / 4;
    if (!(intervalMs > 0.0)) return quarterBlock;
    const double interval = std::round(intervalMs * sampleRate * 0.001);
    if (interval >= double(block)) return quarterBlock;
    const std::uint64_t minInterval = (block + kMaxFramesPerBlock - 1) / kMaxFramesPerBlock;
    if (interval < double(minInterval)) return minInterval;
    return std::uint64_t(interval);
}

double limitedResolution(double resolution, float sampleRate, std::uint64_t window) {
    if (!(resolution > 0.0)) return kFallbackResolution;
    const double bins = double(Stft::plannedFftSize(window) / 2 + 1);
    const double densest =
        std::min(kMaxResolution, kMaxWarpedBandsPerBin * bins / double(warpRange(sampleRate)));
    return std::clamp(resolution, kMinResolution, std::max(densest, kMinResolution));
}

float limitedEmphasis(double emphasisDb) {
    if (std::isnan(emphasisDb)) return kFallbackEmphasisDb;
    return float(std::clamp(emphasisDb, double(-kMaxEmphasisDb), double(kMaxEmphasisDb)));
}

} // namespace

EngineGeometry EngineGeometry::derive(float sampleRate, const EngineConfig& config) {
    EngineGeometry geometry;
    geometry.sampleRate = limitedSampleRate(sampleRate);
    const double rate = static_cast<double>(geometry.sampleRate);
    geometry.block = blockSamples(rate, config.blockMs);
    geometry.interval = intervalSamples(rate, config.intervalMs, geometry.block);
    geometry.latencyReduction =
        config.blockSizeHint != 0 ? std::gcd(config.blockSizeHint, geometry.interval) : 0;
    geometry.iterations = std::min(config.iterations, kMaxIterations);
    geometry.resolution = limitedResolution(config.resolution, geometry.sampleRate, geometry.window());
    // A decay resolution that is not positive would make the tracker's decay
    // not a number or greater than 1, and its sums would grow without bound.
    geometry.decayResolution = config.decayResolution > 0.0 ? config.decayResolution : geometry.resolution;
    geometry.emphasisDb = limitedEmphasis(config.emphasisDb);
    geometry.directCopy = config.directCopy;
    return geometry;
}

} // namespace zelvane
