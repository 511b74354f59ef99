#pragma once

// The contract between a state structure's `state` member and the storages it
// runs with (registries, collector, state readers and writers).
//
// A structure's `template <class Storage> void state(Storage& s)` hands the
// storage, in one fixed order:
//   s.nameDesc(title, description)   the map's "name" and "desc" (writers); a
//                                    block's title is also its host module
//   s.version(0)                     where the structure declares a version
//   s.block(key, block)              a parameter block; the storage runs
//                                    block.state(s) inside whatever scope it
//                                    needs, or not at all
//   s.field(key, ParamRange&)        a range parameter; the result takes the
//                                    chained description calls setNameDesc,
//                                    setRange, addUnit
//   s.field(key, ParamStepped&)      a stepped parameter; the result takes
//                                    setNameDesc, setLowHigh,
//                                    setNextOptionValue, addOption
//   s.analysisSpectrum(key, record)  last, at an effect's top level only
// A guarded field is handed over only while its block's bool is set. Keys are
// NUL-terminated ASCII literals. A storage that describes parameters returns
// the description to fill; any other returns an Ignored*Description, whose
// calls compile to nothing.

#include "params/param.h"

#include <cstdint>
#include <string_view>

namespace zelvane {

struct IgnoredRangeDescription {
    IgnoredRangeDescription& setNameDesc(std::string_view, std::string_view) { return *this; }
    IgnoredRangeDescription& setRange(double, double, double) { return *this; }
    IgnoredRangeDescription& setRange(const DeclaredRange&) { return *this; }
    IgnoredRangeDescription& addUnit(std::string_view, std::int32_t) { return *this; }
    IgnoredRangeDescription& addUnit(std::string_view, std::int32_t, double, double) { return *this; }
    IgnoredRangeDescription& addUnit(std::string_view, std::int32_t, ParamUnit::Conversion,
                                     ParamUnit::Conversion, double, double) {
        return *this;
    }
};

struct IgnoredSteppedDescription {
    IgnoredSteppedDescription& setNameDesc(std::string_view, std::string_view) { return *this; }
    IgnoredSteppedDescription& setLowHigh(std::int32_t, std::int32_t) { return *this; }
    IgnoredSteppedDescription& setLowHigh(const DeclaredSteps&) { return *this; }
    IgnoredSteppedDescription& setNextOptionValue(std::int32_t) { return *this; }
    IgnoredSteppedDescription& addOption(std::string_view) { return *this; }
};

// Base of the storages that only look at parameters: titles, versions and the
// analysis record mean nothing to them.
struct ParamOnlyStorage {
    void nameDesc(const char*, const char*) {}
    void version(std::int32_t) {}
    template <class Record>
    void analysisSpectrum(const char*, Record&) {}
};

} // namespace zelvane
