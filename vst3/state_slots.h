#pragma once

#include "vst3/vst3_abi.h"

namespace zelvane::vst3 {

// IComponent and IEditController both name their state calls setState and
// getState with one signature, so a class implementing both would answer
// them with one function. These two bases give each interface's slots their
// own meaning; the added functions come after the interfaces' own slots,
// where hosts never look.
class ComponentStateSlots : public IComponent {
public:
    tresult setState(IBStream* state) noexcept final { return loadComponentState(state); }
    tresult getState(IBStream* state) noexcept final { return saveComponentState(state); }

protected:
    virtual tresult loadComponentState(IBStream* state) noexcept = 0;
    virtual tresult saveComponentState(IBStream* state) noexcept = 0;
};

class ControllerStateSlots : public IEditController {
public:
    tresult setState(IBStream* state) noexcept final { return loadControllerState(state); }
    tresult getState(IBStream* state) noexcept final { return saveControllerState(state); }

protected:
    virtual tresult loadControllerState(IBStream* state) noexcept = 0;
    virtual tresult saveControllerState(IBStream* state) noexcept = 0;
};

} // namespace zelvane::vst3
