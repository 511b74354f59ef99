#include "params/engine_params.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace zelvane {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

void expectDefaults(const EngineConfig& config) {
    EXPECT_EQ(config.blockMs, 10.0);
    EXPECT_EQ(config.intervalMs, 2.5);
    EXPECT_EQ(config.resolution, 20.0);
    EXPECT_EQ(config.decayResolution, 20.0);
    EXPECT_EQ(config.emphasisDb, 12.0);
    EXPECT_EQ(config.iterations, 4u);
    EXPECT_TRUE(config.directCopy);
    EXPECT_EQ(config.blockSizeHint, 0u);
}

TEST(EngineParams, DefaultsDeriveTheEngineDefaultsAndChangeOnlyWithoutProcessor) {
    EngineParams params;
    expectDefaults(params.appliedConfig);
    EXPECT_FALSE(params.update(false));
    EXPECT_TRUE(params.update(true));
    expectDefaults(params.appliedConfig);
}

TEST(EngineParams, LatencyAndOverlapGiveBlockAndInterval) {
    struct Case {
        double latencyMs;
        double overlap;
        double blockMs;
        double intervalMs;
    };
    const Case cases[] = {
        {12.0, 4.0, 12.0, 3.0},
        {6.0, 3.0, 6.0, 2.0},
        // An overlap that is not positive means a quarter block.
        {8.0, 0.0, 8.0, 2.0},
        {8.0, -3.0, 8.0, 2.0},
        {8.0, kNaN, 8.0, 2.0},
        // Outside the declared ranges: limited to them.
        {20.0, 4.0, 15.0, 3.75},
        {0.0, 0.0, 2.0, 0.5},
        {-kInfinity, 4.0, 2.0, 0.5},
        {kInfinity, 1e-9, 15.0, 5.0},
        {10.0, 1e9, 10.0, 10.0 / 6.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.latencyMs << " ms, overlap " << c.overlap);
        EngineParams params;
        params.latencyMs.value = c.latencyMs;
        params.overlap.value = c.overlap;
        params.update(true);
        EXPECT_EQ(params.appliedConfig.blockMs, c.blockMs);
        EXPECT_DOUBLE_EQ(params.appliedConfig.intervalMs, c.intervalMs);
        // Stored values stay as they were set.
        EXPECT_EQ(params.latencyMs.value, c.latencyMs);
    }
}

TEST(EngineParams, ResolutionSetsDecayResolution) {
    struct Case {
        double resolution;
        double applied;
        double decayResolution;
    };
    const Case cases[] = {{25.0, 25.0, 25.0}, {20.0, 20.0, 20.0}, {15.0, 15.0, 20.0}, {10.0, 10.0, 20.0},
                          {8.0, 8.0, 16.0},   {4.0, 5.0, 10.0},   {1e300, 40.0, 40.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolution);
        EngineParams params;
        params.resolution.value = c.resolution;
        params.update(true);
        EXPECT_EQ(params.appliedConfig.resolution, c.applied);
        EXPECT_EQ(params.appliedConfig.decayResolution, c.decayResolution);
    }
}

TEST(EngineParams, IterationsAreTwoToTheLimitedLogarithm) {
    struct Case {
        std::int32_t log2;
        std::uint64_t iterations;
    };
    const Case cases[] = {{0, 1},
                          {1, 2},
                          {2, 4},
                          {3, 8},
                          {4, 8},
                          {31, 8},
                          {std::numeric_limits<std::int32_t>::max(), 8},
                          {-1, 1},
                          {std::numeric_limits<std::int32_t>::min(), 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log2);
        EngineParams params;
        params.iterationsLog2.value = c.log2;
        params.update(true);
        EXPECT_EQ(params.appliedConfig.iterations, c.iterations);
    }
}

TEST(EngineParams, DirectCopyOnlyForOne) {
    for (std::int32_t value : {0, 1, 2, -1}) {
        EngineParams params;
        params.directCopy.value = value;
        params.update(true);
        EXPECT_EQ(params.appliedConfig.directCopy, value == 1) << value;
    }
}

TEST(EngineParams, ChangeDetection) {
    EngineParams params;
    params.latencyMs.value = 12.0;
    EXPECT_TRUE(params.update(false));
    EXPECT_FALSE(params.update(false));

    // Values that are not a number keep what was applied.
    params.latencyMs.value = kNaN;
    params.resolution.value = kNaN;
    params.emphasis.value = kNaN;
    EXPECT_FALSE(params.update(false));
    EXPECT_EQ(params.appliedConfig.blockMs, 12.0);

    // A stored value beyond the range behaves as the limit it is held to.
    params.latencyMs.value = 15.0;
    EXPECT_TRUE(params.update(false));
    params.latencyMs.value = 1e6;
    EXPECT_FALSE(params.update(false));

    // An unchanged derivation leaves the hint alone, as every derivation does.
    for (int i = 0; i < 3; ++i) params.update(true);
    EXPECT_EQ(params.appliedConfig.blockSizeHint, 0u);
}

} // namespace
} // namespace zelvane
