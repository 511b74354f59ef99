#pragma once

#include "tests/support/vst3_host_objects.h"
#include "tests/support/vst3_module.h"
#include "vst3/vst3_abi.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zelvane::test {

// One instance of a class of the loaded bundle, made through its factory as
// a VST3 host makes it and reached only through VST3 interfaces: the
// component, and the processor and controller it answers for. Initialised
// when made; deactivated, terminated and released when destroyed. Throws
// std::runtime_error when it cannot be made.
class Vst3Instance {
public:
    Vst3Instance(const Vst3Module& module, vst3::int32 classIndex);
    ~Vst3Instance();
    Vst3Instance(const Vst3Instance&) = delete;
    Vst3Instance& operator=(const Vst3Instance&) = delete;

    // setupProcessing (32-bit, real time), setActive and setProcessing; true
    // when all three succeed.
    bool start(double sampleRate, vst3::int32 maxBlock);

    // Runs one block of `input` (the same on every channel) from `offset`
    // on, `frames` long, through buses of `outputs.size()` channels, with
    // the given changes and events (either may be null); appends each output
    // channel to its own vector.
    vst3::tresult process(const std::vector<float>& input, std::size_t offset, vst3::int32 frames,
                          std::vector<std::vector<float>>& outputs, ParameterChanges* changes = nullptr,
                          EventList* events = nullptr);
    // The same through stereo buses.
    vst3::tresult process(const std::vector<float>& input, std::size_t offset, vst3::int32 frames,
                          std::vector<float>& left, std::vector<float>& right,
                          ParameterChanges* changes = nullptr, EventList* events = nullptr);

    // The parameters' VST3 ids in list order.
    std::vector<vst3::ParamID> paramIds() const;
    // The component state, through a memory stream; empty on failure.
    std::vector<std::uint8_t> componentState() const;

    // Whether process hands the same buffers as input and output, as many
    // hosts do.
    bool inPlace = false;

    vst3::IComponent* component = nullptr;
    vst3::IAudioProcessor* processor = nullptr;
    vst3::IEditController* controller = nullptr;

private:
    bool active_ = false;
};

} // namespace zelvane::test
