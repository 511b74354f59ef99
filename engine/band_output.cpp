#include <emmintrin.h>

#include <algorithm>
#include <cstdint>

#include "engine/band_engine.h"

namespace zelvane {

namespace {

// Bands placed at a time: their bins and shares first, in vector lanes, so
// that only the additions, which keep their band order, are left to the
// scalar loop.
constexpr std::size_t kChunk = 64;

// Where a chunk of bands lands: each band's bin (−1 for none) and its shares
// of that bin and the next.
struct ChunkPlaces {
    alignas(16) std::int32_t bin[kChunk];
    alignas(16) float low[kChunk];
    alignas(16) float high[kChunk];
};

// A band's position x = hz / rate · size, in bins, has the bin ⌊x⌋ and the
// share f = x − ⌊x⌋ of the next one. Checked as a float: a negative, huge or
// not-a-number position has no bin.
void placeChunk(const float* hz, std::size_t count, float rate, float size, float lastPosition,
                ChunkPlaces& places) {
    const __m128 rates = _mm_set1_ps(rate);
    const __m128 sizes = _mm_set1_ps(size);
    const __m128 last = _mm_set1_ps(lastPosition);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128i none = _mm_set1_epi32(-1);
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128 x = _mm_mul_ps(_mm_div_ps(_mm_loadu_ps(hz + i), rates), sizes);
        const __m128 inside = _mm_and_ps(_mm_cmpge_ps(x, _mm_setzero_ps()), _mm_cmplt_ps(x, last));
        // Positions without a bin become 0 before the conversion.
        const __m128 kept = _mm_and_ps(x, inside);
        const __m128i bin = _mm_cvttps_epi32(kept);
        const __m128 f = _mm_sub_ps(kept, _mm_cvtepi32_ps(bin));
        const __m128i insideBins = _mm_castps_si128(inside);
        _mm_store_si128(reinterpret_cast<__m128i*>(places.bin + i),
                        _mm_or_si128(_mm_and_si128(insideBins, bin), _mm_andnot_si128(insideBins, none)));
        _mm_store_ps(places.low + i, _mm_sub_ps(one, f));
        _mm_store_ps(places.high + i, f);
    }
    for (; i < count; ++i) {
        const float x = hz[i] / rate * size;
        if (!(x >= 0.0f && x < lastPosition)) {
            places.bin[i] = -1;
            continue;
        }
        const auto bin = static_cast<std::int32_t>(x);
        const float f = x - static_cast<float>(bin);
        places.bin[i] = bin;
        places.low[i] = 1.0f - f;
        places.high[i] = f;
    }
}

// One output channel's shares of a chunk's bands: row 0 real, row 1
// imaginary.
struct ChunkShares {
    float low[2][kChunk];
    float high[2][kChunk];

    void weigh(const ChunkPlaces& places, const float* real, const float* imag, std::size_t stride,
               std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            const float vReal = real[i * stride];
            const float vImag = imag[i * stride];
            low[0][i] = vReal * places.low[i];
            low[1][i] = vImag * places.low[i];
            high[0][i] = vReal * places.high[i];
            high[1][i] = vImag * places.high[i];
        }
    }
};

// Adds a chunk's shares to Rows output rows (real and imaginary of one or
// two channels, each starting at bin 0), each bin taking its shares in band
// order.
template <std::size_t Rows>
void addInBandOrder(const ChunkPlaces& places, std::size_t count, std::int32_t bins, float* const* rows,
                    const ChunkShares* const* shares) {
    const float* low[Rows];
    const float* high[Rows];
    for (std::size_t r = 0; r < Rows; ++r) {
        low[r] = shares[r / 2]->low[r % 2];
        high[r] = shares[r / 2]->high[r % 2];
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t bin = places.bin[i];
        if (bin < 0) continue;
        for (std::size_t r = 0; r < Rows; ++r) rows[r][bin] += low[r][i];
        if (bin + 1 < bins) {
            for (std::size_t r = 0; r < Rows; ++r) rows[r][bin + 1] += high[r][i];
        }
    }
}

} // namespace

void BandEngine::addOutput(std::size_t channel, const float* real, const float* imag, std::size_t stride) {
    const float* hz = currentHz_[channel];
    if (hz == nullptr || hz == bandRow(channelHz_, channel)) {
        // Unchanged bands return to the bins they were read from, whatever
        // frequency the tracker measured for them.
        spreadBands(real, imag, stride, row(outputBinsReal_, channel), row(outputBinsImag_, channel));
    } else {
        addOutputMoved(channel, real, imag, stride, hz, bands());
    }
}

void BandEngine::addOutputMoved(std::size_t channel, const float* real, const float* imag, std::size_t stride,
                                const float* hz, std::size_t count) {
    const auto bins = static_cast<std::int32_t>(stft_.bins());
    const float lastPosition = float(bins);
    const float fftSize = float(stft_.fftSize());
    float* const rows[] = {row(outputBinsReal_, channel) + kGuardBelow,
                           row(outputBinsImag_, channel) + kGuardBelow};
    ChunkPlaces places;
    ChunkShares shares;
    const ChunkShares* const channelShares[] = {&shares};
    for (std::size_t first = 0; first < count; first += kChunk) {
        const std::size_t chunk = std::min(kChunk, count - first);
        placeChunk(hz + first, chunk, sampleRate_, fftSize, lastPosition, places);
        shares.weigh(places, real + first * stride, imag + first * stride, stride, chunk);
        addInBandOrder<2>(places, chunk, bins, rows, channelShares);
    }
}

void BandEngine::addOutputMoved(const MovedOutput& first, const MovedOutput& second, const float* hz,
                                std::size_t count) {
    const auto bins = static_cast<std::int32_t>(stft_.bins());
    const float lastPosition = float(bins);
    const float fftSize = float(stft_.fftSize());
    float* const rows[] = {row(outputBinsReal_, first.channel) + kGuardBelow,
                           row(outputBinsImag_, first.channel) + kGuardBelow,
                           row(outputBinsReal_, second.channel) + kGuardBelow,
                           row(outputBinsImag_, second.channel) + kGuardBelow};
    // As above, with the two channels' additions side by side.
    ChunkPlaces places;
    ChunkShares a;
    ChunkShares b;
    const ChunkShares* const channelShares[] = {&a, &b};
    for (std::size_t start = 0; start < count; start += kChunk) {
        const std::size_t chunk = std::min(kChunk, count - start);
        placeChunk(hz + start, chunk, sampleRate_, fftSize, lastPosition, places);
        a.weigh(places, first.real + start, first.imag + start, 1, chunk);
        b.weigh(places, second.real + start, second.imag + start, 1, chunk);
        addInBandOrder<4>(places, chunk, bins, rows, channelShares);
    }
}

} // namespace zelvane
