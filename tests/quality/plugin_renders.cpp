#include "tests/quality/plugin_renders.h"

#include <stdexcept>

namespace zelvane::test {

PluginRenders::PluginRenders() : factory_(library_.initFactory()) {
    if (factory_ == nullptr) throw std::runtime_error("zelvane.clap offers no factory");
    effects_ = listEffects(*factory_);
}

AudioChannels PluginRenders::render(const std::string& effect, const AudioChannels& input,
                                    const std::vector<NamedSetting>& settings,
                                    const std::vector<TimedSetting>& later) {
    EffectSession session(*factory_, findEffect(effects_, effect).id);
    const ParamCatalog& params = session.params();
    RenderOptions options;
    auto change = [&](std::size_t frame, const NamedSetting& setting) {
        const ParamListing& param = params.find(setting.first);
        options.changes.push_back({frame, param.info.id, params.valueOfText(param, setting.second)});
    };
    for (const NamedSetting& setting : settings) change(0, setting);
    for (const TimedSetting& timed : later) change(timed.frame, timed.setting);
    AudioChannels output = session.render(input, quality::kSampleRate, options);
    latency_ = session.latency();
    return output;
}

std::vector<float> PluginRenders::renderMono(const std::string& effect, const std::vector<float>& input,
                                             const std::vector<NamedSetting>& settings,
                                             const std::vector<TimedSetting>& later) {
    return render(effect, {input}, settings, later)[0];
}

std::vector<NamedSetting> shiftBy(int semitones) { return {{"semitones", std::to_string(semitones)}}; }

} // namespace zelvane::test
