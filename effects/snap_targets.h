#pragma once

#include "engine/bump_allocator.h"

#include <cstddef>

namespace zelvane {

// A pitch that peaks snap to: a note number (69 = 440 Hz), or a pitch class
// 0 to 11 for chord tones, and how strongly it pulls.
struct SnapTarget {
    float pitch;
    float weight;
};

// For each peak's pitch, the nearest target above (`up`, in semitones) and
// below (`down`), each by distance over weight, four peaks at a time; every
// peak goes through the same operations as it would alone. Rows are sized
// by resize, never on the audio thread.
struct NearestTargets {
    // Per peak: its pitch (input), then the two moves and their distances.
    BumpVector<float> pitch;
    BumpVector<float> up;
    BumpVector<float> down;
    BumpVector<float> upDistance;
    BumpVector<float> downDistance;

    // Room for `peaks` peaks.
    void resize(std::size_t peaks);
    // The first `count` peaks; no more than resize made room for.
    void find(const SnapTarget* targets, std::size_t targetCount, std::size_t count, float snap);
};

} // namespace zelvane
