#pragma once

#include "plugin/clap_abi.h"
#include "render/param_catalog.h"
#include "render/plugin_instance.h"
#include "render/render_host.h"
#include "render/sound_streams.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zelvane {

// A parameter's host value from a frame of the render on; frame 0 is in
// place before the plug-in starts, so it also sets the engine the latency
// comes from. A later change must leave the latency alone.
struct ParamChange {
    std::uint64_t frame = 0;
    clap_id id = 0;
    double value = 0.0;
};

struct RenderOptions {
    // The output aligned with the input: the latency's first samples
    // dropped and the tail flushed through with silence.
    bool compensateLatency = true;
    std::uint32_t blockSize = 512;
    // Keys held from the first sample, for the effects with a note input.
    std::vector<std::int16_t> notes;
    std::vector<ParamChange> changes;
    // Called after every block with the frames done and the frames to do
    // (as far as the input tells ahead).
    std::function<void(std::uint64_t, std::uint64_t)> progress;
};

// One effect instance of a plug-in library, driven as an offline host drives
// it: parameters and state before the start, then blocks of one or two
// channels through its main ports. Main thread only; throws RenderError.
class EffectSession {
public:
    EffectSession(const clap_plugin_factory& factory, const std::string& id);
    EffectSession(const EffectSession&) = delete;
    EffectSession& operator=(const EffectSession&) = delete;

    const ParamCatalog& params() const { return *params_; }
    bool takesNotes() const;

    // The changes at frame 0, handed over before the plug-in starts.
    void setParams(const std::vector<ParamChange>& changes);

    void loadState(const std::vector<std::uint8_t>& bytes);
    std::vector<std::uint8_t> saveState() const;

    // Renders `input` (one or two channels of equal length) at `sampleRate`
    // into as many channels of the same length; a mono input is played into
    // both channels and the first comes back.
    AudioChannels render(const AudioChannels& input, double sampleRate, const RenderOptions& options);

    // The same render streamed: the input read and the output written a
    // block at a time, so memory stays the same however long the input.
    void render(SoundSource& input, SoundSink& output, double sampleRate, const RenderOptions& options);

    // The latency the plug-in reported for the last render.
    std::uint32_t latency() const { return latency_; }

private:
    void renderBlocks(SoundSource& input, SoundSink& output, const RenderOptions& options);
    void processBlock(float** in, float** out, std::uint64_t start, std::uint32_t frames,
                      const RenderOptions& options);

    RenderHost host_;
    PluginInstance instance_;
    const clap_plugin_params* paramsTable_ = nullptr;
    std::unique_ptr<ParamCatalog> params_;
    std::uint32_t latency_ = 0;
};

} // namespace zelvane
