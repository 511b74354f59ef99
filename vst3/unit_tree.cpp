#include "vst3/unit_tree.h"

#include "vst3/utf16.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace zelvane::vst3 {

namespace {

// What hosts that show the root unit call it.
constexpr char kRootUnitName[] = "Root";

} // namespace

UnitTree::UnitTree() : units_{{kNoParentUnitId, "", kRootUnitName}} {}

UnitID UnitTree::unitOf(const char* module) {
    const std::string path = module != nullptr ? module : "";
    UnitID unit = kRootUnitId;
    for (std::size_t begin = 0; begin < path.size();) {
        const std::size_t end = std::min(path.find('/', begin), path.size());
        unit = unitAt(unit, path.substr(0, end), path.substr(begin, end - begin));
        begin = end + 1;
    }
    return unit;
}

UnitID UnitTree::unitAt(UnitID parentId, std::string path, std::string name) {
    for (std::size_t i = 1; i < units_.size(); ++i) {
        if (units_[i].path == path) return static_cast<UnitID>(i);
    }
    units_.push_back({parentId, std::move(path), std::move(name)});
    return static_cast<UnitID>(units_.size() - 1);
}

UnitInfo UnitTree::describe(std::size_t index) const {
    const Unit& unit = units_[index];
    UnitInfo info{};
    info.id = static_cast<UnitID>(index);
    info.parentUnitId = unit.parentId;
    utf8ToUtf16(unit.name.c_str(), info.name, std::size(info.name));
    info.programListId = kNoProgramListId;
    return info;
}

} // namespace zelvane::vst3
