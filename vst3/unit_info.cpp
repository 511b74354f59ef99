// AdapterInstance as IUnitInfo: the units of the plug-in's CLAP modules,
// which hosts show as groups of parameters. There are no programs, so every
// program list the host names is unknown.

#include "vst3/adapter_instance.h"

namespace zelvane::vst3 {

int32 AdapterInstance::getUnitCount() noexcept { return static_cast<int32>(paramMap_.units().size()); }

tresult AdapterInstance::getUnitInfo(int32 unitIndex, UnitInfo& info) noexcept {
    if (unitIndex < 0 || static_cast<std::size_t>(unitIndex) >= paramMap_.units().size())
        return kInvalidArgument;
    info = paramMap_.units().describe(static_cast<std::size_t>(unitIndex));
    return kResultOk;
}

tresult AdapterInstance::getProgramListInfo(int32, ProgramListInfo&) noexcept { return kInvalidArgument; }

tresult AdapterInstance::getProgramName(ProgramListID, int32, String128) noexcept { return kInvalidArgument; }

tresult AdapterInstance::getProgramInfo(ProgramListID, int32, CString, String128) noexcept {
    return kInvalidArgument;
}

tresult AdapterInstance::hasProgramPitchNames(ProgramListID, int32) noexcept { return kResultFalse; }

tresult AdapterInstance::getProgramPitchName(ProgramListID, int32, int16, String128) noexcept {
    return kInvalidArgument;
}

tresult AdapterInstance::selectUnit(UnitID unitId) noexcept {
    if (!paramMap_.units().contains(unitId)) return kInvalidArgument;
    selectedUnit_ = unitId;
    return kResultOk;
}

// No unit belongs to a bus or a channel.
tresult AdapterInstance::getUnitByBus(MediaType, BusDirection, int32, int32, UnitID&) noexcept {
    return kResultFalse;
}

tresult AdapterInstance::setUnitProgramData(int32, int32, IBStream*) noexcept { return kNotImplemented; }

} // namespace zelvane::vst3
