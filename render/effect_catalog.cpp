#include "render/effect_catalog.h"

#include "render/nearest_names.h"
#include "render/printable_text.h"
#include "render/render_error.h"

namespace zelvane {

std::vector<EffectListing> listEffects(const clap_plugin_factory& factory) {
    std::vector<EffectListing> effects;
    for (std::uint32_t i = 0; i < factory.get_plugin_count(&factory); ++i) {
        const clap_plugin_descriptor* descriptor = factory.get_plugin_descriptor(&factory, i);
        if (descriptor == nullptr || descriptor->id == nullptr || descriptor->name == nullptr) continue;
        // Whatever the plug-in calls an effect is printed: a name that runs
        // on is cut for the listing.
        effects.push_back(
            {descriptor->id, cutName(descriptor->name), cutName(shortEffectName(descriptor->name))});
    }
    return effects;
}

std::string shortEffectName(std::string_view displayName) {
    const std::size_t colon = displayName.rfind(": ");
    if (colon != std::string_view::npos) displayName.remove_prefix(colon + 2);
    std::string name;
    bool gap = false;
    for (const char c : lowerCase(displayName)) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            if (gap && !name.empty()) name += '-';
            name += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    return name;
}

const EffectListing& findEffect(const std::vector<EffectListing>& effects, std::string_view name) {
    const std::string key = lowerCase(name);
    for (const EffectListing& effect : effects) {
        if (key == effect.shortName || key == lowerCase(effect.id)) return effect;
    }
    std::vector<std::string> names;
    for (const EffectListing& effect : effects) names.push_back(effect.shortName);
    throw RenderError(RenderFailure::Usage, "unknown effect \"" + std::string(name) + "\"" +
                                                didYouMean(nearestNames(name, names)) +
                                                " (zelvane-render --list shows them all)");
}

} // namespace zelvane
