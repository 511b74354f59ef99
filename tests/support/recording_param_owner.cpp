#include "tests/support/recording_param_owner.h"

#include "state/state_writer.h"

namespace zelvane::test {

namespace {

std::string numberText(double value) {
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return text;
}

} // namespace

RecordingParamOwner::RecordingParamOwner() {
    onRangeValueChange = [this](std::size_t index, double value) {
        events.push_back("range " + std::to_string(index) + " " + numberText(value));
    };
    onRangeGestureChange = [this](std::size_t index, bool gesture) {
        events.push_back("gesture " + std::to_string(index) + " " + (gesture ? "1" : "0"));
    };
    onSteppedValueChange = [this](std::size_t index, std::int32_t value) {
        events.push_back("stepped " + std::to_string(index) + " " + std::to_string(value));
    };
}

void RecordingParamOwner::queuePathMessage(ParamRange& param) {
    events.push_back("queue " + joinedKeyPath(param.keyPath));
    writePathMessage(pathMessages.emplace_back(), param);
}

void RecordingParamOwner::queuePathMessage(ParamStepped& param) {
    events.push_back("queue " + joinedKeyPath(param.keyPath));
    writePathMessage(pathMessages.emplace_back(), param);
}

void RecordingParamOwner::clear() {
    events.clear();
    pathMessages.clear();
}

std::string joinedKeyPath(const std::vector<std::string>& keys) {
    std::string text;
    for (const std::string& key : keys) text += (text.empty() ? "" : "/") + key;
    return text;
}

} // namespace zelvane::test
