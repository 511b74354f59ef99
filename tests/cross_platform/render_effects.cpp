// Loads the built zelvane.clap as a host does, runs every effect the factory
// lists through one fixed programme and writes what each made to the file
// named on the command line (see render_file.h). Builds for different
// systems run it alike so their results can be compared.

#include "plugin/clap_abi.h"
#include "tests/cross_platform/render_file.h"
#include "tests/support/clap_audio_block.h"
#include "tests/support/clap_event_lists.h"
#include "tests/support/clap_library.h"
#include "tests/support/clap_plugin_instance.h"
#include "tests/support/clap_streams.h"
#include "tests/support/clap_test_host.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zelvane::test {
namespace {

constexpr double kSampleRate = 48000.0;
constexpr std::uint32_t kMaxFrames = 256;
constexpr std::uint32_t kChannels = 2;
// One second: long enough for every effect's latency, its adaptive stages
// and an engine rebuilt halfway.
constexpr std::uint32_t kFrames = 48000;
// Uneven host blocks, as hosts deliver them.
constexpr std::uint32_t kBlockSizes[] = {256, 1, 100, 37, 256, 200, 64};

// The input signal: two sawtooth waves under a rising and falling envelope
// plus a little noise, made from additions and multiplications alone so that
// every system's maths library yields the same bits.
std::vector<float> programmeSignal() {
    std::vector<float> samples(kFrames);
    float lowPhase = 0.0f;
    float highPhase = 0.0f;
    std::uint32_t noise = 12345;
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        lowPhase += 110.0f / 48000.0f;
        if (lowPhase >= 1.0f) lowPhase -= 1.0f;
        highPhase += 1234.5f / 48000.0f;
        if (highPhase >= 1.0f) highPhase -= 1.0f;
        // Numerical Recipes' 32-bit linear congruential generator.
        noise = noise * 1664525u + 1013904223u;
        const float white = static_cast<float>(noise >> 8) * (1.0f / 8388608.0f) - 1.0f;
        const float position = static_cast<float>(i) / kFrames;
        const float envelope = position < 0.5f ? 2.0f * position : 2.0f - 2.0f * position;
        samples[i] =
            envelope * (0.4f * (2.0f * lowPhase - 1.0f) + 0.2f * (2.0f * highPhase - 1.0f)) + 0.05f * white;
    }
    return samples;
}

// Every parameter moved to 20, 50 or 80 % of its range in turn, whole steps
// for stepped ones, all at one time inside a block.
void pushParameterMoves(const PluginInstance& instance, std::uint32_t time, InputEvents& events) {
    const auto* params = instance.extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    if (params == nullptr) return;
    constexpr double kFractions[] = {0.2, 0.5, 0.8};
    for (std::uint32_t i = 0; i < params->count(instance.get()); ++i) {
        clap_param_info info{};
        if (!params->get_info(instance.get(), i, &info)) continue;
        double value = info.min_value + kFractions[i % 3] * (info.max_value - info.min_value);
        if (info.flags & CLAP_PARAM_IS_STEPPED)
            value = static_cast<double>(static_cast<std::int64_t>(value + 0.5));
        events.push(paramValueEvent(time, info.id, value));
    }
}

EffectRender render(const clap_plugin_factory& factory, const clap_plugin_descriptor& descriptor,
                    const std::vector<float>& signal) {
    EffectRender result;
    result.id = descriptor.id;
    result.name = descriptor.name;
    TestHost host;
    PluginInstance instance(&factory, host, descriptor.id);
    const clap_plugin* plugin = instance.get();
    if (plugin == nullptr || !plugin->init(plugin) || !plugin->activate(plugin, kSampleRate, 1, kMaxFrames) ||
        !plugin->start_processing(plugin)) {
        throw std::runtime_error(result.id + " cannot be started");
    }

    result.channels = kChannels;
    result.frames = kFrames;
    result.samples.assign(std::size_t{kChannels} * kFrames, 0.0f);
    bool moved = false;
    std::size_t blockIndex = 0;
    for (std::uint32_t start = 0; start < kFrames; ++blockIndex) {
        const std::uint32_t frames =
            std::min(kBlockSizes[blockIndex % std::size(kBlockSizes)], kFrames - start);
        AudioBlock block(kChannels, frames);
        for (std::uint32_t c = 0; c < kChannels; ++c)
            std::copy_n(signal.begin() + start, frames, block.input(c));
        InputEvents events;
        // A note for the effects that follow notes; the others ignore it.
        if (start == 0) events.push(noteEvent(CLAP_EVENT_NOTE_ON, 0, 1, 0, 57, 0.8));
        if (!moved && start + frames > kFrames / 2) {
            pushParameterMoves(instance, (kFrames / 2 - start) % frames, events);
            moved = true;
        }
        OutputEvents out;
        if (plugin->process(plugin, &block.process(events.list(), out.list())) == CLAP_PROCESS_ERROR) {
            throw std::runtime_error(result.id + " failed to process");
        }
        for (std::uint32_t c = 0; c < kChannels; ++c) {
            std::copy_n(block.output(c), frames, result.samples.begin() + std::size_t{c} * kFrames + start);
        }
        start += frames;
    }

    const auto* latency = instance.extension<clap_plugin_latency>(CLAP_EXT_LATENCY);
    result.latency = latency ? latency->get(plugin) : 0;
    const auto* state = instance.extension<clap_plugin_state>(CLAP_EXT_STATE);
    OutputStream saved;
    if (state == nullptr || !state->save(plugin, saved.stream()))
        throw std::runtime_error(result.id + " cannot save");
    result.state = saved.bytes;
    plugin->stop_processing(plugin);
    plugin->deactivate(plugin);
    return result;
}

int run(const char* outputPath) {
    ClapLibrary library;
    const clap_plugin_factory* factory = library.initFactory();
    if (factory == nullptr) throw std::runtime_error("zelvane.clap offers no plug-in factory");
    const std::vector<float> signal = programmeSignal();
    std::vector<EffectRender> renders;
    for (std::uint32_t i = 0; i < factory->get_plugin_count(factory); ++i) {
        const clap_plugin_descriptor* descriptor = factory->get_plugin_descriptor(factory, i);
        if (descriptor == nullptr)
            throw std::runtime_error("the factory lists no descriptor at " + std::to_string(i));
        EffectRender first = render(*factory, *descriptor, signal);
        first.variesPerInstance = render(*factory, *descriptor, signal).samples != first.samples;
        renders.push_back(std::move(first));
    }
    std::ofstream out(outputPath, std::ios::binary);
    writeRenders(out, renders);
    out.close();
    if (!out) throw std::runtime_error(std::string("cannot write ") + outputPath);
    std::printf("%zu effects rendered into %s\n", renders.size(), outputPath);
    return 0;
}

} // namespace
} // namespace zelvane::test

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    try {
        return zelvane::test::run(argv[1]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
