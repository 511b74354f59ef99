#include "tests/support/clap_plugin_instance.h"

namespace zelvane::test {

const std::vector<std::string> kEffectIdTails = {
    "pitch-shifter-layer1", "octaver", "cleanup",     "chorus",         "chorus-detune",
    "transients",           "swell",   "decay-scale", "frequency-snap", "shepard-drop",
};

std::string pluginId(const std::string& idTail) { return "com.brindlecove.zelvane." + idTail; }

} // namespace zelvane::test
