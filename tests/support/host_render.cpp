#include "tests/support/host_render.h"

#include "tests/support/clap_audio_block.h"
#include "tests/support/clap_event_lists.h"

#include <algorithm>
#include <stdexcept>

namespace zelvane::test {

HostRender renderWithTestHost(LoadedPlugin& plugin, const std::vector<std::vector<float>>& input,
                              double sampleRate, std::uint32_t blockSize,
                              const std::vector<HostSetting>& settings,
                              const std::vector<std::int16_t>& notes) {
    const clap_plugin* instance = plugin.plugin();
    InputEvents values;
    for (const HostSetting& setting : settings) values.push(paramValueEvent(0, setting.id, setting.value));
    plugin.params()->flush(instance, values.list(), nullptr);
    if (!instance->activate(instance, sampleRate, 1, blockSize) || !instance->start_processing(instance)) {
        throw std::runtime_error("the instance does not start");
    }
    HostRender render;
    render.latency = plugin.latency()->get(instance);
    const std::size_t length = input[0].size();
    const std::size_t total = length + render.latency;
    std::vector<std::vector<float>> raw(2, std::vector<float>(total));
    for (std::size_t start = 0; start < total; start += blockSize) {
        const auto frames = static_cast<std::uint32_t>(std::min<std::size_t>(blockSize, total - start));
        AudioBlock block(2, frames);
        for (std::size_t c = 0; c < 2; ++c) {
            for (std::uint32_t t = 0; t < frames && start + t < length; ++t)
                block.input(c)[t] = input[c][start + t];
        }
        InputEvents events;
        if (start == 0) {
            for (std::size_t i = 0; i < notes.size(); ++i) {
                events.push(noteEvent(CLAP_EVENT_NOTE_ON, 0, static_cast<std::int32_t>(i), 0, notes[i], 1.0));
            }
        }
        OutputEvents out;
        if (instance->process(instance, &block.process(events.list(), out.list())) == CLAP_PROCESS_ERROR) {
            throw std::runtime_error("the instance failed to process");
        }
        for (std::size_t c = 0; c < 2; ++c)
            std::copy_n(block.output(c), frames, raw[c].begin() + static_cast<std::ptrdiff_t>(start));
    }
    instance->stop_processing(instance);
    instance->deactivate(instance);
    for (auto& channel : raw) render.channels.emplace_back(channel.begin() + render.latency, channel.end());
    return render;
}

} // namespace zelvane::test
