#include "params/param_owner.h"

#include "params/param.h"

namespace zelvane {

void ParamOwner::reportRangeValue(const ParamRange& param) const {
    if (onRangeValueChange) onRangeValueChange(param.index, param.value);
}

void ParamOwner::reportRangeGesture(const ParamRange& param) const {
    if (onRangeGestureChange) onRangeGestureChange(param.index, param.gesture);
}

void ParamOwner::reportSteppedValue(const ParamStepped& param) const {
    if (onSteppedValueChange) onSteppedValueChange(param.index, param.value);
}

void ParamRange::queueWebUpdate() {
    if (owner) owner->queuePathMessage(*this);
}

void ParamStepped::queueWebUpdate() {
    if (owner) owner->queuePathMessage(*this);
}

} // namespace zelvane
