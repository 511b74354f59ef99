#include "tests/support/vst3_instance.h"

#include <stdexcept>

namespace zelvane::test {

using namespace vst3;

Vst3Instance::Vst3Instance(const Vst3Module& module, int32 classIndex) {
    PClassInfo2 info{};
    if (module.factory().getClassInfo2(classIndex, &info) != kResultOk)
        throw std::runtime_error("no class " + std::to_string(classIndex));
    void* object = nullptr;
    if (module.factory().createInstance(info.cid, kIComponentIid.data(), &object) != kResultOk || object == nullptr)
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
                              std::vector<float>& left, std::vector<float>& right, ParameterChanges* changes,
                              EventList* events) {
    const auto count = static_cast<std::size_t>(frames);
    std::vector<float> in(count, 0.0f);
    for (std::size_t i = 0; i < count && offset + i < input.size(); ++i) in[i] = input[offset + i];
    std::vector<float> inRight = in;
    std::vector<float> outLeft(count, 0.0f);
    std::vector<float> outRight(count, 0.0f);
    float* inputs[] = {in.data(), inRight.data()};
    float* outputs[] = {outLeft.data(), outRight.data()};
    AudioBusBuffers inputBus{};
    inputBus.numChannels = 2;
    inputBus.channelBuffers32 = inputs;
    AudioBusBuffers outputBus{};
    outputBus.numChannels = 2;
    outputBus.channelBuffers32 = outputs;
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
    left.insert(left.end(), outLeft.begin(), outLeft.end());
    right.insert(right.end(), outRight.begin(), outRight.end());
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
