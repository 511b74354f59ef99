#include "plugin/remote_controls.h"
#include "plugin/fixed_text.h"

#include "params/registries.h"

namespace zelvane {

namespace {

constexpr const char* kEngine = "engineConfig";
constexpr const char* kPeaks = "peaksConfig";
constexpr const char* kGains = "gainsConfig";

// The engine's five settings, which every effect's last page holds.
constexpr ParamKeyPath kLatency{kEngine, "latencyMs"};
constexpr ParamKeyPath kOverlap{kEngine, "overlap"};
constexpr ParamKeyPath kResolution{kEngine, "resolution"};
constexpr ParamKeyPath kIterations{kEngine, "iterationsLog2"};
constexpr ParamKeyPath kDirect{kEngine, "directCopy"};

constexpr const char* kMainSection = "Main";
constexpr const char* kEngineSection = "Engine";

constexpr RemoteControlPage enginePage(ParamKeyPath sixth = {}, ParamKeyPath seventh = {},
                                       ParamKeyPath eighth = {}) {
    return {kEngineSection,
            "Engine",
            {kLatency, kOverlap, kResolution, kIterations, kDirect, sixth, seventh, eighth}};
}

constexpr RemoteControlPage kPitchShifterPages[] = {
    {kMainSection,
     "Pitch",
     {{{"peakShifterConfig", "semitones"},
       {nullptr, "timbreCorrection"},
       {"timbreConfig", "smoothing"},
       {"peakShifterConfig", "tonalityLimit"},
       {kPeaks, "smoothing"},
       {kGains, "detailBoost"},
       {kGains, "transientReset"},
       {kGains, "transientBoost"}}}},
    enginePage({nullptr, "channelMode"}, {kGains, "phaseSmoothing"}),
};

constexpr RemoteControlPage kOctaverPages[] = {
    {kMainSection,
     "Octaves",
     {{{"octaves", "gainD2"},
       {"octaves", "gainD1"},
       {"octaves", "gainU1"},
       {"octaves", "gainU2"},
       {nullptr, "mix"},
       {nullptr, "sweep"}}}},
    enginePage(),
};

constexpr RemoteControlPage kCleanupPages[] = {
    {kMainSection, "Cleanup", {{{nullptr, "nrMode"}, {nullptr, "nrCleanup"}, {nullptr, "nrMix"}}}},
    enginePage(),
};

constexpr RemoteControlPage kChorusSpectralPages[] = {
    {kMainSection,
     "Chorus",
     {{{"chorusConfig", "detune"},
       {"chorusConfig", "width"},
       {"chorusConfig", "mix"},
       {"chorusConfig", "antiWarble"},
       {kPeaks, "smoothing"},
       {kGains, "detailBoost"},
       {kGains, "transientReset"},
       {kGains, "transientBoost"}}}},
    enginePage({kGains, "phaseSmoothing"}),
};

constexpr RemoteControlPage kChorusDetunePages[] = {
    {kMainSection,
     "Chorus",
     {{{"chorusConfig", "mix"},
       {"chorusConfig", "detune"},
       {"chorusConfig", "spin"},
       {"chorusConfig", "width"},
       {"chorusConfig", "crisp"}}}},
    enginePage(),
};

constexpr RemoteControlPage kTransientsPages[] = {
    {kMainSection,
     "Transients",
     {{{"gains", "attack"},
       {"gains", "body"},
       {"gains", "sustain"},
       {"envelopeConfig", "periodMs"},
       {"envelopeConfig", "smoothing"}}}},
    enginePage(),
};

constexpr RemoteControlPage kSwellPages[] = {
    {kMainSection,
     "Swell",
     {{{"swell", "time"}, {"swell", "sweep"}, {"swell", "focus"}, {"swell", "autoGain"}}}},
    enginePage(),
};

constexpr RemoteControlPage kDecayScalePages[] = {
    {kMainSection,
     "Decay",
     {{{"decay", "rt20"},
       {"decay", "factor"},
       {"decay", "rangeDb"},
       {"decay", "tonalLimit"},
       {"decay", "smoothing"}}}},
    enginePage(),
};

// Seventeen parameters on sixteen knobs: the transient boost, which the
// snapping rarely needs, is left to the host's list.
constexpr RemoteControlPage kFrequencySnapPages[] = {
    {kMainSection,
     "Chord",
     {{{"chordConfig", "mode"},
       {"chordConfig", "baseNote"},
       {"chordConfig", "snapSemitones"},
       {"chordConfig", "maxHz"},
       {"chordConfig", "hz3"},
       {"chordConfig", "hz5"},
       {kPeaks, "smoothing"},
       {kGains, "detailBoost"}}}},
    enginePage({nullptr, "channelMode"}, {kGains, "phaseSmoothing"}, {kGains, "transientReset"}),
};

constexpr RemoteControlPage kShepardDropPages[] = {
    {kMainSection,
     "Shepard",
     {{{nullptr, "semitones"},
       {"shepard", "octaveOverlap"},
       {"shepard", "sensitivity"},
       {"shepard", "smoothTime"}}}},
    enginePage(),
};

} // namespace

clap_id ParamKeyPath::id() const {
    std::uint32_t state = kCrc32Initial;
    if (block != nullptr) state = crc32Update(state, block, true);
    return ~crc32Update(state, key, true);
}

template <>
std::span<const RemoteControlPage> remoteControlPages<PitchShifterEffect>() {
    return kPitchShifterPages;
}
template <>
std::span<const RemoteControlPage> remoteControlPages<OctaverEffect>() {
    return kOctaverPages;
}
template <>
std::span<const RemoteControlPage> remoteControlPages<CleanupEffect>() {
    return kCleanupPages;
}
template <>
std::span<const RemoteControlPage> remoteControlPages<ChorusSpectralEffect>() {
    return kChorusSpectralPages;
}
template <>
std::span<const RemoteControlPage> remoteControlPages<ChorusDetuneEffect>() {
    return kChorusDetunePages;
}
template <>
std::span<const RemoteControlPage> remoteControlPages<TransientsEffect>() {
    return kTransientsPages;
}
template <>
std::span<const RemoteControlPage> remoteControlPages<SwellEffect>() {
    return kSwellPages;
}
template <>
std::span<const RemoteControlPage> remoteControlPages<DecayScaleEffect>() {
    return kDecayScalePages;
}
template <>
std::span<const RemoteControlPage> remoteControlPages<FrequencySnapEffect>() {
    return kFrequencySnapPages;
}
template <>
std::span<const RemoteControlPage> remoteControlPages<ShepardDropEffect>() {
    return kShepardDropPages;
}

bool describeRemoteControlPage(std::span<const RemoteControlPage> pages, std::uint32_t index,
                               clap_remote_controls_page& page) {
    if (index >= pages.size()) return false;
    const RemoteControlPage& layout = pages[index];
    copyName(page.section_name, layout.section);
    page.page_id = index + 1;
    copyName(page.page_name, layout.name);
    for (std::size_t knob = 0; knob < CLAP_REMOTE_CONTROLS_COUNT; ++knob) {
        const ParamKeyPath& control = layout.controls[knob];
        page.param_ids[knob] = control.empty() ? CLAP_INVALID_ID : control.id();
    }
    page.is_for_preset = false;
    return true;
}

} // namespace zelvane
