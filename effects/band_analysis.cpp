#include "effects/band_analysis.h"

#include "effects/spectral_processor.h"
#include "engine/vector_exp.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace zelvane {

namespace {

// Widths at or below this leave the bands untouched.
constexpr double kMinimumWidth = 1e-18;
// Keeps reciprocals and quotients finite on silent bands.
constexpr float kTiny = 1e-30f;

// e^x of every value, four at a time where it can.
void exponentialInPlace(float* values, std::size_t count) {
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) _mm_storeu_ps(values + i, expFloat4(_mm_loadu_ps(values + i)));
    for (; i < count; ++i) values[i] = expFloat(values[i]);
}

// The first set bit at or after `from` and before `limit`, or `limit`.
std::size_t nextSetBit(const std::uint64_t* bits, std::size_t from, std::size_t limit) {
    std::size_t word = from / 64;
    std::uint64_t remaining = bits[word] & (~std::uint64_t{0} << (from % 64));
    const std::size_t lastWord = limit / 64;
    while (remaining == 0) {
        if (++word > lastWord) return limit;
        remaining = bits[word];
    }
    return std::min(64 * word + static_cast<std::size_t>(std::countr_zero(remaining)), limit);
}

bool smoothingWidth(std::size_t count, double width) { return count >= 2 && width > kMinimumWidth; }

// The two runs of the zero-phase smoothing; `step` maps (input, state) to
// the new value, which becomes the state. The downward run starts from the
// top band and leaves band 0; the upward run carries its state on.
template <class Step>
void smoothBothWays(std::size_t count, float* values, Step step) {
    float state = values[count - 1];
    for (std::size_t i = count - 2; i >= 1; --i) state = values[i] = step(values[i], state);
    for (std::size_t i = 0; i < count; ++i) state = values[i] = step(values[i], state);
}

// Steps of the smoothing between units of side work; for Frequency Snap's
// peak placements, 12 to 20 measured fastest.
constexpr std::size_t kStepsPerSideUnit = 20;

void reciprocals(std::size_t count, float* values) {
    for (std::size_t i = 0; i < count; ++i) values[i] = 1.0f / (values[i] + kTiny);
}

} // namespace

void smoothBands(std::size_t count, double width, float* values) {
    if (!smoothingWidth(count, width)) return;
    const float k = static_cast<float>(1.0 / (width + 1.0));
    const float rest = 1.0f - k;
    smoothBothWays(count, values, [=](float x, float y) { return k * x + rest * y; });
}

void smoothBandsBeside(std::size_t count, double width, float* values, SideWork& side) {
    if (!smoothingWidth(count, width)) return;
    const float k = static_cast<float>(1.0 / (width + 1.0));
    const float rest = 1.0f - k;
    // The countdown stays off the chain of steps, so the side work fills it.
    std::size_t untilSideUnit = kStepsPerSideUnit;
    smoothBothWays(count, values, [&](float x, float y) {
        if (--untilSideUnit == 0) {
            untilSideUnit = kStepsPerSideUnit;
            side.runOne();
        }
        return k * x + rest * y;
    });
}

void smoothBandsPair(std::size_t count, double width, float* first, float* second) {
    if (!smoothingWidth(count, width)) return;
    const float k = static_cast<float>(1.0 / (width + 1.0));
    const float rest = 1.0f - k;
    // The two recurrences are independent, so their steps overlap.
    float a = first[count - 1];
    float b = second[count - 1];
    for (std::size_t i = count - 2; i >= 1; --i) {
        a = first[i] = k * first[i] + rest * a;
        b = second[i] = k * second[i] + rest * b;
    }
    for (std::size_t i = 0; i < count; ++i) {
        a = first[i] = k * first[i] + rest * a;
        b = second[i] = k * second[i] + rest * b;
    }
}

void smoothBandsTriple(std::size_t count, double width, float* first, float* second, float* third) {
    if (!smoothingWidth(count, width)) return;
    const float k = static_cast<float>(1.0 / (width + 1.0));
    const float rest = 1.0f - k;
    float a = first[count - 1];
    float b = second[count - 1];
    float c = third[count - 1];
    for (std::size_t i = count - 2; i >= 1; --i) {
        a = first[i] = k * first[i] + rest * a;
        b = second[i] = k * second[i] + rest * b;
        c = third[i] = k * third[i] + rest * c;
    }
    for (std::size_t i = 0; i < count; ++i) {
        a = first[i] = k * first[i] + rest * a;
        b = second[i] = k * second[i] + rest * b;
        c = third[i] = k * third[i] + rest * c;
    }
}

namespace {

// Up to 4·Registers rows of smoothBandsSideBySide, one register of four lanes
// each four rows, so that the recursions' latencies overlap; lanes past the
// last row repeat it and are never stored.
template <std::size_t Registers>
void smoothRowsInLanes(std::size_t count, float k, float rest, float* const* rows, std::size_t used) {
    constexpr std::size_t kRows = 4 * Registers;
    const __m128 kk = _mm_set1_ps(k);
    const __m128 rr = _mm_set1_ps(rest);
    float* lane[kRows];
    for (std::size_t r = 0; r < kRows; ++r) lane[r] = rows[std::min(r, used - 1)];
    auto load = [&](std::size_t reg, std::size_t i) {
        float* const* l = lane + 4 * reg;
        return _mm_setr_ps(l[0][i], l[1][i], l[2][i], l[3][i]);
    };
    auto store = [&](std::size_t reg, std::size_t i, __m128 v) {
        alignas(16) float values[4];
        _mm_store_ps(values, v);
        for (std::size_t r = 0; r < 4 && 4 * reg + r < used; ++r) lane[4 * reg + r][i] = values[r];
    };
    auto step = [&](__m128 x, __m128 state) { return _mm_add_ps(_mm_mul_ps(kk, x), _mm_mul_ps(rr, state)); };
    __m128 state[Registers];
    for (std::size_t g = 0; g < Registers; ++g) state[g] = load(g, count - 1);
    for (std::size_t i = count - 2; i >= 1; --i) {
        for (std::size_t g = 0; g < Registers; ++g) {
            state[g] = step(load(g, i), state[g]);
            store(g, i, state[g]);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t g = 0; g < Registers; ++g) {
            state[g] = step(load(g, i), state[g]);
            store(g, i, state[g]);
        }
    }
}

} // namespace

void smoothBandsSideBySide(std::size_t count, double width, float* const* rows, std::size_t rowCount) {
    if (!smoothingWidth(count, width)) return;
    const float k = static_cast<float>(1.0 / (width + 1.0));
    const float rest = 1.0f - k;
    constexpr std::size_t kMostRows = 12;
    for (std::size_t first = 0; first < rowCount; first += kMostRows) {
        const std::size_t used = std::min(kMostRows, rowCount - first);
        if (used <= 4) {
            smoothRowsInLanes<1>(count, k, rest, rows + first, used);
        } else if (used <= 8) {
            smoothRowsInLanes<2>(count, k, rest, rows + first, used);
        } else {
            smoothRowsInLanes<3>(count, k, rest, rows + first, used);
        }
    }
}

void smoothBandsReciprocal(std::size_t count, double width, float* values) {
    if (!smoothingWidth(count, width)) return;
    reciprocals(count, values);
    smoothBands(count, width, values);
    reciprocals(count, values);
}

void smoothBandsPeakHold(std::size_t count, double width, float* values) {
    if (!smoothingWidth(count, width)) return;
    const float k = static_cast<float>(1.0 / (width + 1.0));
    const float rest = 1.0f - k;
    smoothBothWays(count, values, [=](float x, float y) { return std::max(k * x + rest * y, x); });
}

void smoothBandsInto(std::size_t count, double width, const float* source, float* destination) {
    if (!smoothingWidth(count, width)) {
        std::copy_n(source, count, destination);
        return;
    }
    const float k = static_cast<float>(1.0 / (width + 1.0));
    const float rest = 1.0f - k;
    float state = destination[count - 1] = source[count - 1];
    for (std::size_t i = count - 2; i >= 1; --i) {
        state = destination[i] = k * source[i] + rest * state;
    }
    destination[0] = source[0];
    for (std::size_t i = 0; i < count; ++i) {
        state = destination[i] = k * destination[i] + rest * state;
    }
}

void SpectralPeaks::resize(std::size_t bands) {
    energyStore.resize(bands);
    hzStore.resize(bands);
    energy = energyStore.data();
    hz = hzStore.data();
    // A frame has at most ceil(bands / 2) peaks, so no update grows the list.
    peaks.resize(bands / 2 + 1);
    peakOfBand.resize(bands);
    falls.resize(bands / 64 + 1);
    rises.resize(bands / 64 + 1);
    starts.resize(bands / 64 + 1);
    peakSums.resize(2 * (bands / 2 + 1));
}

void SpectralPeaks::reset() {
    for (SpectralPeak& peak : peaks) peak = SpectralPeak{};
    std::fill(energyStore.begin(), energyStore.end(), 0.0f);
    mappedBands = 0;
}

void SpectralPeaks::update(const SpectralProcessor& processor, bool smoothHz) {
    const std::size_t n = processor.bands;
    float* e = energyStore.data();
    float* averageHz = hzStore.data();
    peaks.resize(0);
    mappedBands = 0;
    if (processor.inputChannels == 0 || n == 0) return;

    const float* re = processor.inputReal(0);
    const float* im = processor.inputImag(0);
    for (std::size_t i = 0; i < n; ++i) e[i] = re[i] * re[i] + im[i] * im[i] + kTiny;
    energy = e;

    const double width = static_cast<double>(smoothing) * 0.01 * static_cast<double>(processor.resolution);
    const bool weightedHz = smoothHz && width >= kMinimumWidth;
    const float* firstTable = processor.inputHz(0);
    bool copyPending = !weightedHz;
    if (weightedHz) std::copy_n(firstTable, n, averageHz);
    hz = weightedHz ? averageHz : firstTable;

    // Each further channel adds its energy, and moves the frequency towards
    // its own by its share of the energy so far: a band's frequency is that
    // of the channels that carry it, so one side's note is not pulled
    // towards the other side's skirt. Where every channel so far is silent
    // (or a sum is not finite) the share is the plain mean's.
    for (std::size_t ch = 1; ch < processor.inputChannels; ++ch) {
        re = processor.inputReal(ch);
        im = processor.inputImag(ch);
        const float* table = processor.inputHz(ch);
        if (copyPending) {
            if (table == firstTable) {
                for (std::size_t i = 0; i < n; ++i) e[i] += re[i] * re[i] + im[i] * im[i];
                continue;
            }
            std::copy_n(firstTable, n, averageHz);
            hz = averageHz;
            copyPending = false;
        }
        const float plainShare = 1.0f / static_cast<float>(ch + 1);
        for (std::size_t i = 0; i < n; ++i) {
            const float power = re[i] * re[i] + im[i] * im[i];
            const float total = e[i] + power;
            const float weighted = power / total;
            const float share = total > kTiny && weighted <= 1.0f ? weighted : plainShare;
            averageHz[i] += (table[i] - averageHz[i]) * share;
            e[i] = total;
        }
    }

    if (weightedHz) {
        for (std::size_t i = 0; i < n; ++i) averageHz[i] *= e[i];
        smoothBandsPair(n, width, e, averageHz);
        for (std::size_t i = 0; i < n; ++i) averageHz[i] /= kTiny + e[i];
    } else {
        smoothBands(n, width, e);
    }

    markSlopes(n, e);
    splitPeaks(n, e);
    sumPeaks(n, e);
    mappedBands = n;
}

void SpectralPeaks::splitPeaks(std::size_t n, const float* e) {
    std::fill(starts.begin(), starts.end(), 0);
    std::size_t start = 0;
    while (start < n) {
        // The first fall at or after start is the top; the bands after it
        // belong to the peak until the first rise.
        const std::size_t top = nextSetBit(falls.data(), start, n - 1);
        std::size_t end = nextSetBit(rises.data(), top, n - 1) + 1;
        // A valley band goes to the next peak when that side is higher; as
        // a subtraction, since that comparison is a coin toss on noise.
        if (end > 2 && end < n) end -= static_cast<std::size_t>(e[end - 2] < e[end]);
        starts[start / 64] |= std::uint64_t{1} << (start % 64);
        peaks.pushBack({start, end, top, 0.0f, 0.0f});
        start = end;
    }
}

void SpectralPeaks::sumPeaks(std::size_t n, const float* e) {
    // One pass over the bands in order, each adding to its peak's two sums,
    // which a peak's first band starts from zero: the additions of a loop
    // per peak, without the mispredicted end of every short loop.
    double* sums = peakSums.data();
    std::uint32_t* peakOf = peakOfBand.data();
    const float* bandHz = hz;
    // Band 0 starts peak 0.
    std::uint32_t index = std::numeric_limits<std::uint32_t>::max();
    __m128d sum = _mm_setzero_pd();
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t first = (starts[i / 64] >> (i % 64)) & 1;
        index += static_cast<std::uint32_t>(first);
        const __m128d kept = _mm_castsi128_pd(_mm_set1_epi64x(static_cast<long long>(first) - 1));
        const double energyHere = static_cast<double>(e[i]);
        sum = _mm_add_pd(_mm_and_pd(sum, kept),
                         _mm_set_pd(energyHere * static_cast<double>(bandHz[i]), energyHere));
        _mm_storeu_pd(sums + 2 * std::size_t{index}, sum);
        peakOf[i] = index;
    }
    for (std::size_t k = 0; k < peaks.size(); ++k) {
        const double energySum = sums[2 * k];
        peaks[k].energy = static_cast<float>(energySum);
        peaks[k].frequencyHz = static_cast<float>(sums[2 * k + 1] / (energySum + static_cast<double>(kTiny)));
    }
}

bool SpectralPeaks::mapsEveryBand(std::size_t n, std::size_t count) const {
    if (mappedBands < n || count != peaks.size()) return false;
    return std::all_of(peaks.begin(), peaks.end(),
                       [n](const SpectralPeak& peak) { return peak.peakBand < n; });
}

void SpectralPeaks::markSlopes(std::size_t n, const float* e) {
    std::fill(falls.begin(), falls.end(), 0);
    std::fill(rises.begin(), rises.end(), 0);
    // Bit i of each row compares e[i] with e[i + 1], four pairs at a time; a
    // step with a number that is not one is neither a fall nor a rise's
    // opposite, as in the comparisons `>` and `!(>=)`.
    std::size_t i = 0;
    for (; i + 5 <= n; i += 4) {
        const __m128 here = _mm_loadu_ps(e + i);
        const __m128 next = _mm_loadu_ps(e + i + 1);
        const auto fall = static_cast<std::uint64_t>(_mm_movemask_ps(_mm_cmpgt_ps(here, next)));
        const auto rise = static_cast<std::uint64_t>(_mm_movemask_ps(_mm_cmpnge_ps(here, next)));
        falls[i / 64] |= fall << (i % 64);
        rises[i / 64] |= rise << (i % 64);
    }
    for (; i + 1 < n; ++i) {
        falls[i / 64] |= static_cast<std::uint64_t>(e[i] > e[i + 1]) << (i % 64);
        rises[i / 64] |= static_cast<std::uint64_t>(!(e[i] >= e[i + 1])) << (i % 64);
    }
}

void TimbreEnvelope::resize(std::size_t bands) {
    env.resize(bands);
    work.resize(bands);
}

void TimbreEnvelope::reset() {
    std::fill(env.begin(), env.end(), 0.0f);
    std::fill(work.begin(), work.end(), 0.0f);
}

void TimbreEnvelope::update(const SpectralProcessor& processor, const float* energy, bool squared) {
    const std::size_t n = processor.bands;
    if (n == 0) return;
    const float bandsPerSpread = processor.resolution * smoothing;
    // Falls by e^-2 over one spread.
    const float fall = std::exp(-2.0f / bandsPerSpread);
    float* w = work.data();
    for (std::size_t i = 0; i < n; ++i) w[i] = energy[i] + kTiny;
    for (std::size_t i = 1; i < n; ++i) w[i] = std::max(w[i], fall * w[i - 1]);
    for (std::size_t i = n - 1; i >= 1; --i) w[i - 1] = std::max(w[i - 1], fall * w[i]);
    for (std::size_t i = 0; i < n; ++i) env[i] = std::sqrt(w[i]);
    // The amplitude envelope is smoothed a little less than the spread.
    smoothBands(n, 0.71 * static_cast<double>(bandsPerSpread), env.data());
    if (squared) {
        for (std::size_t i = 0; i < n; ++i) env[i] *= env[i];
    }
}

void BandEnvelopes::resize(const SpectralProcessor& processor) {
    levels.resize(processor.inputChannels);
    stageTwo.resize(processor.inputChannels);
    for (std::size_t ch = 0; ch < processor.inputChannels; ++ch) {
        levels[ch].resize(processor.bands);
        stageTwo[ch].resize(processor.bands);
    }
    power.resize(processor.bands);
    coefficient.resize(processor.bands);
}

void BandEnvelopes::reset() {
    for (BumpVector<float>& row : levels) std::fill(row.begin(), row.end(), 0.0f);
    for (BumpVector<float>& row : stageTwo) std::fill(row.begin(), row.end(), 0.0f);
}

void BandEnvelopes::update(const SpectralProcessor& processor) {
    const std::size_t n = processor.bands;
    // Frames in one release time; a time that is not positive (or not a
    // number) follows at once rather than making the follower unstable.
    const float releaseFrames = std::max(0.0f, timeMs * 0.001f * processor.subRate);
    for (std::size_t ch = 0; ch < processor.inputChannels; ++ch) {
        const float* re = processor.inputReal(ch);
        const float* im = processor.inputImag(ch);
        float* p = power.data();
        float* c = coefficient.data();
        float* level = levels[ch].data();
        float* stage = stageTwo[ch].data();
        for (std::size_t i = 0; i < n; ++i) p[i] = finitePower(re[i], im[i]);
        if (smoothing > 0.0f)
            smoothBands(n, static_cast<double>(smoothing) * static_cast<double>(processor.resolution), p);
        // Close to 1 when the power rises far above the envelope, else a
        // release over about releaseFrames frames.
        for (std::size_t i = 0; i < n; ++i) c[i] = -(p[i] / (1e-15f + level[i]));
        exponentialInPlace(c, n);
        for (std::size_t i = 0; i < n; ++i) c[i] = 1.0f / (releaseFrames * c[i] + 1.0f);
        for (std::size_t i = 0; i < n; ++i) {
            stage[i] += c[i] * (p[i] - stage[i]);
            level[i] = std::max(level[i] + c[i] * (stage[i] - level[i]), floor);
        }
    }
}

} // namespace zelvane
