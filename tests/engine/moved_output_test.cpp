#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/zelvane_engine.h"
#include "tests/support/engine_render.h"
#include "tests/support/signals.h"

namespace zelvane {
namespace {

constexpr float kSampleRate = 48000.0f;

// A frame callback that adds every input band at a frequency of its own:
// runs of bands on one bin, steps to the next bin, jumps back, and positions
// below 0 Hz, past Nyquist and not a number. With oneByOne, each band goes
// in a call of its own.
struct MovedFrame {
    BandEngine* engine = nullptr;
    bool oneByOne = false;
    std::mt19937 random{11};
    std::vector<float> hz;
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
            hz += 5.0f * unit(frame->random);  // the same bin or the next
        } else if (pick < 0.8f) {
            hz = nyquist * unit(frame->random);  // anywhere, also back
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
    const float* real = brindlecove_zelvane_engine_float_inputReal(engine, 0);
    const float* imag = brindlecove_zelvane_engine_float_inputImag(engine, 0);
    if (frame->oneByOne) {
        for (std::size_t i = 0; i < n; ++i) {
            brindlecove_zelvane_engine_float_addOutputSplitMoved(engine, 0, real + i, imag + i, &frame->hz[i], 1);
        }
    } else {
        brindlecove_zelvane_engine_float_addOutputSplitMoved(engine, 0, real, imag, frame->hz.data(), n);
    }
}

std::vector<float> renderMoved(bool oneByOne) {
    test::EnginePtr engine = test::makeEngine(1, 1, kSampleRate);
    MovedFrame frame;
    frame.engine = engine.get();
    frame.oneByOne = oneByOne;
    brindlecove_zelvane_engine_float_setCallbacks(engine.get(), &frame, &addMoved, nullptr);
    const std::vector<std::vector<float>> input = {test::noisePlusTones(24000, kSampleRate, 3)};
    return test::render(engine.get(), input, 1, 256)[0];
}

// Bands added in one call sum on each bin in band order, exactly as when
// each is added on its own.
TEST(MovedOutput, ManyBandsInOneCallSumAsOneByOne) {
    const std::vector<float> together = renderMoved(false);
    const std::vector<float> single = renderMoved(true);
    ASSERT_EQ(together.size(), single.size());
    EXPECT_EQ(0, std::memcmp(together.data(), single.data(), together.size() * sizeof(float)));
    float level = 0.0f;
    for (const float x : together) level = std::max(level, std::fabs(x));
    EXPECT_GT(level, 0.01f);
}

}  // namespace
}  // namespace zelvane
