#include "effects/frequency_snap.h"

#include "params/limited_value.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <utility>

namespace zelvane {

namespace {

constexpr float kOctave = 12.0f;
// Pitches are measured from 440 Hz; 1/12 and 1/440 as their nearest floats.
constexpr float kA4Hz = 440.0f;
constexpr float kA4Pitch = 69.0f;
constexpr float kTwelfth = 0.083333336f;
constexpr float kPerA4Hz = 0.0022727272f;
// Third and fifth harmonic of 440 Hz, and the weights of those targets.
constexpr float kThirdOfA4Hz = 1320.0f;
constexpr float kFifthOfA4Hz = 2200.0f;
constexpr float kThirdWeight = 0.33333334f;
constexpr float kFifthWeight = 0.2f;
// Peaks above kPassShare·maxHz pass unchanged; the shift fades out from
// kFadeShare·maxHz, reaching none at the pass point (1/0.6 = 1.6666666).
constexpr float kPassShare = 1.4f;
constexpr float kFadeShare = 0.8f;
constexpr float kFadeSlope = 1.6666666f;
// A limit of 0 would divide by 0; this one still moves nothing audible.
constexpr float kSmallestSnap = 1e-6f;
// Unmoved peaks are split evenly between the two banks.
constexpr float kPassGain = 0.5f;
// Gains without a usable phase start a quarter turn apart.
constexpr float kUnitDiagonal = std::numbers::sqrt2_v<float> / 2.0f;
// Pitches no first frame is near, so the first frame never swaps.
constexpr float kNoUpPitch = -1000.0f;
constexpr float kNoDownPitch = 1000.0f;
// x + (−0) is x for every x, −0 included.
constexpr float kNoMoveHz = -0.0f;
// Velocity bytes to [0, 1]: 1/127.
constexpr float kPerVelocityStep = 0.007874016f;

// x²(3 − 2x).
float smoothStep(float x) { return x * x * (3.0f - 2.0f * x); }

// The gain turned by theta at unit magnitude, or `fallback` without a phase.
std::pair<float, float> turnedUnit(float re, float im, float theta, std::pair<float, float> fallback) {
    const float c = std::cos(theta);
    const float s = std::sin(theta);
    const float tr = re * c - im * s;
    const float ti = im * c + re * s;
    const float squared = tr * tr + ti * ti;
    if (!(squared > 1e-30f) || !std::isfinite(squared)) return fallback;
    const float norm = 1.0f / std::sqrt(squared);
    return {tr * norm, ti * norm};
}

// Doubles hz until it reaches `floor`; a value that cannot get there by
// doubling (zero, negative or not a number) stays as it is.
float raisedByOctaves(float hz, double floor) {
    while (hz > 0.0f && std::isfinite(hz) && static_cast<double>(hz) < floor) hz *= 2.0f;
    return hz;
}

float pitchOf(float hz) { return kOctave * std::log2(hz * kPerA4Hz + 1e-30f) + kA4Pitch; }

} // namespace

void FrequencySnapProcessor::resize() {
    // Every chord tone and note with its two harmonics.
    targets.reserve(3 * (kLargestChord + kHeldNoteCapacity));
    peaks.resize(bands);
    upBank.resize(*this);
    downBank.resize(*this);
    upPitch.resize(bands);
    downPitch.resize(bands);
    // A frame has at most bands / 2 + 1 peaks.
    placements.resize(bands / 2 + 1);
    semitonesFromA4.resize(bands / 2 + 1);
    nearest.resize(bands / 2 + 1);
}

void FrequencySnapProcessor::reset() {
    targets.resize(0);
    peaks.reset();
    upBank.reset();
    downBank.reset();
    std::fill(upPitch.begin(), upPitch.end(), kNoUpPitch);
    std::fill(downPitch.begin(), downPitch.end(), kNoDownPitch);
}

void FrequencySnapProcessor::processFrame() {
    peaks.update(*this, true);
    const float omega = 2.0f * std::numbers::pi_v<float> / subRate;
    const float snap = std::max(snapSemitones, kSmallestSnap);
    const std::size_t n = std::min(bands, upPitch.size());
    // All peaks are placed from last frame's banks before any band changes:
    // a peak reads only its own top band, which no other peak writes.
    const std::size_t count = std::min(peaks.peaks.size(), placements.size());
    for (std::size_t k = 0; k < count; ++k) {
        const float c = kOctave * std::log2(std::fabs(peaks.peaks[k].frequencyHz) / kA4Hz + 1e-30f);
        semitonesFromA4[k] = c;
        nearest.pitch[k] = c + kA4Pitch;
    }
    nearest.find(targets.data(), targets.size(), count, snap);
    // The peaks are placed a peak at a time while the banks' rises are
    // detected, which neither reads nor writes what the placing does, so
    // that the placing's work fills the wait on the rise smoothing's steps.
    struct Placing {
        FrequencySnapProcessor& processor;
        std::size_t next;
        std::size_t count;
        std::size_t n;
        float omega;
        float snap;
    } placing{*this, 0, count, n, omega, snap};
    const auto placeOne = [](void* context) {
        Placing& p = *static_cast<Placing*>(context);
        for (; p.next < p.count; ++p.next) {
            if (p.processor.peaks.peaks[p.next].peakBand >= p.n) continue;
            p.processor.placements[p.next] = p.processor.placePeak(p.next, p.omega, p.snap);
            ++p.next;
            return true;
        }
        p.processor.placeBands(p.n, p.count);
        return false;
    };
    MovedBands* const banks[] = {&upBank, &downBank};
    finishFrames(*this, peaks.energy, banks, 2, SideWork(placeOne, &placing));
    upBank.addToEveryOutput(*this, 1.0f);
    downBank.addToEveryOutput(*this, 1.0f);
}

SnapPlacement FrequencySnapProcessor::placePeak(std::size_t index, float omega, float snap) const {
    const SpectralPeak& peak = peaks.peaks[index];
    const std::size_t k = peak.peakBand;
    const float f = peak.frequencyHz;
    const float magnitudeHz = std::fabs(f);
    const float c = semitonesFromA4[index];
    const float pitch = nearest.pitch[index];

    if (magnitudeHz > kPassShare * maxHz) {
        return {kPassGain, 0.0f, kNoMoveHz, pitch, kPassGain, 0.0f, kNoMoveHz, pitch};
    }

    float up = nearest.up[index];
    float down = nearest.down[index];
    const float upDistance = nearest.upDistance[index];
    const float downDistance = nearest.downDistance[index];
    up = std::min(snap, up);
    down = std::max(-snap, down);
    if (magnitudeHz > kFadeShare * maxHz) {
        const float fade = 1.0f - (kFadeSlope / maxHz) * (magnitudeHz - kFadeShare * maxHz);
        up *= fade;
        down *= fade;
    }

    const float upPitchNow = c + up + kA4Pitch;
    const float downPitchNow = c + down + kA4Pitch;
    const float upHz = kA4Hz * std::exp2((c + up) / kOctave);
    const float downHz = kA4Hz * std::exp2((c + down) / kOctave);

    // Follow the previous bank whose pitch was nearest.
    const float lastUp = upPitch[k];
    const float lastDown = downPitch[k];
    const bool swap = std::fabs(up) < std::fabs(down)
                          ? std::fabs(upPitchNow - lastUp) > std::fabs(upPitchNow - lastDown)
                          : std::fabs(downPitchNow - lastDown) > std::fabs(downPitchNow - lastUp);
    const MovedBands& upSource = swap ? downBank : upBank;
    const MovedBands& downSource = swap ? upBank : downBank;
    auto [upRe, upIm] = turnedUnit(upSource.gainRe[k], upSource.gainIm[k], (upHz - f) * omega,
                                   {kUnitDiagonal, kUnitDiagonal});
    auto [downRe, downIm] = turnedUnit(downSource.gainRe[k], downSource.gainIm[k], (downHz - f) * omega,
                                       {kUnitDiagonal, -kUnitDiagonal});

    // Split by how near each candidate is.
    const float distanceSum = upDistance + downDistance;
    const float q = distanceSum > 0.0f ? upDistance / distanceSum : 0.5f;
    const float a = smoothStep((1.0f - up / snap) * (1.0f - smoothStep(q)));
    const float b = smoothStep((1.0f + down / snap) * smoothStep(q));
    const float upGain = (2.0f - a) * a;
    const float downGain = (2.0f - b) * b;
    return {upRe * upGain,     upIm * upGain,     upHz - magnitudeHz,   upPitchNow,
            downRe * downGain, downIm * downGain, downHz - magnitudeHz, downPitchNow};
}

void FrequencySnapProcessor::placeBands(std::size_t n, std::size_t count) {
    const float* hz = peaks.hz;
    // Plain row pointers, so the loops need not reload them after each store.
    float* upRe = upBank.gainRe.data();
    float* upIm = upBank.gainIm.data();
    float* upHz = upBank.movedHz.data();
    float* upPitches = upPitch.data();
    float* downRe = downBank.gainRe.data();
    float* downIm = downBank.gainIm.data();
    float* downHz = downBank.movedHz.data();
    float* downPitches = downPitch.data();
    auto placeBand = [&](std::size_t band, const SnapPlacement& place) {
        upRe[band] = place.upRe;
        upIm[band] = place.upIm;
        upHz[band] = place.upShiftHz + hz[band];
        upPitches[band] = place.upPitch;
        downRe[band] = place.downRe;
        downIm[band] = place.downIm;
        downHz[band] = place.downShiftHz + hz[band];
        downPitches[band] = place.downPitch;
    };
    if (peaks.mapsEveryBand(n, count)) {
        // Band by band through the analysis' map, four bands at a time: their
        // placements' rows turned into one row per field.
        static_assert(offsetof(SnapPlacement, upPitch) == 3 * sizeof(float) &&
                          offsetof(SnapPlacement, downRe) == 4 * sizeof(float) &&
                          offsetof(SnapPlacement, downPitch) == 7 * sizeof(float),
                      "each bank's four fields are read as one vector");
        const std::uint32_t* peakOf = peaks.peakOfBand.data();
        const SnapPlacement* place = placements.data();
        std::size_t band = 0;
        for (; band + 4 <= n; band += 4) {
            const SnapPlacement* p[] = {place + peakOf[band], place + peakOf[band + 1],
                                        place + peakOf[band + 2], place + peakOf[band + 3]};
            const __m128 bandHz = _mm_loadu_ps(hz + band);
            __m128 re = _mm_loadu_ps(&p[0]->upRe);
            __m128 im = _mm_loadu_ps(&p[1]->upRe);
            __m128 shift = _mm_loadu_ps(&p[2]->upRe);
            __m128 pitch = _mm_loadu_ps(&p[3]->upRe);
            _MM_TRANSPOSE4_PS(re, im, shift, pitch);
            _mm_storeu_ps(upRe + band, re);
            _mm_storeu_ps(upIm + band, im);
            _mm_storeu_ps(upHz + band, _mm_add_ps(shift, bandHz));
            _mm_storeu_ps(upPitches + band, pitch);
            re = _mm_loadu_ps(&p[0]->downRe);
            im = _mm_loadu_ps(&p[1]->downRe);
            shift = _mm_loadu_ps(&p[2]->downRe);
            pitch = _mm_loadu_ps(&p[3]->downRe);
            _MM_TRANSPOSE4_PS(re, im, shift, pitch);
            _mm_storeu_ps(downRe + band, re);
            _mm_storeu_ps(downIm + band, im);
            _mm_storeu_ps(downHz + band, _mm_add_ps(shift, bandHz));
            _mm_storeu_ps(downPitches + band, pitch);
        }
        for (; band < n; ++band) placeBand(band, place[peakOf[band]]);
        return;
    }
    for (std::size_t k = 0; k < count; ++k) {
        const SpectralPeak& peak = peaks.peaks[k];
        if (peak.peakBand >= n) continue;
        const std::size_t end = std::min<std::size_t>(peak.endBand, n);
        for (std::size_t band = peak.startBand; band < end; ++band) placeBand(band, placements[k]);
    }
}

bool FrequencySnapEffect::makeRoomForNote() {
    if (heldNotes.size() < std::min(kHeldNoteCapacity, heldNotes.capacity())) return true;
    const auto ended = std::remove_if(heldNotes.begin(), heldNotes.end(),
                                      [](const HeldNote& note) { return note.end != -1; });
    heldNotes.erase(ended, heldNotes.end());
    if (heldNotes.size() < std::min(kHeldNoteCapacity, heldNotes.capacity())) return true;
    if (heldNotes.empty()) return false;
    heldNotes.erase(heldNotes.begin());
    return true;
}

void FrequencySnapEffect::startNote(std::int64_t id, float key, float velocity, std::int64_t start) {
    if (!std::isfinite(key) || !makeRoomForNote()) return;
    const float weight = std::isnan(velocity) ? 0.0f : std::clamp(velocity, 0.0f, 1.0f);
    heldNotes.push_back({id, key, weight, start, -1});
}

void FrequencySnapEffect::endNote(std::int64_t id, std::int64_t end) {
    for (HeldNote& note : heldNotes) {
        if (note.id == id && note.end == -1) note.end = end;
    }
}

void FrequencySnapEffect::midiNote(std::uint8_t status, std::uint8_t key, std::uint8_t velocity,
                                   std::int64_t time) {
    const std::uint8_t kind = status & 0xF0;
    const std::int64_t id = anonymousNoteId(status & 0x0F, key);
    if (kind == 0x90 && velocity > 0) {
        startNote(id, static_cast<float>(key), static_cast<float>(velocity) * kPerVelocityStep, time);
    } else if (kind == 0x80 || kind == 0x90) {
        endNote(id, time);
    }
}

void FrequencySnapEffect::copyParameters(FrequencySnapProcessor& p) {
    p.peaks.smoothing = limitedCopy(peaksConfig.smoothing, peaksConfig.kSmoothingRange, p.peaks.smoothing);
    p.upBank.copySettings(gainsConfig);
    p.downBank.copySettings(gainsConfig);
    p.snapSemitones =
        limitedCopy(chordConfig.snapSemitones, chordConfig.kSnapSemitonesRange, p.snapSemitones);
    p.maxHz = limitedCopy(chordConfig.maxHz, chordConfig.kMaxHzRange, p.maxHz);
    buildTargets(p);
}

void FrequencySnapEffect::buildTargets(FrequencySnapProcessor& p) {
    BumpVector<SnapTarget>& targets = p.targets;
    targets.resize(0);
    const std::int32_t mode = chordConfig.mode.value;
    if (mode >= 0 && static_cast<std::size_t>(mode) < chordTables.size()) {
        const std::int64_t base = chordConfig.baseNote.value;
        for (const std::int32_t interval : chordTables[static_cast<std::size_t>(mode)]) {
            targets.pushBack({static_cast<float>((interval + base) % 12), 1.0f});
        }
    }

    // Held notes stay; notes ended before this block count this once.
    keptNotes.clear();
    for (HeldNote& note : heldNotes) {
        targets.pushBack({note.key, note.velocity});
        if (note.end == -1) {
            note.start = 0;
            keptNotes.push_back(note);
        }
    }
    std::swap(heldNotes, keptNotes);

    // Each chord tone and note also pulls through its third and fifth
    // harmonic, raised by octaves to at least hz3 and hz5.
    const double hz3 = limitedToRange(chordConfig.hz3.value, chordConfig.kHz3Range, 600.0);
    const double hz5 = limitedToRange(chordConfig.hz5.value, chordConfig.kHz5Range, 2000.0);
    const std::size_t count = targets.size();
    for (std::size_t i = 0; i < count; ++i) {
        const SnapTarget target = targets[i];
        const float ratio = std::exp2((target.pitch - kA4Pitch) * kTwelfth);
        const float third = raisedByOctaves(ratio * kThirdOfA4Hz, hz3);
        const float fifth = raisedByOctaves(ratio * kFifthOfA4Hz, hz5);
        targets.pushBack({pitchOf(third), target.weight * kThirdWeight});
        targets.pushBack({pitchOf(fifth), target.weight * kFifthWeight});
    }
}

void FrequencySnapEffect::fillAnalysis(FrequencySnapProcessor& p) {
    if (p.peaks.energy == nullptr) return;
    analysisSpectrum.fillRow(0, p.peaks.energy, p.bands);
    std::size_t row = 1;
    for (const MovedBands* bank : {&p.upBank, &p.downBank}) {
        std::vector<float>& values = analysisSpectrum.energyRow(row++);
        const std::size_t n = std::min(values.size(), p.bands);
        for (std::size_t i = 0; i < n; ++i) {
            const float re = bank->gainRe[i];
            const float im = bank->gainIm[i];
            values[i] = p.peaks.energy[i] * (re * re + im * im);
        }
    }
}

} // namespace zelvane
