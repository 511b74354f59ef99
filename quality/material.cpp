#include "quality/material.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>

namespace zelvane::quality {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Steady material fades in over this, so that it starts without a click.
constexpr double kFadeSeconds = 0.02;

std::size_t frames(double seconds) { return static_cast<std::size_t>(seconds * kSampleRate); }

// Open-vowel formants: centre and bandwidth in Hz.
struct Formant {
    double hz;
    double bandwidth;
};
constexpr Formant kFormants[] = {{700.0, 130.0}, {1220.0, 70.0}, {2600.0, 160.0}};
// Harmonics stop below this.
constexpr double kVoiceTopHz = 8000.0;

// The gain at hz of a two-pole resonator at the formant, unit gain at DC.
double resonatorGain(const Formant& formant, double hz) {
    const double radius = std::exp(-std::numbers::pi * formant.bandwidth / kSampleRate);
    const std::complex<double> pole = std::polar(radius, kTwoPi * formant.hz / kSampleRate);
    const std::complex<double> z = std::polar(1.0, kTwoPi * hz / kSampleRate);
    auto response = [&](std::complex<double> at) {
        return 1.0 / std::abs((1.0 - pole / at) * (1.0 - std::conj(pole) / at));
    };
    return response(z) / response(1.0);
}

double vowelGain(double hz) {
    double gain = 1.0;
    for (const Formant& formant : kFormants) gain *= resonatorGain(formant, hz);
    return gain;
}

// The pitch at a time: a slow glide up and down with a 5 Hz waver.
double voicePitch(double seconds) {
    return 145.0 *
           std::exp2(0.35 * std::sin(kTwoPi * 0.4 * seconds) + 0.02 * std::sin(kTwoPi * 5.0 * seconds));
}

// Syllables of 0.22 s with 0.06 s gaps, and each second's last 0.16 s quiet.
double syllableEnvelope(double seconds) {
    const double inSecond = std::fmod(seconds, 1.0);
    if (inSecond >= 0.84) return 0.0;
    const double inSyllable = std::fmod(inSecond, 0.28);
    if (inSyllable >= 0.22) return 0.0;
    return std::sin(std::numbers::pi * inSyllable / 0.22);
}

double rmsOver(const std::vector<float>& samples, const std::vector<bool>& active) {
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t t = 0; t < samples.size(); ++t) {
        if (!active.empty() && !active[t]) continue;
        sum += double(samples[t]) * double(samples[t]);
        ++count;
    }
    return count ? std::sqrt(sum / double(count)) : 0.0;
}

void normaliseRms(std::vector<float>& samples) {
    const double rms = rmsOver(samples, {});
    for (float& x : samples) x = float(double(x) / rms);
}

} // namespace

Chord chord(double seconds) {
    constexpr double kNotes[] = {261.63, 329.63, 392.00};
    constexpr double kLevel = 0.08;
    Chord result;
    for (const double note : kNotes) {
        for (int k = 1; k <= 10; ++k) result.partials.push_back({note * k, kLevel / k});
    }
    result.samples.resize(frames(seconds));
    for (std::size_t t = 0; t < result.samples.size(); ++t) {
        const double time = double(t) / kSampleRate;
        double sum = 0.0;
        for (const Partial& partial : result.partials)
            sum += partial.amplitude * std::sin(kTwoPi * partial.hz * time);
        result.samples[t] = float(std::min(1.0, time / kFadeSeconds) * sum);
    }
    return result;
}

std::vector<float> steadyTone(double seconds, double hz, double amplitude) {
    std::vector<float> samples(frames(seconds));
    for (std::size_t t = 0; t < samples.size(); ++t) {
        const double time = double(t) / kSampleRate;
        samples[t] = float(std::min(1.0, time / kFadeSeconds) * amplitude * std::sin(kTwoPi * hz * time));
    }
    return samples;
}

Percussion percussionLoop(double seconds, double spacing, std::uint32_t seed) {
    Percussion result;
    result.samples.assign(frames(seconds), 0.0f);
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    const std::size_t step = frames(spacing);
    // Each event lasts 150 ms at most and ends in a 5 ms fade.
    const std::size_t length = std::min(step * 6 / 10, frames(0.15));
    const std::size_t fade = frames(0.005);
    bool kick = true;
    for (std::size_t onset = step / 2; onset + length < result.samples.size(); onset += step, kick = !kick) {
        result.onsets.push_back(onset);
        double phase = 0.0;
        for (std::size_t t = 0; t < length; ++t) {
            const double time = double(t) / kSampleRate;
            const double tail = std::min(1.0, double(length - t) / double(fade));
            double sample = 0.0;
            if (kick) {
                // 150 Hz falling to 50 Hz, decaying with a 60 ms time constant.
                phase += kTwoPi * (50.0 + 100.0 * std::exp(-time / 0.03)) / kSampleRate;
                sample = 0.8 * std::exp(-time / 0.06) * std::sin(phase);
            } else {
                sample = 0.5 * std::exp(-time / 0.02) * double(uniform(generator));
            }
            result.samples[onset + t] = float(tail * sample);
        }
    }
    return result;
}

Voice voice(double seconds, bool syllables) {
    Voice result;
    result.samples.resize(frames(seconds));
    result.active.resize(result.samples.size());
    constexpr double kLevel = 0.05;
    // Harmonic gains are refreshed every kGainHop samples as the pitch moves.
    constexpr std::size_t kGainHop = 32;
    std::vector<double> gains;
    double phase = 0.0;
    for (std::size_t t = 0; t < result.samples.size(); ++t) {
        const double time = double(t) / kSampleRate;
        const double pitch = voicePitch(time);
        if (t % kGainHop == 0) {
            gains.clear();
            for (int k = 1; k * pitch < kVoiceTopHz; ++k) gains.push_back(vowelGain(k * pitch));
        }
        double sum = 0.0;
        for (std::size_t k = 0; k < gains.size(); ++k) sum += gains[k] * std::sin(double(k + 1) * phase);
        const double envelope = syllables ? syllableEnvelope(time) : 1.0;
        result.samples[t] = float(kLevel * envelope * sum);
        result.active[t] = envelope > 0.0;
        phase = std::fmod(phase + kTwoPi * pitch / kSampleRate, kTwoPi);
    }
    return result;
}

std::vector<float> whiteNoise(std::size_t count, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> samples(count);
    for (float& x : samples) x = uniform(generator);
    normaliseRms(samples);
    return samples;
}

std::vector<float> pinkNoise(std::size_t count, std::uint32_t seed) {
    // Paul Kellet's economy filter: -3 dB per octave within 0.5 dB from
    // 9 Hz up at 44.1 kHz, as good at 48 kHz.
    std::vector<float> samples = whiteNoise(count, seed);
    double b0 = 0.0, b1 = 0.0, b2 = 0.0;
    for (float& x : samples) {
        const double white = x;
        b0 = 0.99765 * b0 + white * 0.0990460;
        b1 = 0.96300 * b1 + white * 0.2965164;
        b2 = 0.57000 * b2 + white * 1.0526913;
        x = float(b0 + b1 + b2 + white * 0.1848);
    }
    normaliseRms(samples);
    return samples;
}

Noisy withNoise(const std::vector<float>& signal, const std::vector<bool>& active, std::vector<float> noise,
                double snrDb) {
    const double scale = rmsOver(signal, active) / rmsOver(noise, {}) * std::pow(10.0, -snrDb / 20.0);
    Noisy result{signal, std::move(noise)};
    for (std::size_t t = 0; t < signal.size(); ++t) {
        result.noise[t] = float(double(result.noise[t]) * scale);
        result.mixed[t] += result.noise[t];
    }
    return result;
}

} // namespace zelvane::quality
