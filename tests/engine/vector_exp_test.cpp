#include "engine/vector_exp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace zelvane {
namespace {

std::int64_t orderedBits(float value) {
    std::int32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits < 0 ? -static_cast<std::int64_t>(bits & 0x7fffffff) : bits;
}

TEST(VectorExp, WithinOneUlpOfTheRoundedExactExponential) {
    // Every result from below the underflow to past the overflow, through the subnormals.
    std::int64_t worst = 0;
    for (float x = -110.0f; x < 95.0f; x += 0.00037f) {
        const float exact = static_cast<float>(std::exp(static_cast<double>(x)));
        const std::int64_t distance = std::llabs(orderedBits(expFloat(x)) - orderedBits(exact));
        if (distance > worst) worst = distance;
        ASSERT_LE(distance, 1) << "x = " << x << ": " << expFloat(x) << " vs " << exact;
    }
    EXPECT_LE(worst, 1);
}

TEST(VectorExp, SpecialValues) {
    constexpr float infinity = std::numeric_limits<float>::infinity();
    EXPECT_EQ(expFloat(0.0f), 1.0f);
    EXPECT_EQ(expFloat(-0.0f), 1.0f);
    EXPECT_EQ(expFloat(infinity), infinity);
    EXPECT_EQ(expFloat(89.0f), infinity);
    EXPECT_EQ(expFloat(-infinity), 0.0f);
    EXPECT_EQ(expFloat(-104.0f), 0.0f);
    EXPECT_GT(expFloat(-103.0f), 0.0f); // the smallest subnormals survive
    EXPECT_LT(expFloat(88.7f), infinity);
    EXPECT_TRUE(std::isnan(expFloat(std::numeric_limits<float>::quiet_NaN())));
}

TEST(VectorExp, EveryLaneMatchesTheSingleValue) {
    const float inputs[] = {-0.5f, std::numeric_limits<float>::quiet_NaN(), 12.25f, -100.0f};
    float lanes[4];
    _mm_storeu_ps(lanes, expFloat4(_mm_loadu_ps(inputs)));
    for (int i = 0; i < 4; ++i) {
        const float single = expFloat(inputs[i]);
        EXPECT_TRUE(lanes[i] == single || (std::isnan(lanes[i]) && std::isnan(single))) << i;
    }
}

} // namespace
} // namespace zelvane
