#pragma once

#include "plugin/clap_abi.h"
#include "vst3/unit_tree.h"
#include "vst3/vst3_abi.h"

#include <cstddef>
#include <string>
#include <vector>

namespace zelvane::vst3 {

// VST3 reserves parameter ids with the top bit set, so a CLAP id is shown
// with that bit cleared; saved projects keep these ids.
constexpr ParamID vst3ParamId(clap_id id) { return id & 0x7FFFFFFFu; }

// One CLAP parameter as VST3 sees it.
struct MappedParam {
    clap_param_info info;
    ParamID id;
    // Whole steps of a stepped range (at least 1); 0 for a continuous one.
    int32 stepCount;
    // VST3 hosts list titles flat: a name that repeats within the plug-in
    // is qualified with its module ("Timbre: smoothing").
    std::string title;
    // The unit of the parameter's module.
    UnitID unitId;
};

// The plug-in's parameters in list order, found by VST3 id, with the
// mapping of normalised values onto each range: linear, a stepped range in
// whole steps; and the units of their modules. Built on the main thread
// when the instance starts; read-only afterwards, so the audio thread may
// look ids up.
class ParamMap {
public:
    // Reads the plug-in's list; an entry it cannot describe is left out.
    void build(const clap_plugin* plugin, const clap_plugin_params* params);

    std::size_t size() const { return params_.size(); }
    const MappedParam& operator[](std::size_t index) const { return params_[index]; }
    // Null for an id no parameter has.
    const MappedParam* find(ParamID id) const;
    const UnitTree& units() const { return units_; }

    static ParameterInfo describe(const MappedParam& param);
    // A normalised value outside [0, 1] is taken at the nearer end; NaN as 0.
    static double toPlain(const MappedParam& param, ParamValue normalized);
    // The CLAP event that sets the parameter to a normalised value at a
    // sample of the block.
    static clap_event_param_value valueEvent(const MappedParam& param, ParamValue normalized,
                                             std::uint32_t time);
    static ParamValue toNormalized(const MappedParam& param, double plain);

private:
    std::vector<MappedParam> params_;
    // Indices into params_, ordered by VST3 id.
    std::vector<std::size_t> byId_;
    UnitTree units_;
};

} // namespace zelvane::vst3
