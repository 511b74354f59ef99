#pragma once

#include "plugin/clap_abi.h"

#include <string>
#include <string_view>
#include <vector>

namespace zelvane {

// One effect the factory lists: its id, display name and the short name the
// command line knows it by ("Zelvane: Chorus (Spectral)" is
// "chorus-spectral").
struct EffectListing {
    std::string id;
    std::string name;
    std::string shortName;
};

// The factory's effects in its order.
std::vector<EffectListing> listEffects(const clap_plugin_factory& factory);

// The short name of a display name: the part after the last ": ", lower
// case, every run of other characters than letters and digits one '-'.
std::string shortEffectName(std::string_view displayName);

// The effect named by its short name or id, case ignored. Throws a
// RenderError naming the nearest short names when none is.
const EffectListing& findEffect(const std::vector<EffectListing>& effects, std::string_view name);

} // namespace zelvane
