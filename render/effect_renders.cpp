#include "render/effect_renders.h"

#include "render/render_error.h"

namespace zelvane {

ParamChange changeOf(const ParamCatalog& params, const NamedSetting& setting, std::size_t frame) {
    const ParamListing& param = params.find(setting.first);
    return {.frame = frame, .id = param.info.id, .value = params.valueOfText(param, setting.second)};
}

EffectRenders::EffectRenders(const std::string& pluginPath)
    : library_(pluginPath), factory_(library_.initFactory()) {
    if (factory_ == nullptr)
        throw RenderError(RenderFailure::Plugin, pluginPath + " offers no plug-in factory");
    effects_ = listEffects(*factory_);
}

AudioChannels EffectRenders::render(const std::string& effect, const AudioChannels& input, double sampleRate,
                                    const std::vector<NamedSetting>& settings,
                                    const std::vector<TimedSetting>& later) {
    EffectSession session(*factory_, findEffect(effects_, effect).id);
    RenderOptions options;
    for (const NamedSetting& setting : settings)
        options.changes.push_back(changeOf(session.params(), setting));
    for (const TimedSetting& timed : later) {
        options.changes.push_back(changeOf(session.params(), timed.setting, timed.frame));
    }
    AudioChannels output = session.render(input, sampleRate, options);
    latency_ = session.latency();
    return output;
}

} // namespace zelvane
