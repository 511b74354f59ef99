// A host automating an engine setting: blocks of 512 samples at 48 kHz,
// stereo, through the built zelvane.clap, with no "latency" value, one value
// at the block's start, or one on every sample (a ramp). Every new value
// would rebuild the engine; a block rebuilds it once whatever the density, so
// the ramp costs about what the single change costs. The values swing
// between the ends of the range from block to block, so every block
// rebuilds.
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/clap_abi.h"

namespace {

using namespace zelvane;

constexpr std::uint32_t kFrames = 512;
constexpr double kSampleRate = 48000.0;
constexpr clap_id kLatencyMsId = 0x06A04C69;

// A host that offers no extension and ignores every request.
const clap_host kHost{
    .clap_version = CLAP_VERSION,
    .host_data = nullptr,
    .name = "engine ramp bench",
    .vendor = "",
    .url = "",
    .version = "1",
    .get_extension = [](const clap_host*, const char*) -> const void* { return nullptr; },
    .request_restart = [](const clap_host*) {},
    .request_process = [](const clap_host*) {},
    .request_callback = [](const clap_host*) {},
};

struct EventList {
    std::vector<clap_event_param_value> events;
    clap_input_events list{
        .ctx = this,
        .size =
            [](const clap_input_events* l) {
                return static_cast<std::uint32_t>(static_cast<EventList*>(l->ctx)->events.size());
            },
        .get = [](const clap_input_events* l, std::uint32_t i) -> const clap_event_header* {
            return &static_cast<EventList*>(l->ctx)->events[i].header;
        },
    };

    // `count` values of the setting, evenly over the block, running from
    // `from` to `to`.
    void ramp(std::uint32_t count, double from, double to) {
        events.clear();
        for (std::uint32_t i = 0; i < count; ++i) {
            const double share = count == 1 ? 1.0 : double(i) / double(count - 1);
            clap_event_param_value event{};
            event.header = {sizeof event, i * (kFrames / count), 0, CLAP_EVENT_PARAM_VALUE, 0};
            event.param_id = kLatencyMsId;
            event.value = from + (to - from) * share;
            events.push_back(event);
        }
    }
};

// Arg: values of the setting per block.
void BM_EngineSettingValuesPerBlock(benchmark::State& state) {
    void* library = dlopen(ZELVANE_CLAP_PATH, RTLD_NOW | RTLD_LOCAL);
    const auto* entry =
        library ? static_cast<const clap_plugin_entry*>(dlsym(library, "clap_entry")) : nullptr;
    if (entry == nullptr || !entry->init(ZELVANE_CLAP_PATH)) {
        state.SkipWithError("zelvane.clap did not load");
        return;
    }
    const auto* factory = static_cast<const clap_plugin_factory*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    const clap_plugin* plugin =
        factory->create_plugin(factory, &kHost, "com.brindlecove.zelvane.decay-scale");
    plugin->init(plugin);
    plugin->activate(plugin, kSampleRate, 1, kFrames);
    plugin->start_processing(plugin);

    std::vector<float> samples[4];
    for (std::vector<float>& channel : samples) channel.assign(kFrames, 0.0f);
    for (std::uint32_t i = 0; i < kFrames; ++i) samples[0][i] = samples[1][i] = float(i % 97) / 97.0f - 0.5f;
    float* inputs[2] = {samples[0].data(), samples[1].data()};
    float* outputs[2] = {samples[2].data(), samples[3].data()};
    const clap_audio_buffer input{inputs, nullptr, 2, 0, 0};
    clap_audio_buffer output{outputs, nullptr, 2, 0, 0};
    EventList events;
    const clap_process process{-1, kFrames, nullptr, &input, &output, 1, 1, &events.list, nullptr};

    const auto values = static_cast<std::uint32_t>(state.range(0));
    bool rising = true;
    for (auto _ : state) {
        state.PauseTiming();
        events.ramp(values, rising ? 0.0 : 1.0, rising ? 1.0 : 0.0);
        rising = !rising;
        state.ResumeTiming();
        plugin->process(plugin, &process);
        benchmark::DoNotOptimize(samples[2].data());
    }
    state.counters["blocks_per_s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);

    plugin->stop_processing(plugin);
    plugin->deactivate(plugin);
    plugin->destroy(plugin);
    entry->deinit();
    dlclose(library);
}
BENCHMARK(BM_EngineSettingValuesPerBlock)->Arg(0)->Arg(1)->Arg(512)->Unit(benchmark::kMicrosecond);

} // namespace
