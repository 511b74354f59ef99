// AdapterInstance: lifecycle, interfaces, and the CLAP host the plug-in sees.

#include "vst3/adapter_instance.h"

#include "vst3/plug_view.h"

#include <cstring>

namespace zelvane::vst3 {

namespace {

bool sameUid(const char* iid, const Uid& uid) { return std::memcmp(iid, uid.data(), uid.size()) == 0; }

// What the host's name fields say of the adapter.
constexpr char kHostName[] = "Zelvane VST3 adapter";
constexpr char kHostVendor[] = "Brindlecove Audio";
constexpr char kHostVersion[] = "1.0.0";
constexpr char kNoText[] = "";

} // namespace

AdapterInstance::AdapterInstance(const clap_plugin_factory& factory, std::string clapId)
    : factory_(factory), clapId_(std::move(clapId)), mainThread_(std::this_thread::get_id()),
      clapHost_{
          .clap_version = CLAP_VERSION,
          .host_data = this,
          .name = kHostName,
          .vendor = kHostVendor,
          .url = kNoText,
          .version = kHostVersion,
          .get_extension = [](const clap_host* host,
                              const char* id) noexcept { return of(host).hostExtension(id); },
          .request_restart = [](const clap_host* host) noexcept { of(host).markLatencyCheck(); },
          .request_process = [](const clap_host*) noexcept {},
          .request_callback = [](const clap_host* host) noexcept { of(host).callbackRequested_.store(true); },
      },
      hostParams_{
          .rescan = [](const clap_host*, std::uint32_t) noexcept {},
          .clear = [](const clap_host*, clap_id, std::uint32_t) noexcept {},
          .request_flush = [](const clap_host* host) noexcept { of(host).flushRequested_.store(true); },
      },
      hostLatency_{
          .changed = [](const clap_host* host) noexcept { of(host).markLatencyCheck(); },
      },
      // The plug-in tells from the audio thread; the host hears of it on
      // the main thread.
      hostTail_{
          .changed = [](const clap_host* host) noexcept { of(host).tailCheckDue_.store(true); },
      },
      hostTimerSupport_{
          .register_timer =
              [](const clap_host* host, std::uint32_t periodMs, clap_id* id) noexcept {
                  AdapterInstance& self = of(host);
                  if (id == nullptr || !self.onMainThread()) return false;
                  try {
                      return self.timers_.add(periodMs, *id);
                  } catch (...) {
                      return false;
                  }
              },
          .unregister_timer =
              [](const clap_host* host, clap_id id) noexcept {
                  AdapterInstance& self = of(host);
                  return self.onMainThread() && self.timers_.remove(id);
              },
      },
      // A VST3 host has no way to hear that the editor went, so the view
      // opens it again at the next tick; a new size goes to the host through
      // the view in its window.
      hostGui_{
          .resize_hints_changed = [](const clap_host*) noexcept {},
          .request_resize =
              [](const clap_host* host, std::uint32_t width, std::uint32_t height) noexcept {
                  PlugView* view = of(host).attachedView_;
                  return view != nullptr && view->requestResize(width, height);
              },
          .request_show = [](const clap_host*) noexcept { return false; },
          .request_hide = [](const clap_host*) noexcept { return false; },
          .closed = [](const clap_host* host, bool) noexcept { of(host).editorClosed_ = true; },
      },
      // The plug-in's gesture and value reports, turned into VST3 edits on
      // their way to the main thread. A full queue refuses, and the plug-in
      // keeps the report due.
      pluginOutput_{
          .ctx = this,
          .try_push =
              [](const clap_output_events* list, const clap_event_header* event) noexcept {
                  auto& self = *static_cast<AdapterInstance*>(list->ctx);
                  if (event == nullptr || event->space_id != CLAP_CORE_EVENT_SPACE_ID) return true;
                  ParamEdit edit{};
                  if ((event->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ||
                       event->type == CLAP_EVENT_PARAM_GESTURE_END) &&
                      event->size >= sizeof(clap_event_param_gesture)) {
                      const auto& gesture = *reinterpret_cast<const clap_event_param_gesture*>(event);
                      edit.kind = event->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ? ParamEdit::Kind::Begin
                                                                                : ParamEdit::Kind::End;
                      edit.id = vst3ParamId(gesture.param_id);
                  } else if (event->type == CLAP_EVENT_PARAM_VALUE &&
                             event->size >= sizeof(clap_event_param_value)) {
                      const auto& value = *reinterpret_cast<const clap_event_param_value*>(event);
                      const MappedParam* param = self.paramMap_.find(vst3ParamId(value.param_id));
                      if (param == nullptr) return true;
                      edit.kind = ParamEdit::Kind::Perform;
                      edit.id = param->id;
                      edit.normalized = ParamMap::toNormalized(*param, value.value);
                  } else {
                      return true; // nothing else is meant for a VST3 host
                  }
                  return self.edits_.push(edit);
              },
      },
      timers_(
          [](void* context, clap_id id) {
              auto& self = *static_cast<AdapterInstance*>(context);
              if (id == HostTimers::kTickId) {
                  self.serviceMainThread();
              } else if (self.timerSupport_ != nullptr && self.timerSupport_->on_timer != nullptr) {
                  self.timerSupport_->on_timer(self.plugin_, id);
              }
          },
          this) {}

AdapterInstance::~AdapterInstance() { terminate(); }

AdapterInstance& AdapterInstance::of(const clap_host* host) {
    return *static_cast<AdapterInstance*>(host->host_data);
}

const void* AdapterInstance::hostExtension(const char* id) const {
    if (id == nullptr) return nullptr;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &hostParams_;
    if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &hostLatency_;
    if (std::strcmp(id, CLAP_EXT_TAIL) == 0) return &hostTail_;
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &hostTimerSupport_;
    if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &hostGui_;
    return nullptr;
}

// ---- FUnknown -------------------------------------------------------------------

tresult AdapterInstance::queryInterface(const TUID iid, void** obj) noexcept {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (iid == nullptr) return kInvalidArgument;
    if (sameUid(iid, kFUnknownIid) || sameUid(iid, kIPluginBaseIid) || sameUid(iid, kIComponentIid)) {
        *obj = static_cast<IComponent*>(this);
    } else if (sameUid(iid, kIAudioProcessorIid)) {
        *obj = static_cast<IAudioProcessor*>(this);
    } else if (sameUid(iid, kIEditControllerIid)) {
        *obj = static_cast<IEditController*>(this);
    } else if (sameUid(iid, kIUnitInfoIid)) {
        *obj = static_cast<IUnitInfo*>(this);
    } else if (sameUid(iid, kIProcessContextRequirementsIid)) {
        *obj = static_cast<IProcessContextRequirements*>(this);
    } else {
        return kNoInterface;
    }
    addRef();
    return kResultOk;
}

uint32 AdapterInstance::addRef() noexcept { return ++references_; }

uint32 AdapterInstance::release() noexcept {
    const uint32 left = --references_;
    if (left == 0) delete this;
    return left;
}

// ---- IPluginBase ------------------------------------------------------------------

// Creates and initialises the CLAP plug-in and reads its parameter list;
// the first audio-ports query configures it with its default layout.
tresult AdapterInstance::initialize(FUnknown*) noexcept {
    if (plugin_ != nullptr) return kResultFalse;
    if (factory_.create_plugin == nullptr) return kInternalError;
    plugin_ = factory_.create_plugin(&factory_, &clapHost_, clapId_.c_str());
    if (plugin_ == nullptr) return kResultFalse;
    if (plugin_->init == nullptr || !plugin_->init(plugin_)) {
        plugin_->destroy(plugin_);
        plugin_ = nullptr;
        return kResultFalse;
    }
    params_ = pluginExtension<clap_plugin_params>(CLAP_EXT_PARAMS);
    audioPorts_ = pluginExtension<clap_plugin_audio_ports>(CLAP_EXT_AUDIO_PORTS);
    notePorts_ = pluginExtension<clap_plugin_note_ports>(CLAP_EXT_NOTE_PORTS);
    state_ = pluginExtension<clap_plugin_state>(CLAP_EXT_STATE);
    latency_ = pluginExtension<clap_plugin_latency>(CLAP_EXT_LATENCY);
    tail_ = pluginExtension<clap_plugin_tail>(CLAP_EXT_TAIL);
    portsConfig_ = pluginExtension<clap_plugin_audio_ports_config>(CLAP_EXT_AUDIO_PORTS_CONFIG);
    timerSupport_ = pluginExtension<clap_plugin_timer_support>(CLAP_EXT_TIMER_SUPPORT);
    noteInput_ =
        notePorts_ != nullptr && notePorts_->count != nullptr && notePorts_->count(plugin_, true) > 0;
    try {
        paramMap_.build(plugin_, params_);
    } catch (...) {
        terminate();
        return kOutOfMemory;
    }
    return kResultOk;
}

tresult AdapterInstance::terminate() noexcept {
    if (plugin_ == nullptr) return kResultOk;
    if (active_) setActive(false);
    plugin_->destroy(plugin_);
    plugin_ = nullptr;
    params_ = nullptr;
    audioPorts_ = nullptr;
    notePorts_ = nullptr;
    state_ = nullptr;
    latency_ = nullptr;
    tail_ = nullptr;
    portsConfig_ = nullptr;
    timerSupport_ = nullptr;
    noteInput_ = false;
    setComponentHandler(nullptr);
    return kResultOk;
}

// ---- Main-thread work ----------------------------------------------------------------

void AdapterInstance::markLatencyCheck() { latencyCheckDue_.store(true); }

// The plug-in's callback, a flush it asked for while inactive, its reports
// as edits, and the restarts the host must hear of. Re-entry (a host that
// calls back into us from restartComponent) finds the work in hand.
void AdapterInstance::serviceMainThread() noexcept {
    if (!onMainThread() || servicing_ || plugin_ == nullptr) return;
    servicing_ = true;
    if (callbackRequested_.exchange(false) && plugin_->on_main_thread != nullptr)
        plugin_->on_main_thread(plugin_);
    if (editorClosed_) {
        editorClosed_ = false;
        if (attachedView_ != nullptr) attachedView_->reopen();
    }
    if (!active_ && flushRequested_.exchange(false)) flushInactive(nullptr);
    edits_.drain([this](const ParamEdit& edit) {
        if (handler_ == nullptr) return;
        switch (edit.kind) {
        case ParamEdit::Kind::Begin:
            handler_->beginEdit(edit.id);
            break;
        case ParamEdit::Kind::Perform:
            handler_->performEdit(edit.id, edit.normalized);
            break;
        case ParamEdit::Kind::End:
            handler_->endEdit(edit.id);
            break;
        }
    });
    int32 restart = 0;
    if (paramValuesChanged_.exchange(false)) restart |= kParamValuesChanged;
    if (latencyCheckDue_.exchange(false) && latency_ != nullptr &&
        latency_->get(plugin_) != hostKnownLatency_)
        restart |= kLatencyChanged;
    // VST3 has no restart of the tail alone: hosts read it again when they
    // restart for a latency change.
    if (tailCheckDue_.exchange(false) && pluginTail() != hostKnownTail_) restart |= kLatencyChanged;
    if (restart != 0 && handler_ != nullptr) handler_->restartComponent(restart);
    servicing_ = false;
}

void AdapterInstance::flushInactive(const clap_input_events* in) {
    if (params_ == nullptr || params_->flush == nullptr) return;
    static constexpr clap_input_events kNoEvents{
        .ctx = nullptr,
        .size = [](const clap_input_events*) noexcept -> std::uint32_t { return 0; },
        .get = [](const clap_input_events*, std::uint32_t) noexcept -> const clap_event_header* {
            return nullptr;
        },
    };
    params_->flush(plugin_, in != nullptr ? in : &kNoEvents, &pluginOutput_);
}

} // namespace zelvane::vst3
