/*
 * Returns the first listed effect whose freshly made instance saves a state named `stateName`,
 * building an EffectSession for each effect in turn until one matches.
 */
#include "render/program/state_owner.h"

#include "render/effect_session.h"
#include "render/program/saved_state_check.h"

namespace zelvane {

std::string effectSavingStatesNamed(const clap_plugin_factory& factory,
                                    const std::vector<EffectListing>& effects, const std::string& stateName) {
    for (const EffectListing& effect : effects) {
        if (savedStateName(EffectSession(factory, effect.id).saveState()) == stateName)
            return effect.shortName;
    }
    return {};
}

} // namespace zelvane
