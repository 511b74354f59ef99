#pragma once

#include "quality/material.h"
#include "render/effect_catalog.h"
#include "render/effect_session.h"
#include "tests/support/clap_library.h"

#include <string>
#include <utility>
#include <vector>

namespace zelvane::test {

// A setting by parameter name and text, as the renderer's --set takes it.
using NamedSetting = std::pair<std::string, std::string>;
// A setting that takes effect at a frame of the render.
struct TimedSetting {
    std::size_t frame;
    NamedSetting setting;
};

// Renders material through an effect of the built zelvane.clap, loaded as a
// host loads it, with the output aligned with the input (latency
// compensated): what the renderer does with a file.
class PluginRenders {
public:
    PluginRenders();

    AudioChannels render(const std::string& effect, const AudioChannels& input,
                         const std::vector<NamedSetting>& settings,
                         const std::vector<TimedSetting>& later = {});

    // One channel in, one out.
    std::vector<float> renderMono(const std::string& effect, const std::vector<float>& input,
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

// Pitch Shifter's settings for a shift.
std::vector<NamedSetting> shiftBy(int semitones);

} // namespace zelvane::test
