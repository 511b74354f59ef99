#include "plugin/clap_abi.h"
#include "tests/support/clap_plugin_instance.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/vst3_instance.h"
#include "tests/support/vst3_module.h"
#include "vst3/unit_tree.h"
#include "vst3/utf16.h"
#include "vst3/vst3_abi.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace zelvane::vst3 {
namespace {

using test::kEffectIdTails;

// The controller's units interface, as hosts ask for it.
IUnitInfo* unitInfoOf(const test::Vst3Instance& instance) {
    void* object = nullptr;
    if (instance.controller->queryInterface(kIUnitInfoIid.data(), &object) != kResultOk) return nullptr;
    return static_cast<IUnitInfo*>(object);
}

// Every unit's module path ("A/B"), by id: the names from below the root
// down to it. Checks that the root comes first and every parent exists.
std::map<UnitID, std::string> unitPaths(IUnitInfo& units) {
    std::map<UnitID, std::string> paths;
    const int32 count = units.getUnitCount();
    for (int32 i = 0; i < count; ++i) {
        UnitInfo info{};
        EXPECT_EQ(units.getUnitInfo(i, info), kResultOk);
        EXPECT_EQ(info.programListId, kNoProgramListId);
        if (i == 0) {
            EXPECT_EQ(info.id, kRootUnitId);
            EXPECT_EQ(info.parentUnitId, kNoParentUnitId);
            paths[info.id] = "";
            continue;
        }
        const auto parent = paths.find(info.parentUnitId);
        EXPECT_NE(parent, paths.end()) << "unit " << info.id << " before its parent";
        if (parent == paths.end()) continue;
        const std::string name = utf16ToUtf8(info.name, 128);
        EXPECT_FALSE(name.empty());
        EXPECT_TRUE(
            paths.emplace(info.id, parent->second.empty() ? name : parent->second + "/" + name).second)
            << "two units of id " << info.id;
    }
    return paths;
}

// VST3 hosts list titles flat and group by unit: no title repeats within an
// effect, and every parameter stands in the unit of its CLAP module. A name
// that repeats is qualified with its module; the others stay as they are.
TEST(Vst3Units, TitlesAreUniqueAndEachParameterStandsInItsModulesUnit) {
    test::Vst3Module module;
    std::map<std::string, std::set<std::string>> titlesByEffect;
    for (std::size_t e = 0; e < kEffectIdTails.size(); ++e) {
        SCOPED_TRACE(kEffectIdTails[e]);
        test::LoadedPlugin clap(kEffectIdTails[e]);
        test::Vst3Instance instance(module, static_cast<int32>(e));
        IUnitInfo* units = unitInfoOf(instance);
        ASSERT_NE(units, nullptr);
        const std::map<UnitID, std::string> paths = unitPaths(*units);
        std::set<std::string>& titles = titlesByEffect[kEffectIdTails[e]];
        std::set<std::string> modules;
        for (int32 i = 0; i < instance.controller->getParameterCount(); ++i) {
            ParameterInfo info{};
            ASSERT_EQ(instance.controller->getParameterInfo(i, info), kResultOk);
            clap_param_info clapInfo{};
            ASSERT_TRUE(clap.params()->get_info(clap.plugin(), static_cast<std::uint32_t>(i), &clapInfo));
            const std::string title = utf16ToUtf8(info.title, 128);
            EXPECT_TRUE(titles.insert(title).second) << "\"" << title << "\" repeats";
            const auto unit = paths.find(info.unitId);
            ASSERT_NE(unit, paths.end()) << title << ": no unit " << info.unitId;
            EXPECT_EQ(unit->second, clapInfo.module) << title;
            modules.insert(clapInfo.module);
        }
        modules.insert(""); // the root is there whether parameters stand in it or not
        EXPECT_EQ(paths.size(), modules.size()) << "a unit for each module, and no more";
        units->release();
    }
    const struct {
        const char* effect;
        std::vector<const char*> titles;
    } named[] = {
        {"pitch-shifter-layer1", {"Spectral peaks: smoothing", "Timbre: smoothing", "latency", "timbre"}},
        {"shepard-drop", {"Engine: overlap", "Shepard: overlap", "period", "shift"}},
        {"transients", {"smoothing", "overlap"}},
    };
    for (const auto& effect : named) {
        for (const char* title : effect.titles)
            EXPECT_EQ(titlesByEffect[effect.effect].count(title), 1u) << effect.effect << ": " << title;
    }
}

// Units are chosen by id and there are no programs: what names none is
// refused, and nothing is written.
TEST(Vst3Units, SelectsUnitsAndRefusesProgramsAndUnknownUnits) {
    test::Vst3Module module;
    test::Vst3Instance instance(module, 0);
    IUnitInfo* units = unitInfoOf(instance);
    ASSERT_NE(units, nullptr);
    const int32 count = units->getUnitCount();
    ASSERT_GT(count, 1);
    UnitInfo info{};
    info.id = 77;
    EXPECT_EQ(units->getUnitInfo(count, info), kInvalidArgument);
    EXPECT_EQ(units->getUnitInfo(-1, info), kInvalidArgument);
    EXPECT_EQ(info.id, 77);

    EXPECT_EQ(units->getSelectedUnit(), kRootUnitId);
    ASSERT_EQ(units->getUnitInfo(count - 1, info), kResultOk);
    EXPECT_EQ(units->selectUnit(info.id), kResultOk);
    EXPECT_EQ(units->getSelectedUnit(), info.id);
    EXPECT_EQ(units->selectUnit(count), kInvalidArgument);
    EXPECT_EQ(units->selectUnit(kNoParentUnitId), kInvalidArgument);
    EXPECT_EQ(units->getSelectedUnit(), info.id);

    EXPECT_EQ(units->getProgramListCount(), 0);
    ProgramListInfo list{};
    String128 text{};
    EXPECT_EQ(units->getProgramListInfo(0, list), kInvalidArgument);
    EXPECT_EQ(units->getProgramName(0, 0, text), kInvalidArgument);
    EXPECT_EQ(units->getProgramInfo(0, 0, "name", text), kInvalidArgument);
    EXPECT_EQ(units->hasProgramPitchNames(0, 0), kResultFalse);
    EXPECT_EQ(units->getProgramPitchName(0, 0, 60, text), kInvalidArgument);
    EXPECT_EQ(text[0], u'\0');
    UnitID byBus = 5;
    EXPECT_EQ(units->getUnitByBus(kAudio, kInput, 0, 0, byBus), kResultFalse);
    EXPECT_EQ(byBus, 5);
    EXPECT_EQ(units->setUnitProgramData(0, 0, nullptr), kNotImplemented);
    units->release();
}

// A module path's folders nest: each is a unit inside the one before, made
// once, in the order first named; the empty path is the root.
TEST(Vst3Units, ModulePathsNestAsUnits) {
    UnitTree tree;
    const struct {
        const char* module;
        UnitID unit;
    } steps[] = {{"", 0}, {"Engine", 1}, {"A/B", 3}, {"A", 2}, {"A/C", 4}, {"Engine", 1}, {nullptr, 0}};
    for (const auto& step : steps)
        EXPECT_EQ(tree.unitOf(step.module), step.unit) << (step.module != nullptr ? step.module : "null");
    const struct {
        UnitID parent;
        std::u16string name;
    } expected[] = {{kNoParentUnitId, u"Root"}, {0, u"Engine"}, {0, u"A"}, {2, u"B"}, {2, u"C"}};
    ASSERT_EQ(tree.size(), std::size(expected));
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const UnitInfo info = tree.describe(i);
        EXPECT_EQ(info.id, UnitID(i));
        EXPECT_EQ(info.parentUnitId, expected[i].parent) << i;
        EXPECT_EQ(std::u16string(info.name), expected[i].name) << i;
    }
    EXPECT_TRUE(tree.contains(4));
    EXPECT_FALSE(tree.contains(5));
    EXPECT_FALSE(tree.contains(-1));
}

} // namespace
} // namespace zelvane::vst3
