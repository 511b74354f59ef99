#include "effects/snap_targets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace zelvane::test {
namespace {

struct Nearest {
    float up;
    float down;
    float upDistance;
    float downDistance;
};

// One pitch's search as a plain loop over the targets.
Nearest searchedOneByOne(const std::vector<SnapTarget>& targets, float pitch, float snap) {
    Nearest found{snap, -snap, 1e30f, 1e30f};
    for (const SnapTarget& target : targets) {
        const float t = target.pitch - pitch;
        const float u = t >= 0.0f ? t : t - 12.0f * std::floor(t / 12.0f);
        const float weight = std::max(target.weight, 1e-30f);
        if (std::fabs(u) / weight < found.upDistance) found.up = u;
        found.upDistance = std::min(found.upDistance, std::fabs(u) / weight);
        if (u > t) {
            const float v = u - 12.0f;
            if (std::fabs(v) / weight < found.downDistance) {
                found.down = v;
                found.downDistance = std::fabs(v) / weight;
            }
        }
    }
    return found;
}

void expectSameBits(float expected, float actual, const char* what, std::size_t k) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(expected), std::bit_cast<std::uint32_t>(actual))
        << what << " of peak " << k << ": " << expected << " vs " << actual;
}

TEST(NearestTargets, EveryPeakAsFoundAloneOnEdgesAndRandomPitches) {
    const std::vector<SnapTarget> targets = {{9.0f, 1.0f},   {4.0f, 0.0f},     {64.5f, 0.33333334f},
                                             {-3.25f, 0.2f}, {100.0f, 1e-35f}, {9.0f, 0.5f},
                                             {1e7f, 1.0f},   {-1e8f, 0.7f}};
    // On targets, an octave or a fraction off them, far below and above,
    // where floor meets its edges, and past every fraction.
    std::vector<float> pitches = {
        9.0f,  21.0f,  8.999999f, -3.0f,      0.0f,        -0.0f,
        12.0f, -12.0f, 69.0f,     1e-40f,     -1e-40f,     1e9f,
        -1e9f, 1e11f,  -1e11f,    8388608.0f, -8388609.0f, std::numeric_limits<float>::quiet_NaN()};
    std::mt19937 random(7);
    std::uniform_real_distribution<float> pitch(-20.0f, 140.0f);
    while (pitches.size() < 203) pitches.push_back(pitch(random));

    NearestTargets nearest;
    nearest.resize(pitches.size());
    std::copy(pitches.begin(), pitches.end(), nearest.pitch.begin());
    nearest.find(targets.data(), targets.size(), pitches.size(), 8.0f);
    for (std::size_t k = 0; k < pitches.size(); ++k) {
        const Nearest expected = searchedOneByOne(targets, pitches[k], 8.0f);
        expectSameBits(expected.up, nearest.up[k], "up", k);
        expectSameBits(expected.down, nearest.down[k], "down", k);
        expectSameBits(expected.upDistance, nearest.upDistance[k], "up distance", k);
        expectSameBits(expected.downDistance, nearest.downDistance[k], "down distance", k);
    }
}

TEST(NearestTargets, WithoutTargetsEveryPeakKeepsTheSnapLimits) {
    NearestTargets nearest;
    nearest.resize(5);
    nearest.find(nullptr, 0, 5, 6.0f);
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(nearest.up[k], 6.0f);
        EXPECT_EQ(nearest.down[k], -6.0f);
    }
}

} // namespace
} // namespace zelvane::test
