#include "effects/snap_targets.h"

#include <emmintrin.h>

#include <algorithm>

namespace zelvane {

namespace {

constexpr float kOctave = 12.0f;
// A distance no target can reach.
constexpr float kFar = 1e30f;
// Weights below this count as this, so every target has a finite distance.
constexpr float kLightestWeight = 1e-30f;
// Floats this large have no fraction.
constexpr float kNoFraction = 8388608.0f;
constexpr std::size_t kLanes = 4;

__m128 selected(__m128 mask, __m128 whereSet, __m128 otherwise) {
    return _mm_or_ps(_mm_and_ps(mask, whereSet), _mm_andnot_ps(mask, otherwise));
}

__m128 absolute(__m128 x) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), x); }

// std::floor of each lane: truncation, one lower where that rounded up;
// lanes without a fraction, and NaN, as they are. A negative zero becomes a
// positive one, which no product below tells apart.
__m128 floored(__m128 x) {
    const __m128 truncated = _mm_cvtepi32_ps(_mm_cvttps_epi32(x));
    const __m128 lowered = _mm_sub_ps(truncated, _mm_and_ps(_mm_cmpgt_ps(truncated, x), _mm_set1_ps(1.0f)));
    return selected(_mm_cmplt_ps(absolute(x), _mm_set1_ps(kNoFraction)), lowered, x);
}

std::size_t roundedUpToLanes(std::size_t count) { return (count + kLanes - 1) / kLanes * kLanes; }

} // namespace

void NearestTargets::resize(std::size_t peaks) {
    // Whole groups of lanes, so the last group reads and writes inside.
    const std::size_t size = roundedUpToLanes(peaks);
    for (BumpVector<float>* row : {&pitch, &up, &down, &upDistance, &downDistance}) row->resize(size);
}

void NearestTargets::find(const SnapTarget* targets, std::size_t targetCount, std::size_t count, float snap) {
    count = std::min(count, pitch.size());
    const __m128 octave = _mm_set1_ps(kOctave);
    const __m128 zero = _mm_setzero_ps();
    for (std::size_t k = 0; k < count; k += kLanes) {
        const __m128 here = _mm_loadu_ps(pitch.data() + k);
        __m128 upMove = _mm_set1_ps(snap);
        __m128 downMove = _mm_set1_ps(-snap);
        __m128 upFar = _mm_set1_ps(kFar);
        __m128 downFar = _mm_set1_ps(kFar);
        for (std::size_t j = 0; j < targetCount; ++j) {
            // Targets below the pitch count by pitch class in both
            // directions; those at or above it only upwards, by their real
            // distance.
            const __m128 t = _mm_sub_ps(_mm_set1_ps(targets[j].pitch), here);
            const __m128 wrapped = _mm_sub_ps(t, _mm_mul_ps(octave, floored(_mm_div_ps(t, octave))));
            const __m128 u = selected(_mm_cmpge_ps(t, zero), t, wrapped);
            const __m128 weight = _mm_set1_ps(std::max(targets[j].weight, kLightestWeight));
            const __m128 upDistanceHere = _mm_div_ps(absolute(u), weight);
            const __m128 nearer = _mm_cmplt_ps(upDistanceHere, upFar);
            upMove = selected(nearer, u, upMove);
            upFar = selected(nearer, upDistanceHere, upFar);
            const __m128 v = _mm_sub_ps(u, octave);
            const __m128 downDistanceHere = _mm_div_ps(absolute(v), weight);
            const __m128 nearerBelow =
                _mm_and_ps(_mm_cmpgt_ps(u, t), _mm_cmplt_ps(downDistanceHere, downFar));
            downMove = selected(nearerBelow, v, downMove);
            downFar = selected(nearerBelow, downDistanceHere, downFar);
        }
        _mm_storeu_ps(up.data() + k, upMove);
        _mm_storeu_ps(down.data() + k, downMove);
        _mm_storeu_ps(upDistance.data() + k, upFar);
        _mm_storeu_ps(downDistance.data() + k, downFar);
    }
}

} // namespace zelvane
