#include "tests/browser/bridged_plugin.h"

#include "tests/support/clap_audio_block.h"
#include "tests/support/clap_plugin_instance.h"
#include "tests/support/clap_streams.h"
#include "tests/support/random_signal.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <stdexcept>
#include <utility>

namespace zelvane::test {
namespace {

// The largest block the host promises at activation.
constexpr std::uint32_t kMaxFrames = 512;
// How long a parameter change may wait for the running audio to take it.
constexpr auto kApplyTimeout = std::chrono::seconds(2);

} // namespace

BridgedPlugin::BridgedPlugin(const std::string& libraryPath, const std::string& idTail, BridgeHost::Send send)
    : BridgedPlugin(std::make_unique<ClapLibrary>(libraryPath), nullptr, idTail, std::move(send)) {}

BridgedPlugin::BridgedPlugin(const clap_plugin_entry& ownEntry, const std::string& idTail)
    : BridgedPlugin(nullptr, &ownEntry, idTail, nullptr) {}

BridgedPlugin::BridgedPlugin(std::unique_ptr<ClapLibrary> library, const clap_plugin_entry* ownEntry,
                             const std::string& idTail, BridgeHost::Send send)
    : library_(std::move(library)), ownEntry_(ownEntry), host_(std::move(send)),
      noise_(randomSamples(static_cast<std::size_t>(kSampleRate), 1)) {
    const clap_plugin_factory* factory = nullptr;
    if (library_) {
        factory = library_->initFactory();
    } else if (ownEntry_->init("")) {
        factory = static_cast<const clap_plugin_factory*>(ownEntry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
    }
    if (factory == nullptr) throw std::runtime_error("the library has no plug-in factory");
    plugin_ = factory->create_plugin(factory, host_.clapHost(), pluginId(idTail).c_str());
    if (plugin_ == nullptr) throw std::runtime_error("no effect with the id tail " + idTail);
    if (!plugin_->init(plugin_) || !plugin_->activate(plugin_, kSampleRate, 1, kMaxFrames)) {
        plugin_->destroy(plugin_);
        throw std::runtime_error("the effect did not start");
    }
}

BridgedPlugin::~BridgedPlugin() {
    stopAudio();
    plugin_->deactivate(plugin_);
    plugin_->destroy(plugin_);
    if (ownEntry_ != nullptr) ownEntry_->deinit();
}

std::string BridgedPlugin::name() const { return plugin_->desc->name; }

const clap_plugin_params* BridgedPlugin::paramsExtension() const {
    return static_cast<const clap_plugin_params*>(plugin_->get_extension(plugin_, CLAP_EXT_PARAMS));
}

const clap_plugin_webview* BridgedPlugin::webviewExtension() const {
    return static_cast<const clap_plugin_webview*>(plugin_->get_extension(plugin_, CLAP_EXT_WEBVIEW));
}

std::vector<clap_param_info> BridgedPlugin::params() const {
    const clap_plugin_params* params = paramsExtension();
    std::vector<clap_param_info> list(params->count(plugin_));
    for (std::uint32_t i = 0; i < list.size(); ++i) params->get_info(plugin_, i, &list[i]);
    return list;
}

std::optional<double> BridgedPlugin::paramValue(clap_id id) const {
    double value = 0.0;
    if (!paramsExtension()->get_value(plugin_, id, &value)) return std::nullopt;
    return value;
}

bool BridgedPlugin::setParam(clap_id id, double value) {
    const clap_event_param_value event = paramValueEvent(0, id, value);
    if (!audioRunning_.load()) {
        InputEvents in;
        in.push(event);
        OutputEvents out;
        paramsExtension()->flush(plugin_, in.list(), out.list());
        collectReports(out);
        return true;
    }
    std::unique_lock lock(mutex_);
    pendingEvents_.push_back(event);
    const std::uint64_t ticket = ++eventsQueued_;
    return applied_.wait_for(lock, kApplyTimeout, [&] { return eventsApplied_ >= ticket; });
}

std::vector<ParamReport> BridgedPlugin::takeReports() {
    std::lock_guard lock(mutex_);
    return std::exchange(reports_, {});
}

void BridgedPlugin::collectReports(const OutputEvents& out) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < out.size(); ++i) {
        switch (out.header(i).type) {
        case CLAP_EVENT_PARAM_VALUE: {
            const auto event = out.as<clap_event_param_value>(i);
            reports_.push_back({ParamReport::Kind::value, event.param_id, event.value});
            break;
        }
        case CLAP_EVENT_PARAM_GESTURE_BEGIN:
        case CLAP_EVENT_PARAM_GESTURE_END: {
            const auto event = out.as<clap_event_param_gesture>(i);
            const bool begin = out.header(i).type == CLAP_EVENT_PARAM_GESTURE_BEGIN;
            reports_.push_back({begin ? ParamReport::Kind::gestureBegin : ParamReport::Kind::gestureEnd,
                                event.param_id, 0.0});
            break;
        }
        default:
            break;
        }
    }
}

std::optional<std::string> BridgedPlugin::uri() const {
    std::array<char, 2048> buffer{};
    const std::int32_t length = webviewExtension()->get_uri(plugin_, buffer.data(), buffer.size());
    if (length < 1) return std::nullopt;
    return std::string(buffer.data());
}

ServedResource BridgedPlugin::resource(const std::string& path) const {
    ServedResource served;
    OutputStream out;
    std::array<char, 256> mime{};
    served.found = webviewExtension()->get_resource(
        plugin_, path.c_str(), mime.data(), static_cast<std::uint32_t>(mime.size() - 1), out.stream());
    served.mime = mime.data();
    served.bytes = std::move(out.bytes);
    return served;
}

bool BridgedPlugin::receive(const std::vector<std::uint8_t>& message) {
    return webviewExtension()->receive(plugin_, message.data(), static_cast<std::uint32_t>(message.size()));
}

std::optional<EditorSize> BridgedPlugin::editorSize() const {
    const auto* gui = static_cast<const clap_plugin_gui*>(plugin_->get_extension(plugin_, CLAP_EXT_GUI));
    EditorSize size;
    if (gui == nullptr || !gui->get_size(plugin_, &size.width, &size.height)) return std::nullopt;
    return size;
}

bool BridgedPlugin::openView(const char* api) {
    const auto* gui = static_cast<const clap_plugin_gui*>(plugin_->get_extension(plugin_, CLAP_EXT_GUI));
    if (gui == nullptr || !gui->is_api_supported(plugin_, api, false) || !gui->create(plugin_, api, false))
        return false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    clap_window parent{.api = api, .ptr = nullptr};
    // Any id will do: the view's window calls reach no window system.
    parent.x11 = 1;
    return gui->get_size(plugin_, &width, &height) && gui->set_size(plugin_, width, height) &&
           gui->set_parent(plugin_, &parent) && gui->show(plugin_);
}

void BridgedPlugin::runMainThreadWork() {
    if (host_.takeCallbackRequest()) plugin_->on_main_thread(plugin_);
    if (!audioRunning_.load() && host_.takeFlushRequest()) {
        OutputEvents out;
        paramsExtension()->flush(plugin_, nullptr, out.list());
        collectReports(out);
    }
}

void BridgedPlugin::processBlocks(int count) {
    if (audioRunning_.load() || count <= 0) return;
    audioRunning_.store(true);
    stopRequested_.store(false);
    std::thread batch([this, count] { audioThread(count, false, 0.1f); });
    batch.join();
    audioRunning_.store(false);
}

void BridgedPlugin::startAudio(float level) {
    if (audioRunning_.load()) return;
    audioRunning_.store(true);
    stopRequested_.store(false);
    audio_ = std::thread([this, level] { audioThread(-1, true, level); });
}

void BridgedPlugin::stopAudio() {
    if (!audio_.joinable()) return;
    stopRequested_.store(true);
    audio_.join();
    audioRunning_.store(false);
}

// `blocks` < 0 runs until stopped; paced blocks start one block's time apart.
void BridgedPlugin::audioThread(int blocks, bool paced, float level) {
    plugin_->start_processing(plugin_);
    const auto blockTime = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(kBlockFrames / kSampleRate));
    auto next = std::chrono::steady_clock::now();
    std::size_t noisePosition = 0;
    for (int b = 0; blocks < 0 || b < blocks; ++b) {
        if (stopRequested_.load()) break;
        AudioBlock block(2, kBlockFrames);
        for (std::size_t c = 0; c < 2; ++c) {
            for (std::uint32_t i = 0; i < kBlockFrames; ++i)
                block.input(c)[i] = level * noise_[(noisePosition + i + c * 1000) % noise_.size()];
        }
        noisePosition += kBlockFrames;

        InputEvents in;
        std::uint64_t taken = 0;
        {
            std::lock_guard lock(mutex_);
            for (const clap_event_param_value& event : pendingEvents_) in.push(event);
            taken = pendingEvents_.size();
            pendingEvents_.clear();
        }
        OutputEvents out;
        plugin_->process(plugin_, &block.process(in.list(), out.list()));
        collectReports(out);
        {
            std::lock_guard lock(mutex_);
            eventsApplied_ += taken;
        }
        applied_.notify_all();

        if (paced) {
            next += blockTime;
            std::this_thread::sleep_until(next);
        }
    }
    plugin_->stop_processing(plugin_);
}

} // namespace zelvane::test
