#pragma once

#include "plugin/clap_abi.h"
#include "tests/support/loaded_plugin.h"

#include <cstdint>
#include <vector>

namespace zelvane::test {

// A parameter's host value, set before the instance starts.
struct HostSetting {
    clap_id id;
    double value;
};

// What the test host made of a stereo input: the output aligned with the
// input by the reported latency (its tail flushed with silence), and that
// latency.
struct HostRender {
    std::vector<std::vector<float>> channels;
    std::uint32_t latency = 0;
};

// Renders two channels through an initialised instance as a host does:
// settings through the parameter flush, activation at `sampleRate` with
// blocks of up to `blockSize`, the keys in `notes` played at the first
// sample, then the input and as much silence as the latency.
HostRender renderWithTestHost(LoadedPlugin& plugin, const std::vector<std::vector<float>>& input,
                              double sampleRate, std::uint32_t blockSize,
                              const std::vector<HostSetting>& settings = {},
                              const std::vector<std::int16_t>& notes = {});

} // namespace zelvane::test
