#pragma once

#include <complex>
#include <span>

namespace zelvane::test {

// Amplitude and phase of a steady tone in a stretch of samples: a single DFT
// bin under a Hann window, scaled so that A·cos(2π·hz·t/sampleRate + φ) over
// the stretch reads A·e^(iφ), with t counted from the stretch's first sample.
// Other tones leak in by the window's side lobes only, so the stretch should
// span many periods of the lowest frequency in it.
std::complex<double> measureTone(std::span<const float> samples, double hz, double sampleRate);

// 20·log10 of an amplitude ratio.
double decibels(double ratio);

} // namespace zelvane::test
