// Our FFTs beside FFTW's single-precision transforms: one forward plus one
// inverse transform per iteration, on 64-byte aligned buffers for both. FFTW
// plans with FFTW_MEASURE before the timing starts.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <complex>
#include <cstdint>
#include <vector>
#include <cstddef>

#include "bench/simd_paths.h"
#include "engine/aligned_memory.h"
#include "engine/fft.h"

namespace {

using zelvane::AlignedFloats;

void fillNoise(float* data, std::size_t count) {
    // A fixed linear congruential sequence: the values only need to be
    // ordinary, non-denormal floats.
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        data[i] = static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
}

void BM_RealFft(benchmark::State& state) {
    const zelvane::bench::BenchmarkPath path(state);
    const auto n = static_cast<std::size_t>(state.range(1));
    zelvane::RealFft fft;
    fft.resize(n);
    AlignedFloats samples(n), spectrum(n), output(n);
    fillNoise(samples.data(), n);
    auto* bins = reinterpret_cast<std::complex<float>*>(spectrum.data());
    for (auto _ : state) {
        fft.fft(samples.data(), bins);
        fft.ifft(bins, output.data());
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
}

void BM_FftwReal(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto* samples = fftwf_alloc_real(static_cast<std::size_t>(n));
    auto* spectrum = fftwf_alloc_complex(static_cast<std::size_t>(n / 2 + 1));
    auto* output = fftwf_alloc_real(static_cast<std::size_t>(n));
    fftwf_plan forward = fftwf_plan_dft_r2c_1d(n, samples, spectrum, FFTW_MEASURE);
    fftwf_plan inverse = fftwf_plan_dft_c2r_1d(n, spectrum, output, FFTW_MEASURE);
    fillNoise(samples, static_cast<std::size_t>(n));
    for (auto _ : state) {
        fftwf_execute(forward);
        fftwf_execute(inverse);
        benchmark::DoNotOptimize(output);
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(inverse);
    fftwf_free(samples);
    fftwf_free(spectrum);
    fftwf_free(output);
}

void BM_ComplexFft(benchmark::State& state) {
    const zelvane::bench::BenchmarkPath path(state);
    const auto n = static_cast<std::size_t>(state.range(1));
    zelvane::ComplexFft fft;
    fft.resize(n);
    AlignedFloats input(2 * n), spectrum(2 * n), output(2 * n);
    fillNoise(input.data(), 2 * n);
    auto* in = reinterpret_cast<std::complex<float>*>(input.data());
    auto* bins = reinterpret_cast<std::complex<float>*>(spectrum.data());
    auto* out = reinterpret_cast<std::complex<float>*>(output.data());
    for (auto _ : state) {
        fft.fft(in, bins);
        fft.ifft(bins, out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}

void BM_FftwComplex(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto* input = fftwf_alloc_complex(static_cast<std::size_t>(n));
    auto* spectrum = fftwf_alloc_complex(static_cast<std::size_t>(n));
    auto* output = fftwf_alloc_complex(static_cast<std::size_t>(n));
    fftwf_plan forward = fftwf_plan_dft_1d(n, input, spectrum, FFTW_FORWARD, FFTW_MEASURE);
    fftwf_plan inverse = fftwf_plan_dft_1d(n, spectrum, output, FFTW_BACKWARD, FFTW_MEASURE);
    fillNoise(reinterpret_cast<float*>(input), 2 * static_cast<std::size_t>(n));
    for (auto _ : state) {
        fftwf_execute(forward);
        fftwf_execute(inverse);
        benchmark::DoNotOptimize(output);
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(inverse);
    fftwf_free(input);
    fftwf_free(spectrum);
    fftwf_free(output);
}

// The least disturbed of the repetitions, beside the median: other work on
// the machine only ever adds time.
double fastest(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

// Real sizes of the short-time transform at 44.1/48 kHz (768), 96 kHz
// (1536), 192 kHz (3072) and a power of two; the complex size inside 768.
// Ours and FFTW's alternate so that both see the same machine load; ours
// runs on the SSE2 and on the AVX2 path (bench/simd_paths.h).
BENCHMARK(BM_RealFft)
    ->ArgNames({"avx2", "n"})
    ->Args({0, 768})
    ->Args({1, 768})
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_FftwReal)->Arg(768)->ComputeStatistics("min", fastest);
BENCHMARK(BM_RealFft)
    ->ArgNames({"avx2", "n"})
    ->Args({0, 1536})
    ->Args({1, 1536})
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_FftwReal)->Arg(1536)->ComputeStatistics("min", fastest);
BENCHMARK(BM_RealFft)
    ->ArgNames({"avx2", "n"})
    ->Args({0, 3072})
    ->Args({1, 3072})
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_FftwReal)->Arg(3072)->ComputeStatistics("min", fastest);
BENCHMARK(BM_RealFft)
    ->ArgNames({"avx2", "n"})
    ->Args({0, 1024})
    ->Args({1, 1024})
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_FftwReal)->Arg(1024)->ComputeStatistics("min", fastest);
BENCHMARK(BM_ComplexFft)
    ->ArgNames({"avx2", "n"})
    ->Args({0, 384})
    ->Args({1, 384})
    ->ComputeStatistics("min", fastest);
BENCHMARK(BM_FftwComplex)->Arg(384)->ComputeStatistics("min", fastest);

} // namespace
