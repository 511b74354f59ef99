#pragma once

// The voices' loops written once over the lane tag; each element goes
// through the same operations on every path. Include only in
// voice_loops_sse2.cpp and voice_loops_avx2.cpp.

#include <cstddef>
#include <cstdint>

#include "effects/voice_loops.h"
#include "engine/float4.h"

namespace zelvane {

namespace {

// Keeps quotients finite on silent bands.
constexpr float kVoiceTiny = 1e-30f;

template <class Lanes>
void magnitudesIn(std::size_t n, const float* re, const float* im, float* out) {
    inLanes(Lanes{}, 0, n, [&]<class V>(std::size_t i) {
        const V r = load<V>(re, i);
        const V m = load<V>(im, i);
        store(out, i, squareRoot(r * r + m * m));
    });
}

template <class Lanes>
void squaredRisesIn(std::size_t n, const float* level, const float* previous, float* rise) {
    inLanes(Lanes{}, 0, n, [&]<class V>(std::size_t i) {
        const V l = load<V>(level, i);
        const V share = (l - load<V>(previous, i)) / (l + V(kVoiceTiny));
        store(rise, i, wherePositive(share, share * share));
    });
}

template <class Lanes>
void raiseForRisesIn(std::size_t n, float d, const float* gainRe, const float* rise, float* magnitude) {
    inLanes(Lanes{}, 0, n, [&]<class V>(std::size_t i) {
        const V mag = load<V>(magnitude, i);
        store(magnitude, i, mag + V(d) * (mag - load<V>(gainRe, i)) * load<V>(rise, i));
    });
}

template <class Lanes>
void boostRisesIn(std::size_t n, float boost, const float* rise, float* magnitude) {
    inLanes(Lanes{}, 0, n, [&]<class V>(std::size_t i) {
        store(magnitude, i, load<V>(magnitude, i) * (V(1.0f) + V(boost) * load<V>(rise, i)));
    });
}

template <class Lanes>
void weighGainsIn(std::size_t n, float reset, const float* magnitude, const float* gainRe,
                  const float* gainIm, const float* energy, float* rise, float* wr, float* wi) {
    inLanes(Lanes{}, 0, n, [&]<class V>(std::size_t i) {
        const V r = load<V>(rise, i) * (V(reset) * load<V>(magnitude, i));
        store(rise, i, r);
        const V e = load<V>(energy, i);
        store(wr, i, (load<V>(gainRe, i) + r) * e);
        store(wi, i, load<V>(gainIm, i) * e);
    });
}

template <class Lanes>
void rescaledGainsIn(std::size_t n, const float* wr, const float* wi, const float* target, float* smoothed,
                     float* gr, float* gi) {
    // Keeps the scale finite where the smoothed gain vanished.
    constexpr float kFloor = 1e-15f;
    inLanes(Lanes{}, 0, n, [&]<class V>(std::size_t i) {
        const V r = load<V>(wr, i);
        const V m = load<V>(wi, i);
        const V length = squareRoot(r * r + m * m);
        store(smoothed, i, length);
        const V scale = load<V>(target, i) / (length + V(kFloor));
        store(gr, i, r * scale);
        store(gi, i, m * scale);
    });
}

template <class Lanes>
void restoreDetailIn(std::size_t n, float f, const float* wm, const float* sm, float* gr, float* gi) {
    const float rest = 1.0f - f;
    inLanes(Lanes{}, 0, n, [&]<class V>(std::size_t i) {
        const V w = load<V>(wm, i);
        const V q = w / (V(rest) * w + V(f) * load<V>(sm, i) + V(kVoiceTiny));
        store(gr, i, load<V>(gr, i) * q);
        store(gi, i, load<V>(gi, i) * q);
    });
}

template <class Lanes>
void gainedBandsIn(std::size_t n, const float* inputReal, const float* inputImag, const float* gainRe,
                   const float* gainIm, float gain, float* outRe, float* outIm) {
    const bool scaled = gain != 1.0f;
    inLanes(Lanes{}, 0, n, [&]<class V>(std::size_t i) {
        const V xr = load<V>(inputReal, i);
        const V xi = load<V>(inputImag, i);
        const V gr = load<V>(gainRe, i);
        const V gi = load<V>(gainIm, i);
        V re = xr * gr - xi * gi;
        V im = xr * gi + xi * gr;
        if (scaled) {
            re = re * V(gain);
            im = im * V(gain);
        }
        store(outRe, i, re);
        store(outIm, i, im);
    });
}

template <class Lanes>
void placedBandsIn(std::size_t n, const std::uint32_t* peakOf, const float* re, const float* im,
                   const float* delta, const float* hz, float* gr, float* gi, float* moved) {
    inLanes(Lanes{}, 0, n, [&]<class V>(std::size_t i) {
        store(gr, i, gathered<V>(re, peakOf, i));
        store(gi, i, gathered<V>(im, peakOf, i));
        store(moved, i, gathered<V>(delta, peakOf, i) + load<V>(hz, i));
    });
}

template <class Lanes>
void blendedBandsIn(std::size_t n, const BlendedGains& gains, const float* inputReal, const float* inputImag,
                    float* outRe, float* outIm) {
    const float rest = 1.0f - gains.width;
    inLanes(Lanes{}, 0, n, [&]<class V>(std::size_t i) {
        V zr = V(rest) * load<V>(gains.averageRe, i) + V(gains.width) * load<V>(gains.gainRe, i);
        V zi = V(rest) * load<V>(gains.averageIm, i) + V(gains.width) * load<V>(gains.gainIm, i);
        // normalisation 1 keeps only the phase; 0 keeps the walk's level.
        const V scale =
            V(1.0f) / squareRoot((zr * zr + zi * zi - V(1.0f)) * V(gains.normalisation) + V(1.0f));
        zr = zr * scale;
        zi = zi * scale;
        const V xr = load<V>(inputReal, i);
        const V xi = load<V>(inputImag, i);
        store(outRe, i, (xr * zr - xi * zi) * V(gains.wet));
        store(outIm, i, (xr * zi + xi * zr) * V(gains.wet));
    });
}

template <class Lanes>
constexpr VoiceLoops voiceLoopsIn() {
    return {&magnitudesIn<Lanes>,  &squaredRisesIn<Lanes>,  &raiseForRisesIn<Lanes>, &boostRisesIn<Lanes>,
            &weighGainsIn<Lanes>,  &rescaledGainsIn<Lanes>, &restoreDetailIn<Lanes>, &gainedBandsIn<Lanes>,
            &placedBandsIn<Lanes>, &blendedBandsIn<Lanes>};
}

} // namespace

} // namespace zelvane
