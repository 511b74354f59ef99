// AdapterInstance as IEditController: parameters, their texts, the handler
// and the editor view.

#include "vst3/adapter_instance.h"
#include "vst3/plug_view.h"
#include "vst3/utf16.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

namespace zelvane::vst3 {

namespace {

// Room for a display text, its NUL included.
constexpr std::uint32_t kTextCapacity = 256;
// The longest text a host may hand us, in UTF-16 units; a String128 holds 128.
constexpr std::size_t kLongestHostText = 1024;

bool isNormalized(ParamValue value) { return value >= 0.0 && value <= 1.0; }

} // namespace

// One object is component and controller: the component state it is handed
// is the one it already holds.
tresult AdapterInstance::setComponentState(IBStream* state) noexcept {
    return state != nullptr ? kResultOk : kInvalidArgument;
}

tresult AdapterInstance::loadControllerState(IBStream* state) noexcept {
    return state != nullptr ? kResultOk : kInvalidArgument;
}

tresult AdapterInstance::saveControllerState(IBStream* state) noexcept {
    return state != nullptr ? kResultOk : kInvalidArgument;
}

int32 AdapterInstance::getParameterCount() noexcept {
    serviceMainThread();
    return static_cast<int32>(paramMap_.size());
}

tresult AdapterInstance::getParameterInfo(int32 paramIndex, ParameterInfo& info) noexcept {
    if (paramIndex < 0 || static_cast<std::size_t>(paramIndex) >= paramMap_.size()) return kInvalidArgument;
    info = ParamMap::describe(paramMap_[static_cast<std::size_t>(paramIndex)]);
    return kResultOk;
}

tresult AdapterInstance::getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                               String128 string) noexcept {
    const MappedParam* param = paramMap_.find(id);
    if (param == nullptr || string == nullptr || !isNormalized(valueNormalized)) return kInvalidArgument;
    char text[kTextCapacity] = {};
    if (params_->value_to_text == nullptr ||
        !params_->value_to_text(plugin_, param->info.id, ParamMap::toPlain(*param, valueNormalized), text,
                                kTextCapacity))
        return kResultFalse;
    text[kTextCapacity - 1] = 0;
    utf8ToUtf16(text, string, 128);
    return kResultOk;
}

tresult AdapterInstance::getParamValueByString(ParamID id, TChar* string,
                                               ParamValue& valueNormalized) noexcept {
    const MappedParam* param = paramMap_.find(id);
    if (param == nullptr || string == nullptr) return kInvalidArgument;
    try {
        const std::string text = utf16ToUtf8(string, kLongestHostText);
        double plain = 0.0;
        if (params_->text_to_value == nullptr ||
            !params_->text_to_value(plugin_, param->info.id, text.c_str(), &plain))
            return kResultFalse;
        valueNormalized = ParamMap::toNormalized(*param, plain);
        return kResultOk;
    } catch (...) {
        return kOutOfMemory;
    }
}

// An id no parameter has maps nothing: the value comes back as it went in.
ParamValue AdapterInstance::normalizedParamToPlain(ParamID id, ParamValue valueNormalized) noexcept {
    const MappedParam* param = paramMap_.find(id);
    return param != nullptr ? ParamMap::toPlain(*param, valueNormalized) : valueNormalized;
}

ParamValue AdapterInstance::plainParamToNormalized(ParamID id, ParamValue plainValue) noexcept {
    const MappedParam* param = paramMap_.find(id);
    return param != nullptr ? ParamMap::toNormalized(*param, plainValue) : plainValue;
}

ParamValue AdapterInstance::getParamNormalized(ParamID id) noexcept {
    serviceMainThread();
    const MappedParam* param = paramMap_.find(id);
    double plain = 0.0;
    if (param == nullptr || params_->get_value == nullptr ||
        !params_->get_value(plugin_, param->info.id, &plain))
        return 0.0;
    return ParamMap::toNormalized(*param, plain);
}

// While the plug-in is inactive the value goes in at once through its flush;
// while active the host sends the same value with the next block.
tresult AdapterInstance::setParamNormalized(ParamID id, ParamValue value) noexcept {
    const MappedParam* param = paramMap_.find(id);
    if (param == nullptr || !isNormalized(value)) return kInvalidArgument;
    if (active_ || !onMainThread()) return kResultOk;
    const clap_event_param_value event = ParamMap::valueEvent(*param, value, 0);
    const clap_input_events one{
        .ctx = const_cast<clap_event_param_value*>(&event),
        .size = [](const clap_input_events*) noexcept -> std::uint32_t { return 1; },
        .get = [](const clap_input_events* list, std::uint32_t index) noexcept -> const clap_event_header* {
            return index == 0 ? static_cast<const clap_event_header*>(list->ctx) : nullptr;
        },
    };
    flushInactive(&one);
    serviceMainThread();
    return kResultOk;
}

tresult AdapterInstance::setComponentHandler(IComponentHandler* handler) noexcept {
    if (handler == handler_) return kResultOk;
    if (handler != nullptr) handler->addRef();
    if (handler_ != nullptr) handler_->release();
    handler_ = handler;
    serviceMainThread();
    return kResultOk;
}

// A view exists only when the plug-in's gui can make one for this system's
// window; otherwise hosts show their own generic editor.
IPlugView* AdapterInstance::createView(FIDString name) noexcept {
    if (plugin_ == nullptr || name == nullptr || std::strcmp(name, kEditorViewName) != 0) return nullptr;
    serviceMainThread();
    const auto* gui = pluginExtension<clap_plugin_gui>(CLAP_EXT_GUI);
    if (gui == nullptr) return nullptr;
    if (!gui->is_api_supported(plugin_, PlugView::kWindowApi, false) ||
        !gui->create(plugin_, PlugView::kWindowApi, false))
        return nullptr;
    auto* view = new (std::nothrow) PlugView(*this, *plugin_, *gui);
    if (view == nullptr) gui->destroy(plugin_);
    return view;
}

} // namespace zelvane::vst3
