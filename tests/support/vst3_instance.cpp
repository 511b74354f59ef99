#include "tests/support/vst3_instance.h"

#include <stdexcept>

namespace zelvane::test {

using namespace vst3;

Vst3Instance::Vst3Instance(const Vst3Module& module, int32 classIndex) {
    PClassInfo2 info{};
    if (module.factory().getClassInfo2(classIndex, &info) != kResultOk)
        throw std::runtime_error("no class " + std::to_string(classIndex));
    void* object = nullptr;
    if (module.factory().createInstance(info.cid, kIComponentIid.data(), &object) != kResultOk ||
        object == nullptr)
        throw std::runtime_error(std::string("cannot create ") + info.name);
    component = static_cast<IComponent*>(object);
    if (component->initialize(nullptr) != kResultOk) throw std::runtime_error("initialize failed");
    void* processorObject = nullptr;
    void* controllerObject = nullptr;
    component->queryInterface(kIAudioProcessorIid.data(), &processorObject);
    component->queryInterface(kIEditControllerIid.data(), &controllerObject);
    processor = static_cast<IAudioProcessor*>(processorObject);
    controller = static_cast<IEditController*>(controllerObject);
    if (processor == nullptr || controller == nullptr) throw std::runtime_error("missing interfaces");
}

Vst3Instance::~Vst3Instance() {
    if (active_) {
        processor->setProcessing(0);
        component->setActive(0);
    }
    if (component != nullptr) component->terminate();
    if (controller != nullptr) controller->release();
    if (processor != nullptr) processor->release();
    if (component != nullptr) component->release();
}

bool Vst3Instance::start(double sampleRate, int32 maxBlock) {
    ProcessSetup setup{kRealtime, kSample32, maxBlock, sampleRate};
    if (processor->setupProcessing(setup) != kResultOk || component->setActive(1) != kResultOk) return false;
    active_ = true;
    return processor->setProcessing(1) == kResultOk;
}

tresult Vst3Instance::process(const std::vector<float>& input, std::size_t offset, int32 frames,
                              std::vector<std::vector<float>>& outputs, ParameterChanges* changes,
                              EventList* events) {
    const auto count = static_cast<std::size_t>(frames);
    std::vector<float> in(count, 0.0f);
    for (std::size_t i = 0; i < count && offset + i < input.size(); ++i) in[i] = input[offset + i];
    std::vector<std::vector<float>> ins(outputs.size(), in);
    std::vector<std::vector<float>> separate(inPlace ? 0 : outputs.size(), std::vector<float>(count, 0.0f));
    std::vector<std::vector<float>>& outs = inPlace ? ins : separate;
    std::vector<float*> inputs;
    std::vector<float*> outputPointers;
    for (std::size_t c = 0; c < outputs.size(); ++c) {
        inputs.push_back(ins[c].data());
        outputPointers.push_back(outs[c].data());
    }
    AudioBusBuffers inputBus{};
    inputBus.numChannels = static_cast<int32>(outputs.size());
    inputBus.channelBuffers32 = inputs.data();
    AudioBusBuffers outputBus{};
    outputBus.numChannels = static_cast<int32>(outputs.size());
    outputBus.channelBuffers32 = outputPointers.data();
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = frames;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;
    data.inputParameterChanges = changes;
    data.inputEvents = events;
    const tresult result = processor->process(data);
    for (std::size_t c = 0; c < outputs.size(); ++c)
        outputs[c].insert(outputs[c].end(), outs[c].begin(), outs[c].end());
    return result;
}

tresult Vst3Instance::process(const std::vector<float>& input, std::size_t offset, int32 frames,
                              std::vector<float>& left, std::vector<float>& right, ParameterChanges* changes,
                              EventList* events) {
    std::vector<std::vector<float>> stereo(2);
    const tresult result = process(input, offset, frames, stereo, changes, events);
    left.insert(left.end(), stereo[0].begin(), stereo[0].end());
    right.insert(right.end(), stereo[1].begin(), stereo[1].end());
    return result;
}

std::vector<ParamID> Vst3Instance::paramIds() const {
    std::vector<ParamID> ids;
    for (int32 i = 0; i < controller->getParameterCount(); ++i) {
        ParameterInfo info{};
        if (controller->getParameterInfo(i, info) == kResultOk) ids.push_back(info.id);
    }
    return ids;
}

std::vector<std::uint8_t> Vst3Instance::componentState() const {
    MemoryStream stream;
    if (component->getState(&stream) != kResultOk) return {};
    return stream.bytes;
}

} // namespace zelvane::test
