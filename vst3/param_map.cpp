#include "vst3/param_map.h"

#include "vst3/utf16.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zelvane::vst3 {

namespace {

// The title of `param` among `params`: its name, qualified with its module
// where another parameter has the same name.
std::string titleAmong(const MappedParam& param, const std::vector<MappedParam>& params) {
    const std::string name = param.info.name;
    const std::string module = param.info.module;
    const bool repeated = std::any_of(params.begin(), params.end(), [&](const MappedParam& other) {
        return &other != &param && name == other.info.name;
    });
    return repeated && !module.empty() ? module + ": " + name : name;
}

} // namespace

void ParamMap::build(const clap_plugin* plugin, const clap_plugin_params* params) {
    params_.clear();
    byId_.clear();
    units_ = UnitTree();
    if (params == nullptr || params->count == nullptr || params->get_info == nullptr) return;
    const std::uint32_t count = params->count(plugin);
    params_.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        MappedParam param{};
        if (!params->get_info(plugin, i, &param.info)) continue;
        if (!(param.info.max_value >= param.info.min_value) || !std::isfinite(param.info.min_value) ||
            !std::isfinite(param.info.max_value))
            continue;
        param.info.name[sizeof param.info.name - 1] = 0;
        param.info.module[sizeof param.info.module - 1] = 0;
        param.unitId = units_.unitOf(param.info.module);
        param.id = vst3ParamId(param.info.id);
        if (param.info.flags & CLAP_PARAM_IS_STEPPED) {
            const double steps = std::round(param.info.max_value - param.info.min_value);
            param.stepCount = static_cast<int32>(std::clamp(steps, 1.0, 1e9));
        }
        params_.push_back(param);
    }
    for (MappedParam& param : params_) param.title = titleAmong(param, params_);
    byId_.resize(params_.size());
    for (std::size_t i = 0; i < byId_.size(); ++i) byId_[i] = i;
    std::stable_sort(byId_.begin(), byId_.end(),
                     [this](std::size_t a, std::size_t b) { return params_[a].id < params_[b].id; });
}

const MappedParam* ParamMap::find(ParamID id) const {
    const auto at =
        std::lower_bound(byId_.begin(), byId_.end(), id,
                         [this](std::size_t index, ParamID wanted) { return params_[index].id < wanted; });
    if (at == byId_.end() || params_[*at].id != id) return nullptr;
    return &params_[*at];
}

ParameterInfo ParamMap::describe(const MappedParam& param) {
    ParameterInfo info{};
    info.id = param.id;
    utf8ToUtf16(param.title.c_str(), info.title, std::size(info.title));
    utf8ToUtf16(param.title.c_str(), info.shortTitle, std::size(info.shortTitle));
    // The display texts carry their own units.
    info.units[0] = 0;
    info.stepCount = param.stepCount;
    info.defaultNormalizedValue = toNormalized(param, param.info.default_value);
    info.unitId = param.unitId;
    const std::uint32_t flags = param.info.flags;
    if (flags & CLAP_PARAM_IS_AUTOMATABLE) info.flags |= ParameterInfo::kCanAutomate;
    if (flags & CLAP_PARAM_IS_READONLY) info.flags |= ParameterInfo::kIsReadOnly;
    if (flags & CLAP_PARAM_IS_HIDDEN) info.flags |= ParameterInfo::kIsHidden;
    if (flags & CLAP_PARAM_IS_PERIODIC) info.flags |= ParameterInfo::kIsWrapAround;
    if (flags & CLAP_PARAM_IS_BYPASS) info.flags |= ParameterInfo::kIsBypass;
    if (flags & CLAP_PARAM_IS_STEPPED) info.flags |= ParameterInfo::kIsList;
    return info;
}

clap_event_param_value ParamMap::valueEvent(const MappedParam& param, ParamValue normalized,
                                            std::uint32_t time) {
    return clap_event_param_value{
        .header = {.size = sizeof(clap_event_param_value),
                   .time = time,
                   .space_id = CLAP_CORE_EVENT_SPACE_ID,
                   .type = CLAP_EVENT_PARAM_VALUE,
                   .flags = 0},
        .param_id = param.info.id,
        .cookie = param.info.cookie,
        .note_id = -1,
        .port_index = -1,
        .channel = -1,
        .key = -1,
        .value = toPlain(param, normalized),
    };
}

double ParamMap::toPlain(const MappedParam& param, ParamValue normalized) {
    const double unit = std::isnan(normalized) ? 0.0 : std::clamp(normalized, 0.0, 1.0);
    const double min = param.info.min_value;
    if (param.stepCount > 0) {
        // Each step owns an equal share of [0, 1]; 1 itself is the last step.
        const double step = std::min<double>(param.stepCount, std::floor(unit * (param.stepCount + 1)));
        return min + step;
    }
    return min + unit * (param.info.max_value - min);
}

ParamValue ParamMap::toNormalized(const MappedParam& param, double plain) {
    const double min = param.info.min_value;
    const double span = param.info.max_value - min;
    if (!(span > 0.0) || std::isnan(plain)) return 0.0;
    if (param.stepCount > 0) plain = min + std::round(plain - min);
    return std::clamp((plain - min) / span, 0.0, 1.0);
}

} // namespace zelvane::vst3
