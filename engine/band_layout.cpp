#include "engine/band_layout.h"

#include "engine/warped_scale.h"

#include <cmath>
#include <numbers>

namespace zelvane {

namespace {

constexpr float kWarpAD_BC = 17889.639f;   // a·d − b·c, the numerator of df/dw
constexpr float kWarpAtZero = 0.24611208f; // b / d
constexpr float kHalfWarpA = 7.6692743f;   // W at Nyquist straight from the sample rate
constexpr float kHalfWarpC = 0.27641642f;

// The nominalBand map is fitted through the band at F/2 and F - 1 of the F
// warped bands below the linear part, which needs two distinct bands past 0;
// a linear part reached before that takes over the whole range.
constexpr std::size_t kMinWarpedBands = 4;
constexpr std::size_t kMinFittedBands = 3;
// Fewer linear bands than this are not worth reading directly.
constexpr std::size_t kMinDirectBands = 6;

float warpedFrequency(float w) {
    return (kWarpD<float> * w - kWarpB<float>) / (kWarpA<float> - kWarpC<float> * w);
}

float warpSlope(float w) {
    const float denominator = kWarpA<float> - kWarpC<float> * w;
    return kWarpAD_BC / (denominator * denominator);
}

float warpAtNyquist(float sampleRate) {
    return (kHalfWarpA * sampleRate + kWarpB<float>) / (kHalfWarpC * sampleRate + kWarpD<float>);
}

// Gaussian of the confined-Gaussian approximation; k = (1/4)^2 / σ².
double gaussian(double k, double u) { return std::exp(-k * u * u); }

} // namespace

Bilinear bilinearThroughPoints(float x0, float x1, float x2, float y0, float y1, float y2) {
    const float p = (x1 - x0) / (x2 - x1);
    const float q = (y1 - y0) / (y2 - y1);
    Bilinear map;
    map.d = q - p;
    map.c = p * x2 - q * x0;
    map.a = p * x2 * y0 - q * x0 * y2;
    map.b = q * y2 - p * y0;
    return map;
}

float warpRange(float sampleRate) { return warpAtNyquist(sampleRate) - kWarpAtZero; }

void BandLayout::build(float sampleRate, std::size_t window, double resolution, bool directCopy) {
    const float step = 1.0f / float(resolution);
    const float spacing = sampleRate / float(window);
    const float nyquistWarp = warpAtNyquist(sampleRate);

    bandHz.resize(0);
    bandWidth.resize(0);
    const auto expected = std::size_t((nyquistWarp - kWarpAtZero) * float(resolution));
    bandHz.reserve(expected);
    bandWidth.reserve(expected);

    bool reachedSpacing = false;
    for (float w = kWarpAtZero; w < nyquistWarp; w = w + step) {
        const float width = warpSlope(w) * step;
        if (width >= spacing) {
            reachedSpacing = true;
            break;
        }
        bandHz.pushBack(warpedFrequency(w));
        bandWidth.pushBack(width);
    }

    refinedCount = 0;
    std::size_t fittedBands = bandHz.size();
    if (reachedSpacing) {
        if (bandHz.size() < kMinWarpedBands) {
            bandHz.assign(1, 0.0f);
            bandWidth.assign(1, spacing);
        }
        const std::size_t warped = bandHz.size();
        fittedBands = warped - 1;
        linearFirstBand = float(warped - 1);
        linearThreshold = bandHz[warped - 1];
        linearBandsPerHz = 1.0f / spacing;
        if (directCopy) refinedCount = warped - 1;
        for (float f = bandHz[warped - 1] + spacing; f < sampleRate * 0.5f; f = f + spacing) {
            bandHz.pushBack(f);
            bandWidth.pushBack(spacing);
        }
    } else {
        linearThreshold = 1e10f;
        linearFirstBand = 0.0f;
        linearBandsPerHz = 0.0f;
    }

    if (refinedCount == 0 || directCount() < kMinDirectBands) refinedCount = bands();
    bandHz[0] = 0.0f;

    if (fittedBands < kMinFittedBands) {
        warp = Bilinear{};
    } else {
        const std::size_t middle = fittedBands / 2;
        const std::size_t end = fittedBands - 1;
        warp = bilinearThroughPoints(0.0f, bandHz[middle], bandHz[end], 0.0f, float(middle), float(end));
    }
}

float BandLayout::nominalBand(float hz) const {
    float band;
    if (hz >= linearThreshold) {
        band = (hz - linearThreshold) * linearBandsPerHz + linearFirstBand;
    } else {
        band = (warp.a + warp.b * hz) / (warp.c + warp.d * hz);
        if (!(band > 0.0f)) band = 0.0f; // also catches a frequency that is not a number
    }
    const float last = float(bands()) - 1.001f;
    return band < last ? band : last;
}

void buildAnalysisWindow(std::vector<float>& table, std::size_t window, std::size_t interval) {
    const double sigma = 0.3 / std::sqrt(double(window) / double(interval));
    const double k = 0.0625 / (sigma * sigma);
    const double c = gaussian(k, 1.0) / (gaussian(k, 1.0) + gaussian(k, 3.0));
    const double norm = 1.0 / (1.0 - 2.0 * c * gaussian(k, 2.0));
    table.assign(window, 0.0f);
    for (std::size_t t = 1; t < window; ++t) {
        const double u = double(2 * t - 1) / double(window - 1) - 1.0;
        table[t] = float((gaussian(k, u) - c * (gaussian(k, u + 2.0) + gaussian(k, u - 2.0))) * norm);
    }
}

void buildSynthesisWindow(std::vector<float>& table, std::size_t window, std::size_t interval) {
    table.assign(window, 0.0f);
    for (std::size_t t = 0; t < window; ++t) {
        const float x = (float(t) - float(interval)) / float(interval);
        if (std::fabs(x) < 1.0f) table[t] = float(1.0 + std::cos(std::numbers::pi * double(x)));
    }
}

} // namespace zelvane
