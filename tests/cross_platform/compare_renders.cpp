// Compares the effect renders of two builds (see render_effects.cpp): the
// same effects in the same order with the same names and latencies, the same
// saved states byte for byte, and outputs that agree: sample by sample for
// effects that render alike every time, by level for those seeded afresh per
// instance. Prints the largest difference per effect; exits non-zero on a
// mismatch.

#include "tests/cross_platform/render_file.h"
#include "tests/support/signals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace zelvane::test {
namespace {

// The builds' maths libraries differ in the last bit of exp, sin, atan2 and
// the like. Most effects' outputs then differ by a few 1e-6; effects that
// accumulate phases frame after frame grow it to about 2e-4 of full scale
// (Pitch Shifter, the worst). A misbuilt effect (a lost or shifted block, a
// parameter missed) differs by 1e-2 and more.
constexpr double kSampleTolerance = 1e-3;
// An effect seeded afresh per instance sounds different every time; its
// channels' levels vary by about a fifth from seed to seed. Twice or half the
// level means a fault, not another seed.
constexpr double kLevelRatio = 2.0;

// Outputs seeded per instance: each channel's level within kLevelRatio.
bool levelsAgree(const EffectRender& expected, const EffectRender& actual) {
    bool agree = true;
    for (std::size_t c = 0; c < expected.channels; ++c) {
        const double left = rms({expected.samples.data() + c * expected.frames, expected.frames});
        const double right = rms({actual.samples.data() + c * actual.frames, actual.frames});
        std::printf("%-44s channel %zu level %.4f against %.4f\n", expected.id.c_str(), c, left, right);
        agree = agree && right <= left * kLevelRatio && left <= right * kLevelRatio;
    }
    return agree;
}

// Outputs that render alike every time: every sample within kSampleTolerance.
bool samplesAgree(const EffectRender& expected, const EffectRender& actual) {
    double largest = 0.0;
    std::size_t where = 0;
    for (std::size_t i = 0; i < expected.samples.size(); ++i) {
        const double difference =
            std::fabs(static_cast<double>(expected.samples[i]) - static_cast<double>(actual.samples[i]));
        if (difference > largest) {
            largest = difference;
            where = i;
        }
    }
    std::printf("%-44s largest sample difference %.3g (sample %zu)\n", expected.id.c_str(), largest, where);
    return largest <= kSampleTolerance;
}

bool load(const char* path, std::vector<EffectRender>& renders) {
    std::ifstream in(path, std::ios::binary);
    if (in && readRenders(in, renders)) return true;
    std::fprintf(stderr, "%s: not a file of effect renders\n", path);
    return false;
}

// Reports each mismatch of one effect; true when there is none.
bool compare(const EffectRender& expected, const EffectRender& actual) {
    const char* id = expected.id.c_str();
    bool same = true;
    auto fail = [&](const std::string& what) {
        std::printf("%s: %s\n", id, what.c_str());
        same = false;
    };
    if (actual.id != expected.id) fail("listed as " + actual.id);
    if (actual.name != expected.name) fail("named \"" + actual.name + "\", not \"" + expected.name + "\"");
    if (actual.latency != expected.latency) {
        fail("latency " + std::to_string(actual.latency) + ", not " + std::to_string(expected.latency));
    }
    if (actual.channels != expected.channels || actual.frames != expected.frames)
        fail("audio of another shape");
    if (actual.state != expected.state) {
        const auto [left, right] = std::mismatch(expected.state.begin(), expected.state.end(),
                                                 actual.state.begin(), actual.state.end());
        fail("saved state differs from byte " + std::to_string(left - expected.state.begin()) + " (sizes " +
             std::to_string(expected.state.size()) + " and " + std::to_string(actual.state.size()) + ")");
    }
    if (actual.channels != expected.channels || actual.frames != expected.frames) return false;
    const auto finite = [](const EffectRender& render) {
        return std::all_of(render.samples.begin(), render.samples.end(),
                           [](float x) { return std::isfinite(x); });
    };
    if (!finite(expected) || !finite(actual)) {
        fail("output is not finite");
    } else if (actual.variesPerInstance != expected.variesPerInstance) {
        fail(actual.variesPerInstance ? "output varies per instance here alone"
                                      : "output no longer varies per instance");
    } else if (expected.variesPerInstance) {
        if (!levelsAgree(expected, actual))
            fail("output level differs by more than " + std::to_string(kLevelRatio) + " times");
    } else if (!samplesAgree(expected, actual)) {
        fail("output differs by more than " + std::to_string(kSampleTolerance));
    }
    return same;
}

int run(const char* expectedPath, const char* actualPath) {
    std::vector<EffectRender> expected;
    std::vector<EffectRender> actual;
    if (!load(expectedPath, expected) || !load(actualPath, actual)) return 2;
    if (expected.size() != actual.size()) {
        std::printf("%zu effects against %zu\n", expected.size(), actual.size());
        return 1;
    }
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (!compare(expected[i], actual[i])) ++mismatches;
    }
    std::printf("%zu passed, %zu failed\n", expected.size() - mismatches, mismatches);
    return mismatches == 0 ? 0 : 1;
}

} // namespace
} // namespace zelvane::test

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s EXPECTED ACTUAL\n", argv[0]);
        return 2;
    }
    return zelvane::test::run(argv[1], argv[2]);
}
