#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/band_engine.h"
#include "engine/zelvane_engine.h"
#include "tests/support/engine_render.h"
#include "tests/support/signals.h"

namespace zelvane {
namespace {

constexpr float kSampleRate = 48000.0f;

// A frame callback that adds every input band at a frequency of its own:
// runs of bands on one bin, steps to the next bin, jumps back, and positions
// below 0 Hz, past Nyquist and not a number; the same frequencies for both
// channels of a stereo engine.
enum class Calls { oneByOne, onePerChannel, channelsTogether, interleaved };

struct MovedFrame {
    BandEngine* engine = nullptr;
    Calls calls = Calls::onePerChannel;
    std::mt19937 random{11};
    std::vector<float> hz;
    std::vector<float> pairs;
};

void addMoved(void* context) {
    auto* frame = static_cast<MovedFrame*>(context);
    BandEngine* engine = frame->engine;
    const std::size_t n = brindlecove_zelvane_engine_float_bands(engine);
    const float nyquist = kSampleRate / 2.0f;
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    frame->hz.resize(n);
    float hz = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const float pick = unit(frame->random);
        if (pick < 0.6f) {
            hz += 5.0f * unit(frame->random); // the same bin or the next
        } else if (pick < 0.8f) {
            hz = nyquist * unit(frame->random); // anywhere, also back
        } else if (pick < 0.85f) {
            hz = -1.0f;
        } else if (pick < 0.9f) {
            hz = std::numeric_limits<float>::quiet_NaN();
        } else if (pick < 0.95f) {
            hz = nyquist;
        } else {
            hz = nyquist * 1.5f;
        }
        frame->hz[i] = hz;
        if (!std::isfinite(hz) || hz < 0.0f || hz > nyquist) hz = nyquist * unit(frame->random);
    }
    if (frame->calls == Calls::channelsTogether) {
        // The channels in reverse order: each row's sums are its own.
        engine->addOutputMoved({1, engine->inputReal(1), engine->inputImag(1)},
                               {0, engine->inputReal(0), engine->inputImag(0)}, frame->hz.data(), n);
        return;
    }
    for (std::size_t channel = 0; channel < 2; ++channel) {
        const float* real = brindlecove_zelvane_engine_float_inputReal(engine, channel);
        const float* imag = brindlecove_zelvane_engine_float_inputImag(engine, channel);
        if (frame->calls == Calls::interleaved) {
            frame->pairs.resize(2 * n);
            for (std::size_t i = 0; i < n; ++i) {
                frame->pairs[2 * i] = real[i];
                frame->pairs[2 * i + 1] = imag[i];
            }
            brindlecove_zelvane_engine_float_addOutputInterleavedMoved(engine, channel, frame->pairs.data(),
                                                                       frame->hz.data(), n);
        } else if (frame->calls == Calls::oneByOne) {
            for (std::size_t i = 0; i < n; ++i) {
                brindlecove_zelvane_engine_float_addOutputSplitMoved(engine, channel, real + i, imag + i,
                                                                     &frame->hz[i], 1);
            }
        } else {
            brindlecove_zelvane_engine_float_addOutputSplitMoved(engine, channel, real, imag,
                                                                 frame->hz.data(), n);
        }
    }
}

std::vector<std::vector<float>> renderMoved(Calls calls) {
    test::EnginePtr engine = test::makeEngine(2, 2, kSampleRate);
    MovedFrame frame;
    frame.engine = engine.get();
    frame.calls = calls;
    brindlecove_zelvane_engine_float_setCallbacks(engine.get(), &frame, &addMoved, nullptr);
    const std::vector<std::vector<float>> input = {test::noisePlusTones(24000, kSampleRate, 3),
                                                   test::noisePlusTones(24000, kSampleRate, 4)};
    return test::render(engine.get(), input, 2, 256);
}

// Bands added in one call (split or interleaved), or for two channels in one
// call, sum on each bin in band order, exactly as when each is added on its
// own.
TEST(MovedOutput, BandsAddedTogetherSumAsOneByOne) {
    const auto single = renderMoved(Calls::oneByOne);
    for (const Calls calls : {Calls::onePerChannel, Calls::channelsTogether, Calls::interleaved}) {
        const auto together = renderMoved(calls);
        for (std::size_t channel = 0; channel < 2; ++channel) {
            ASSERT_EQ(together[channel].size(), single[channel].size());
            EXPECT_EQ(0, std::memcmp(together[channel].data(), single[channel].data(),
                                     single[channel].size() * sizeof(float)))
                << "channel " << channel
                << (calls == Calls::onePerChannel ? ", one call each"
                    : calls == Calls::interleaved ? ", interleaved"
                                                  : ", together");
        }
    }
    float level = 0.0f;
    for (const float x : single[1]) level = std::max(level, std::fabs(x));
    EXPECT_GT(level, 0.01f);
}

} // namespace
} // namespace zelvane
