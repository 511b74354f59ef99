#pragma once

#include "plugin/clap_abi.h"
#include "vst3/block_events.h"
#include "vst3/edit_queue.h"
#include "vst3/host_timers.h"
#include "vst3/param_map.h"
#include "vst3/state_slots.h"
#include "vst3/vst3_abi.h"

#include <atomic>
#include <string>
#include <thread>

namespace zelvane::vst3 {

class PlugView;

// One VST3 instance: component, audio processor and edit controller (with
// its units) in one object, hosting one CLAP plug-in of the library as a
// CLAP host would. It offers the plug-in "clap.params", "clap.latency",
// "clap.tail", "clap.timer-support" and "clap.gui" (to hear that the editor
// closed itself, which the attached view then opens again).
// The thread that creates it is the main thread; process, and setProcessing
// when the host calls it there, run on the audio thread. Whatever the
// plug-in asks of its host from the audio thread (restarts, callbacks,
// gesture and value reports) waits in atomics and a lock-free queue until
// the main thread services it: on the instance's timer tick, and at the
// start of the host's main-thread calls. Every host call is noexcept and
// answers a failure with VST3's failure code. Allocates when created, when
// initialised, for state and text conversions; never while processing.
class AdapterInstance final : public ComponentStateSlots,
                              public IAudioProcessor,
                              public ControllerStateSlots,
                              public IUnitInfo,
                              public IProcessContextRequirements {
public:
    AdapterInstance(const clap_plugin_factory& factory, std::string clapId);
    ~AdapterInstance();
    AdapterInstance(const AdapterInstance&) = delete;
    AdapterInstance& operator=(const AdapterInstance&) = delete;

    // ---- FUnknown
    tresult queryInterface(const TUID iid, void** obj) noexcept override;
    uint32 addRef() noexcept override;
    uint32 release() noexcept override;

    // ---- IPluginBase
    tresult initialize(FUnknown* context) noexcept override;
    tresult terminate() noexcept override;

    // ---- IComponent
    tresult getControllerClassId(TUID classId) noexcept override;
    tresult setIoMode(IoMode mode) noexcept override;
    int32 getBusCount(MediaType type, BusDirection dir) noexcept override;
    tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) noexcept override;
    tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) noexcept override;
    tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) noexcept override;
    tresult setActive(TBool state) noexcept override;

    // ---- IAudioProcessor
    tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                               int32 numOuts) noexcept override;
    tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) noexcept override;
    tresult canProcessSampleSize(int32 symbolicSampleSize) noexcept override;
    uint32 getLatencySamples() noexcept override;
    tresult setupProcessing(ProcessSetup& setup) noexcept override;
    tresult setProcessing(TBool state) noexcept override;
    tresult process(ProcessData& data) noexcept override;
    uint32 getTailSamples() noexcept override;

    // ---- IProcessContextRequirements: the plug-in reads no transport.
    uint32 getProcessContextRequirements() noexcept override { return 0; }

    // ---- IEditController
    tresult setComponentState(IBStream* state) noexcept override;
    int32 getParameterCount() noexcept override;
    tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) noexcept override;
    tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) noexcept override;
    tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) noexcept override;
    ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) noexcept override;
    ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) noexcept override;
    ParamValue getParamNormalized(ParamID id) noexcept override;
    tresult setParamNormalized(ParamID id, ParamValue value) noexcept override;
    tresult setComponentHandler(IComponentHandler* handler) noexcept override;
    IPlugView* createView(FIDString name) noexcept override;

    // ---- IUnitInfo: a unit per CLAP module, no programs.
    int32 getUnitCount() noexcept override;
    tresult getUnitInfo(int32 unitIndex, UnitInfo& info) noexcept override;
    int32 getProgramListCount() noexcept override { return 0; }
    tresult getProgramListInfo(int32 listIndex, ProgramListInfo& info) noexcept override;
    tresult getProgramName(ProgramListID listId, int32 programIndex, String128 name) noexcept override;
    tresult getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId,
                           String128 attributeValue) noexcept override;
    tresult hasProgramPitchNames(ProgramListID listId, int32 programIndex) noexcept override;
    tresult getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                String128 name) noexcept override;
    UnitID getSelectedUnit() noexcept override { return selectedUnit_; }
    tresult selectUnit(UnitID unitId) noexcept override;
    tresult getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                         UnitID& unitId) noexcept override;
    tresult setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) noexcept override;

    // The plug-in's timers and the tick, for the editor view that brings the
    // host's run loop.
    HostTimers& timers() { return timers_; }
    // The CLAP plug-in while the instance holds one; null after terminate.
    const clap_plugin* livePlugin() const { return plugin_; }
    // Runs what waits for the main thread; does nothing on another thread.
    void serviceMainThread() noexcept;
    // The editor view now in the host's window, or null.
    void setAttachedView(PlugView* view) { attachedView_ = view; }
    PlugView* attachedView() const { return attachedView_; }

private:
    // The component state is the plug-in's CLAP state, byte for byte; the
    // controller keeps nothing of its own.
    tresult loadComponentState(IBStream* state) noexcept override;
    tresult saveComponentState(IBStream* state) noexcept override;
    tresult loadControllerState(IBStream* state) noexcept override;
    tresult saveControllerState(IBStream* state) noexcept override;

    bool onMainThread() const { return std::this_thread::get_id() == mainThread_; }
    bool startPlugin();
    void stopPlugin();
    int32 audioBusChannels(bool isInput) const;
    bool selectChannels(int32 channels);
    uint32 pluginTail() const;
    void markLatencyCheck();

    // The plug-in's flush from the main thread while inactive.
    void flushInactive(const clap_input_events* in);
    tresult processFlush(ProcessData& data);

    template <class Extension>
    const Extension* pluginExtension(const char* id) const {
        if (plugin_->get_extension == nullptr) return nullptr;
        return static_cast<const Extension*>(plugin_->get_extension(plugin_, id));
    }

    // ---- The CLAP host the plug-in sees
    static AdapterInstance& of(const clap_host* host);
    const void* hostExtension(const char* id) const;

    std::atomic<uint32> references_{1};
    const clap_plugin_factory& factory_;
    const std::string clapId_;
    const std::thread::id mainThread_;

    clap_host clapHost_;
    clap_host_params hostParams_;
    clap_host_latency hostLatency_;
    clap_host_tail hostTail_;
    clap_host_timer_support hostTimerSupport_;
    clap_host_gui hostGui_;
    clap_output_events pluginOutput_;

    const clap_plugin* plugin_ = nullptr;
    const clap_plugin_params* params_ = nullptr;
    const clap_plugin_audio_ports* audioPorts_ = nullptr;
    const clap_plugin_note_ports* notePorts_ = nullptr;
    const clap_plugin_state* state_ = nullptr;
    const clap_plugin_latency* latency_ = nullptr;
    const clap_plugin_tail* tail_ = nullptr;
    const clap_plugin_audio_ports_config* portsConfig_ = nullptr;
    const clap_plugin_timer_support* timerSupport_ = nullptr;

    ParamMap paramMap_;
    BlockEvents blockEvents_;
    EditQueue edits_;
    HostTimers timers_;
    IComponentHandler* handler_ = nullptr;
    PlugView* attachedView_ = nullptr;

    // The unit the host last selected in its own view.
    UnitID selectedUnit_ = kRootUnitId;
    // Whether the plug-in takes notes: an event input bus.
    bool noteInput_ = false;
    ProcessSetup setup_{kRealtime, kSample32, 1024, 48000.0};
    bool active_ = false;
    bool processingStarted_ = false;
    bool servicing_ = false;
    // The plug-in said its editor closed on its own; main thread.
    bool editorClosed_ = false;

    // Requests from the plug-in, any thread, serviced on the main thread.
    std::atomic<bool> callbackRequested_{false};
    std::atomic<bool> flushRequested_{false};
    std::atomic<bool> latencyCheckDue_{false};
    std::atomic<bool> tailCheckDue_{false};
    std::atomic<bool> paramValuesChanged_{false};
    // The latency and tail the host last learnt, from activation or its own
    // queries.
    uint32 hostKnownLatency_ = 0;
    uint32 hostKnownTail_ = 0;
};

} // namespace zelvane::vst3
