#pragma once

#include "plugin/clap_abi.h"
#include "render/effect_catalog.h"

#include <string>
#include <vector>

namespace zelvane {

// The short name (as --list shows it) of the effect whose saved states carry
// `stateName`, which three effects spell otherwise than their display name;
// empty when no effect's do. Asks an instance of each effect, so it is for
// a refusal's message, not for every render.
std::string effectSavingStatesNamed(const clap_plugin_factory& factory,
                                    const std::vector<EffectListing>& effects, const std::string& stateName);

} // namespace zelvane
