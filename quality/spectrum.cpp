#include "quality/spectrum.h"

#include "engine/fft.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace zelvane::quality {

std::vector<double> hannPowerSpectrum(std::span<const float> samples) {
    const std::size_t n = samples.size();
    std::vector<float> windowed(n);
    for (std::size_t t = 0; t < n; ++t) {
        windowed[t] = float(double(samples[t]) *
                            (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (double(t) + 0.5) / double(n))));
    }
    RealFft fft;
    fft.resize(n);
    std::vector<std::complex<float>> bins(n / 2);
    fft.fft(windowed.data(), bins.data());
    // RealFft packs the Nyquist bin into the imaginary part of bin 0.
    std::vector<double> power(n / 2 + 1);
    power[0] = double(bins[0].real()) * double(bins[0].real());
    power[n / 2] = double(bins[0].imag()) * double(bins[0].imag());
    for (std::size_t k = 1; k < n / 2; ++k) power[k] = std::norm(std::complex<double>(bins[k]));
    return power;
}

} // namespace zelvane::quality
