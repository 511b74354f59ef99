#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace zelvane {

struct ParamRange;
struct ParamStepped;

// What a bound parameter reports to: the web-UI layer of its instance. It
// holds the three host hooks (empty until the plug-in installs them) and
// queues a parameter's page message. Declared here so that the parameter
// model and the state readers and writers reach the layer without depending
// on the editor. The hooks are set on the main thread before any call;
// queuePathMessage runs on the main or the audio thread and must not block.
class ParamOwner {
public:
    std::function<void(std::size_t index, double value)> onRangeValueChange;
    std::function<void(std::size_t index, bool gesture)> onRangeGestureChange;
    std::function<void(std::size_t index, std::int32_t value)> onSteppedValueChange;

    // Queues the page message that carries the parameter's current page object.
    virtual void queuePathMessage(ParamRange& param) = 0;
    virtual void queuePathMessage(ParamStepped& param) = 0;

    // The hooks with the parameter's index and current value, each only when set.
    void reportRangeValue(const ParamRange& param) const;
    void reportRangeGesture(const ParamRange& param) const;
    void reportSteppedValue(const ParamStepped& param) const;

protected:
    ParamOwner() = default;
    ParamOwner(const ParamOwner&) = delete;
    ParamOwner& operator=(const ParamOwner&) = delete;
    ~ParamOwner() = default;
};

} // namespace zelvane
