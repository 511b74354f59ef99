#pragma once

#include "vst3/vst3_abi.h"

#include <cstddef>
#include <string>
#include <vector>

namespace zelvane::vst3 {

// The VST3 units of a plug-in's CLAP modules: the root unit, then one unit
// per folder of a module path ("Engine", or "A/B": A, and B inside A), in
// the order the parameter list first names them. Built on the main thread
// with the parameter list; read-only afterwards.
class UnitTree {
public:
    UnitTree();

    // The unit of a module path, made with its parents where missing; the
    // root for the empty path.
    UnitID unitOf(const char* module);

    // Units, the root included.
    std::size_t size() const { return units_.size(); }
    bool contains(UnitID id) const { return id >= 0 && static_cast<std::size_t>(id) < units_.size(); }
    UnitInfo describe(std::size_t index) const;

private:
    struct Unit {
        UnitID parentId;
        // The module path up to this unit, and its last folder.
        std::string path;
        std::string name;
    };

    // The unit of the module path `path`, inside `parentId`, named `name`;
    // made when missing.
    UnitID unitAt(UnitID parentId, std::string path, std::string name);

    // Units by id: an id is the unit's index.
    std::vector<Unit> units_;
};

} // namespace zelvane::vst3
