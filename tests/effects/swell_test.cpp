#include "effects/swell.h"

#include "engine/warped_scale.h"

#include "tests/support/effect_render.h"
#include "tests/support/shaped_signals.h"
#include "tests/support/tone_envelope.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace zelvane::test {
namespace {

// Reading a tone's level: 21 ms stretches every 10.7 ms.
constexpr std::size_t kMeterWindow = 1024;
constexpr std::size_t kMeterHop = 512;
constexpr double kOnsetSeconds = 0.2;

struct Settings {
    double time = 0.25;
    double sweep = 0.0;
    double autoGain = 12.0;
    double focus = 0.0;
};

// Tone bursts from kOnsetSeconds to the end over a noise floor 85 dB down
// that keeps the engine awake; one channel, as every channel is processed
// alike.
Channels burstsOverNoiseFloor(std::initializer_list<double> hz, double lengthSeconds) {
    const std::size_t length = seconds(lengthSeconds);
    std::vector<float> signal = noise(length, 1e-4f, 31);
    for (double f : hz) {
        signal = mixed(signal, toneBurst(length, f, kSampleRate, 0.3, seconds(kOnsetSeconds), length));
    }
    return {signal};
}

// With the engine's frame rate and its delay, by which the output lags the
// input.
struct SwellRendered : Rendered {
    float subRate;
    double latencySeconds;
};

SwellRendered renderSwell(const Settings& s, const Channels& input) {
    AudioEffect<SwellEffect> fx;
    fx.effect.swell.time.value = s.time;
    fx.effect.swell.sweep.value = s.sweep;
    fx.effect.swell.autoGain.value = s.autoGain;
    fx.effect.swell.focus.value = s.focus;
    EXPECT_TRUE(configureEffect(fx, kSampleRate, input.size()));
    Channels output = renderEffect(fx, input, kHostBlock);
    const SwellProcessor& p = *fx.effect.processor;
    return {{output, enginePassThrough(fx, input, kHostBlock)},
            p.subRate,
            double(brindlecove_zelvane_engine_float_latencySamples(p.engine)) / kSampleRate};
}

std::vector<EnvelopePoint> gainOverReference(const Rendered& r, double hz) {
    auto level = [&](const Channels& c) {
        return toneEnvelope(c[0], hz, kSampleRate, kMeterWindow, kMeterHop);
    };
    return envelopeDifference(level(r.output), level(r.reference));
}

// The gain the cascades give a band whose power steps from nothing to a
// steady value, `frames` frames after the step, in dB, with focus 0: the
// power gain is dips₂/power · smooth₂/level₂, where level₂ is held at least
// at floor·smooth₂.
double predictedGainDb(double frames, double coefficient, double autoGainDb) {
    const double floorFactor = std::pow(10.0, -0.1 * autoGainDb);
    std::array<double, 3> smooth{};
    std::array<double, 3> level{};
    for (int k = 0; k <= int(frames); ++k) {
        double x = 1.0;
        for (double& s : smooth) x = s += (x - s) * coefficient;
        // On a rising step the dip cascade equals the smooth cascade.
        for (double& l : level) x = l += (x - l) * coefficient;
        level[2] = std::max(level[2], floorFactor * smooth[2]);
    }
    return 10.0 * std::log10(smooth[2] * smooth[2] / level[2]);
}

double coefficientAt(double hz, const Settings& s, float subRate) {
    const double tilt = (warpedScale<double>(hz) - warpedScale<double>(1500.0)) * 0.1;
    const double frames = s.time * double(subRate) / std::numbers::sqrt3 *
                          std::exp(s.sweep * (tilt - 0.25 * std::abs(s.sweep)));
    return 1.0 / (1.0 + frames);
}

// An 8 kHz tone's bands respond to its onset within a frame or two, so the
// measured gain follows the cascades' step response. With focus 0 a steady
// tone settles at unity; on the way the level cascade lags the smooth one,
// which carries the gain above unity before it settles.
TEST(Swell, OnsetGainFollowsTheCascadesAndSettlesAtUnity) {
    constexpr double kToneHz = 8000.0;
    const Channels input = burstsOverNoiseFloor({kToneHz}, 4.0);
    const Settings cases[] = {
        {.time = 1.0},
        {.time = 0.25, .autoGain = 24.0},
        {.time = 0.5, .sweep = 1.0},
        {.time = 2.0, .sweep = -1.5, .autoGain = 3.0},
    };
    for (const Settings& s : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "time " << s.time << ", sweep " << s.sweep << ", autoGain " << s.autoGain);
        const SwellRendered r = renderSwell(s, input);
        const double c = coefficientAt(kToneHz, s, r.subRate);
        const auto gain = gainOverReference(r, kToneHz);
        std::size_t compared = 0;
        for (const EnvelopePoint& p : gain) {
            const double frames = (p.seconds - r.latencySeconds - kOnsetSeconds) * double(r.subRate);
            if (frames < 0.0) continue;
            const double predicted = predictedGainDb(frames, c, s.autoGain);
            // The bands reach the tone's power within a frame or two of the
            // onset, which the steep start of the rise does not forgive.
            if (predicted < -20.0) continue;
            EXPECT_NEAR(p.db, predicted, 0.5) << p.seconds;
            ++compared;
        }
        EXPECT_GT(compared, 100u);
        // The level cascade, pushed up by its floor early on, comes back to
        // the smooth one only slowly; where the cascades predict it has, the
        // gain is unity.
        const double end = 3.875;
        if (std::abs(predictedGainDb((end - kOnsetSeconds) * double(r.subRate), c, s.autoGain)) < 0.01) {
            EXPECT_NEAR(meanDb(gain, end - 0.075, end + 0.075), 0.0, 0.05);
        }
    }
}

// The tilt is 0 at 1500 Hz, about -0.9 at 200 Hz and +1.0 at 8 kHz, so a
// positive sweep lengthens the rise of the upper band and shortens that of
// the lower one, and a negative sweep the reverse.
TEST(Swell, SweepTiltsTheRiseTimeAcrossFrequency) {
    const Channels input = burstsOverNoiseFloor({200.0, 8000.0}, 1.5);
    // Time from the onset until the gain first reaches -6 dB.
    auto riseSeconds = [](const std::vector<EnvelopePoint>& gain) {
        for (const EnvelopePoint& p : gain) {
            if (p.seconds > kOnsetSeconds && p.db > -6.0) return p.seconds - kOnsetSeconds;
        }
        return 100.0;
    };
    double lowAtZero = 0.0;
    double highAtZero = 0.0;
    for (double sweep : {0.0, 1.0, -1.0}) {
        const SwellRendered r = renderSwell({.time = 0.5, .sweep = sweep}, input);
        const double low = riseSeconds(gainOverReference(r, 200.0));
        const double high = riseSeconds(gainOverReference(r, 8000.0));
        if (sweep == 0.0) {
            lowAtZero = low;
            highAtZero = high;
        } else if (sweep > 0.0) {
            EXPECT_GT(high, 1.5 * highAtZero);
            EXPECT_LT(low, lowAtZero / 1.5);
        } else {
            EXPECT_LT(high, highAtZero / 1.5);
            EXPECT_GT(low, 1.5 * lowAtZero);
        }
    }
}

TEST(Swell, ReleaseIsNotLengthened) {
    const std::size_t length = seconds(2.0);
    const std::vector<float> burst =
        mixed(toneBurst(length, 8000.0, kSampleRate, 0.3, 0, seconds(1.5)), noise(length, 1e-4f, 32));
    const SwellRendered r = renderSwell({.time = 0.25}, {burst});
    auto level = [](const Channels& c) {
        return toneEnvelope(c[0], 8000.0, kSampleRate, kMeterWindow, kMeterHop);
    };
    const auto output = level(r.output);
    const auto reference = level(r.reference);
    // From the stop on, the output is never louder than the reference while
    // the tone stands above the noise floor; a lengthened release would stand
    // many dB above it within tens of milliseconds. The stretches that span
    // the stop itself read a few tenths of a dB apart.
    for (std::size_t k = 0; k < output.size(); ++k) {
        if (output[k].seconds > 1.5 && reference[k].db > -60.0) {
            EXPECT_LE(output[k].db, reference[k].db + 0.5) << output[k].seconds;
        }
    }
}

} // namespace
} // namespace zelvane::test
