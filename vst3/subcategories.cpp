#include "vst3/subcategories.h"

#include "plugin/clap_abi.h"

#include <cstring>
#include <vector>

namespace zelvane::vst3 {

namespace {

struct FeatureName {
    const char* clap;
    const char* vst3;
};

// The features the effects use, with VST3's names for them.
constexpr FeatureName kFeatureNames[] = {
    {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, "Fx"},           {CLAP_PLUGIN_FEATURE_PITCH_SHIFTER, "Pitch Shift"},
    {CLAP_PLUGIN_FEATURE_RESTORATION, "Restoration"},   {CLAP_PLUGIN_FEATURE_CHORUS, "Modulation"},
    {CLAP_PLUGIN_FEATURE_TRANSIENT_SHAPER, "Dynamics"},
};

// PClassInfo2's subcategory field less its NUL.
constexpr std::size_t kLongest = 127;

} // namespace

std::string subcategoriesOf(const char* const* features) {
    std::vector<const char*> names;
    for (const char* const* feature = features; feature != nullptr && *feature != nullptr; ++feature) {
        for (const FeatureName& known : kFeatureNames) {
            if (std::strcmp(*feature, known.clap) != 0) continue;
            bool seen = false;
            for (const char* name : names) seen = seen || std::strcmp(name, known.vst3) == 0;
            if (!seen) names.push_back(known.vst3);
        }
    }
    std::string text;
    for (const char* name : names) {
        const std::size_t added = (text.empty() ? 0 : 1) + std::strlen(name);
        if (text.size() + added > kLongest) break;
        if (!text.empty()) text += '|';
        text += name;
    }
    return text;
}

} // namespace zelvane::vst3
