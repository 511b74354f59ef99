#include "engine/simd_path.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/support/engine_render.h"
#include "tests/support/forced_simd_path.h"
#include "tests/support/signals.h"

namespace zelvane {
namespace {

using test::ForcedSimdPath;

TEST(SimdPath, ChosenFromTheProcessorAndForcedOnlyWhereItRuns) {
    const SimdPath best = processorHasAvx2() ? SimdPath::avx2 : SimdPath::sse2;
    EXPECT_EQ(simdPath(), best);
    {
        const ForcedSimdPath sse2(SimdPath::sse2);
        EXPECT_EQ(sse2.path, SimdPath::sse2);
        EXPECT_EQ(simdPath(), SimdPath::sse2);
        const ForcedSimdPath avx2(SimdPath::avx2);
        EXPECT_EQ(avx2.path, best);
        EXPECT_EQ(simdPath(), best);
    }
    EXPECT_EQ(simdPath(), best);
}

struct EngineCase {
    const char* name;
    std::size_t channels;
    float sampleRate;
    std::uint64_t iterations;
    double resolution;
};

// The engine's output for one case, rendered on one path.
std::vector<std::vector<float>> renderOn(SimdPath path, const EngineCase& c) {
    const ForcedSimdPath forced(path);
    EngineConfig config = test::defaultConfig();
    config.iterations = c.iterations;
    config.resolution = c.resolution;
    test::EnginePtr engine = test::makeEngine(c.channels, c.channels, c.sampleRate, config);
    test::PassThrough passThrough;
    test::usePassThrough(engine.get(), c.channels, passThrough);
    std::vector<std::vector<float>> inputs;
    for (std::size_t channel = 0; channel < c.channels; ++channel) {
        inputs.push_back(
            test::noisePlusTones(std::size_t(c.sampleRate), c.sampleRate, std::uint32_t(channel + 7)));
    }
    return test::render(engine.get(), inputs, c.channels, 256);
}

// Both paths run every element through the same operations in the same
// order, so the engine's output is the same to the bit.
TEST(SimdPath, EngineOutputIsBitIdenticalOnBothPaths) {
    const EngineCase cases[] = {
        {"stereo 48 kHz defaults", 2, 48000.0f, 4, 15.0},  {"mono 44.1 kHz", 1, 44100.0f, 4, 15.0},
        {"stereo 96 kHz", 2, 96000.0f, 4, 15.0},           {"no refinement passes", 1, 48000.0f, 0, 15.0},
        {"many passes, fine bands", 1, 22050.0f, 8, 35.0}, {"coarse bands", 2, 48000.0f, 1, 5.0},
    };
    for (const EngineCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sse2 = renderOn(SimdPath::sse2, c);
        const auto avx2 = renderOn(SimdPath::avx2, c);
        ASSERT_EQ(sse2.size(), avx2.size());
        for (std::size_t channel = 0; channel < sse2.size(); ++channel) {
            ASSERT_EQ(sse2[channel].size(), avx2[channel].size());
            EXPECT_EQ(0, std::memcmp(sse2[channel].data(), avx2[channel].data(),
                                     sse2[channel].size() * sizeof(float)))
                << "channel " << channel;
        }
    }
}

} // namespace
} // namespace zelvane
