#pragma once

#include "render/clap_library.h"
#include "render/effect_catalog.h"
#include "render/effect_session.h"

#include <string>
#include <utility>
#include <vector>

namespace zelvane {

// A setting by parameter name (or id) and text, as --set takes it.
using NamedSetting = std::pair<std::string, std::string>;
// A setting that takes effect at a frame of the render.
struct TimedSetting {
    std::size_t frame;
    NamedSetting setting;
};

// The change a named setting makes at a frame. Throws a RenderError for an
// unknown name or a value the parameter does not take.
ParamChange changeOf(const ParamCatalog& params, const NamedSetting& setting, std::size_t frame = 0);

// Renders sound through effects of one plug-in library, loaded as a host
// loads it, each named by its short name and set up by named settings, with
// the output aligned with the input: what the renderer does with a file,
// for programs that measure it. Throws RenderError.
class EffectRenders {
public:
    explicit EffectRenders(const std::string& pluginPath);

    AudioChannels render(const std::string& effect, const AudioChannels& input, double sampleRate,
                         const std::vector<NamedSetting>& settings,
                         const std::vector<TimedSetting>& later = {});

    // The latency of the last render.
    std::uint32_t latency() const { return latency_; }

private:
    ClapLibrary library_;
    const clap_plugin_factory* factory_;
    std::vector<EffectListing> effects_;
    std::uint32_t latency_ = 0;
};

} // namespace zelvane
