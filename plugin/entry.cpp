// The library's CLAP entry point: `clap_entry` and the ten effects it registers.

#include "effects/chorus_detune.h"
#include "effects/chorus_spectral.h"
#include "effects/cleanup.h"
#include "effects/decay_scale.h"
#include "effects/frequency_snap.h"
#include "effects/octaver.h"
#include "effects/pitch_shifter.h"
#include "effects/shepard_drop.h"
#include "effects/swell.h"
#include "effects/transients.h"
#include "plugin/clap_abi.h"
#include "plugin/clap_plugin.h"
#include "plugin/plugin_factory.h"
#include "plugin/plugin_registry.h"

#include <cstddef>
#include <cstring>
#include <mutex>
#include <string_view>

#if defined(_WIN32)
#define ZELVANE_CLAP_EXPORT __declspec(dllexport)
#else
#define ZELVANE_CLAP_EXPORT __attribute__((visibility("default")))
#endif

namespace zelvane {

namespace {

// The maker's reverse-domain name, the first part of every plug-in id. Hosts
// save projects under these ids, so it never changes.
constexpr std::string_view kMakerIdPrefix = "com.brindlecove";

// Room for the longest id ("<prefix>.zelvane.pitch-shifter-layer1") and its NUL.
constexpr std::size_t kPluginIdCapacity = 64;

struct PluginId {
    char text[kPluginIdCapacity]{};
};

// "<prefix>.zelvane.<tail>", built at compile time so ids are static strings.
constexpr PluginId pluginId(std::string_view tail) {
    PluginId id;
    std::size_t length = 0;
    for (std::string_view part : {kMakerIdPrefix, std::string_view(".zelvane."), tail}) {
        for (char c : part) id.text[length++] = c;
    }
    return id;
}

constexpr PluginId kPitchShifterId = pluginId("pitch-shifter-layer1");
constexpr PluginId kOctaverId = pluginId("octaver");
constexpr PluginId kCleanupId = pluginId("cleanup");
constexpr PluginId kChorusSpectralId = pluginId("chorus");
constexpr PluginId kChorusDetuneId = pluginId("chorus-detune");
constexpr PluginId kTransientsId = pluginId("transients");
constexpr PluginId kSwellId = pluginId("swell");
constexpr PluginId kDecayScaleId = pluginId("decay-scale");
constexpr PluginId kFrequencySnapId = pluginId("frequency-snap");
constexpr PluginId kShepardDropId = pluginId("shepard-drop");

// The ten effects, in the order hosts list them. Features file each one in
// hosts' browsers; every effect runs stereo or mono.
void registerEffects(PluginRegistry& registry) {
    constexpr const char* effect = CLAP_PLUGIN_FEATURE_AUDIO_EFFECT;
    constexpr const char* stereo = CLAP_PLUGIN_FEATURE_STEREO;
    constexpr const char* mono = CLAP_PLUGIN_FEATURE_MONO;
    registry.add(kPitchShifterId.text, "Zelvane: Pitch Shifter",
                 "Transposes audio by up to two octaves in semitones, optionally keeping its "
                 "timbre in place.",
                 {effect, CLAP_PLUGIN_FEATURE_PITCH_SHIFTER, stereo, mono},
                 ClapPlugin<PitchShifterEffect>::create);
    registry.add(kOctaverId.text, "Zelvane: Octaver",
                 "Adds voices one and two octaves below and above the input, mixed with the dry "
                 "sound.",
                 {effect, CLAP_PLUGIN_FEATURE_PITCH_SHIFTER, stereo, mono},
                 ClapPlugin<OctaverEffect>::create);
    registry.add(kCleanupId.text, "Zelvane (WIP): Cleanup",
                 "Reduces steady background noise against a learnt or adapting noise profile.",
                 {effect, CLAP_PLUGIN_FEATURE_RESTORATION, stereo, mono}, ClapPlugin<CleanupEffect>::create);
    registry.add(kChorusSpectralId.text, "Zelvane: Chorus (Spectral)",
                 "A chorus that gives every spectral peak its own slowly wandering detune and "
                 "level.",
                 {effect, CLAP_PLUGIN_FEATURE_CHORUS, stereo, mono},
                 ClapPlugin<ChorusSpectralEffect>::create);
    registry.add(kChorusDetuneId.text, "Zelvane: Chorus (Pitch-Shifter)",
                 "A chorus of three pitch-shifted copies of the input, swept by one oscillator "
                 "and spread across the outputs.",
                 {effect, CLAP_PLUGIN_FEATURE_CHORUS, stereo, mono}, ClapPlugin<ChorusDetuneEffect>::create);
    registry.add(kTransientsId.text, "Zelvane: Transients",
                 "Sets the level of the attack, body and sustain of sounds, band by band.",
                 {effect, CLAP_PLUGIN_FEATURE_TRANSIENT_SHAPER, stereo, mono},
                 ClapPlugin<TransientsEffect>::create);
    registry.add(kSwellId.text, "Zelvane: Swell", "Softens onsets band by band so that sounds swell in.",
                 {effect, CLAP_PLUGIN_FEATURE_TRANSIENT_SHAPER, stereo, mono},
                 ClapPlugin<SwellEffect>::create);
    registry.add(kDecayScaleId.text, "Zelvane (Bespoke Effect Example): Decay Scale",
                 "Makes tonal sounds die away faster or slower than they do.",
                 {effect, CLAP_PLUGIN_FEATURE_TRANSIENT_SHAPER, stereo, mono},
                 ClapPlugin<DecayScaleEffect>::create);
    registry.add(kFrequencySnapId.text, "Zelvane (Bespoke Effect Example): Frequency Snap",
                 "Pulls the partials of the input towards the notes of a chord, chosen or played.",
                 {effect, CLAP_PLUGIN_FEATURE_PITCH_CORRECTION, stereo, mono},
                 ClapPlugin<FrequencySnapEffect>::create);
    registry.add(kShepardDropId.text, "Zelvane (Bespoke Effect Example): Shepard Drop",
                 "Transposes the input in a pitch that can fall or rise without end, like a "
                 "Shepard tone.",
                 {effect, CLAP_PLUGIN_FEATURE_PITCH_SHIFTER, stereo, mono},
                 ClapPlugin<ShepardDropEffect>::create);
}

constexpr std::size_t kEffectCount = 10;

PluginRegistry registry;
std::once_flag registryFilled;

// Fills the registry once; later calls, with or without deinit between, find
// it filled and change nothing. A host that calls init from two threads at
// once still gets one registration.
bool CLAP_ABI entryInit(const char*) noexcept {
    try {
        std::call_once(registryFilled, [] {
            try {
                registry.features.reserve(kEffectCount);
                registry.descriptors.reserve(kEffectCount);
                registry.creators.reserve(kEffectCount);
                registerEffects(registry);
            } catch (...) {
                registry = PluginRegistry{};
                throw;
            }
        });
        return true;
    } catch (...) {
        return false;
    }
}

// The registry stays valid until unload: instances point at its descriptors.
void CLAP_ABI entryDeinit() noexcept {}

const void* CLAP_ABI entryGetFactory(const char* factoryId) noexcept {
    if (factoryId == nullptr || std::strcmp(factoryId, CLAP_PLUGIN_FACTORY_ID) != 0) return nullptr;
    return &PluginFactory::of(registry).clapFactory;
}

} // namespace

} // namespace zelvane

extern "C" ZELVANE_CLAP_EXPORT const zelvane::clap_plugin_entry clap_entry = {
    .clap_version = zelvane::CLAP_VERSION,
    .init = zelvane::entryInit,
    .deinit = zelvane::entryDeinit,
    .get_factory = zelvane::entryGetFactory,
};
