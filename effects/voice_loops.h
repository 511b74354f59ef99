#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/simd_path.h"

namespace zelvane {

// One modulator's gains blended with the modulators' average, and the
// blend's settings.
struct BlendedGains {
    const float* averageRe;
    const float* averageIm;
    const float* gainRe;
    const float* gainIm;
    float width;
    float normalisation;
    float wet;
};

// The element-wise loops of the peak-moving voices, in an SSE2 and an AVX2
// form (voice_loops_sse2.cpp, voice_loops_avx2.cpp) that give the same bits.
// A voice takes the form of the path in effect when it is sized.
struct VoiceLoops {
    // out := |(re, im)|
    void (*magnitudes)(std::size_t n, const float* re, const float* im, float* out);
    // rise := the squared share of level above previous, 0 where there is
    // none or the share is not a number.
    void (*squaredRises)(std::size_t n, const float* level, const float* previous, float* rise);
    // magnitude += d·(magnitude − gainRe)·rise
    void (*raiseForRises)(std::size_t n, float d, const float* gainRe, const float* rise, float* magnitude);
    // magnitude ·= 1 + boost·rise
    void (*boostRises)(std::size_t n, float boost, const float* rise, float* magnitude);
    // rise ·= reset·magnitude; (wr, wi) := (gainRe + rise, gainIm)·energy
    void (*weighGains)(std::size_t n, float reset, const float* magnitude, const float* gainRe,
                       const float* gainIm, const float* energy, float* rise, float* wr, float* wi);
    // smoothed := |(wr, wi)|; (gr, gi) := (wr, wi) scaled to target magnitude.
    void (*rescaledGains)(std::size_t n, const float* wr, const float* wi, const float* target,
                          float* smoothed, float* gr, float* gi);
    // (gr, gi) ·= wm / ((1 − f)·wm + f·sm + 1e-30)
    void (*restoreDetail)(std::size_t n, float f, const float* wm, const float* sm, float* gr, float* gi);
    // (outRe, outIm) := input × (gainRe, gainIm) × gain
    void (*gainedBands)(std::size_t n, const float* inputReal, const float* inputImag, const float* gainRe,
                        const float* gainIm, float gain, float* outRe, float* outIm);
    // Each band b takes the placement of its peak k = peakOf[b]:
    // (gr, gi) := (re, im)[k]; moved := delta[k] + hz[b]
    void (*placedBands)(std::size_t n, const std::uint32_t* peakOf, const float* re, const float* im,
                        const float* delta, const float* hz, float* gr, float* gi, float* moved);
    // Chorus (Spectral)'s wet bands: z := (1 − width)·average + width·gain,
    // pulled towards unit magnitude by normalisation;
    // (outRe, outIm) := input × z × wet
    void (*blendedBands)(std::size_t n, const BlendedGains& gains, const float* inputReal,
                         const float* inputImag, float* outRe, float* outIm);
};

extern const VoiceLoops kSse2VoiceLoops;
extern const VoiceLoops kAvx2VoiceLoops;

const VoiceLoops& voiceLoops(SimdPath path);

} // namespace zelvane
