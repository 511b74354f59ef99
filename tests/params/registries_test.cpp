#include "params/registries.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace zelvane {
namespace {

struct Inner {
    ParamRange gain{1.0};
    ParamStepped mode{2};

    template <class Storage>
    void state(Storage& s) {
        s.nameDesc("Inner", "");
        s.version(0);
        s.field("gain", gain).setNameDesc("gain", "").setRange(0, 1, 4);
        s.field("mode", mode).setNameDesc("mode", "").setNextOptionValue(0).addOption("a").addOption("b");
    }
};

struct Outer {
    ParamRange level{0.5};
    Inner first;
    Inner second;

    template <class Storage>
    void state(Storage& s) {
        s.nameDesc("Outer", "");
        s.version(0);
        s.field("level", level).setNameDesc("level", "");
        s.block("first", first);
        s.block("second", second);
    }
};

std::uint32_t idOf(std::vector<const char*> keys) {
    std::uint32_t state = kCrc32Initial;
    for (const char* key : keys) state = crc32Update(state, key, true);
    return ~state;
}

TEST(Crc32, MatchesTheStandardCheckValueAndKnownParameterIds) {
    EXPECT_EQ(~crc32Update(kCrc32Initial, "123456789", false), 0xCBF43926u);
    EXPECT_EQ(idOf({"engineConfig", "latencyMs"}), 0x06A04C69u);
    EXPECT_EQ(idOf({"nrMode"}), 0x947DC3BFu);
}

TEST(HostParamRegistry, AppendsOneEntryPerFieldInDeclarationOrder) {
    Outer outer;
    outer.second.gain.value = 3.0; // the description's default is the value at registration
    std::deque<HostParamRecord> entries;
    HostParamRegistry registry(entries);
    outer.state(registry);

    ASSERT_EQ(entries.size(), 5u);
    const ParamRange* ranges[] = {&outer.level, &outer.first.gain, nullptr, &outer.second.gain, nullptr};
    const ParamStepped* stepped[] = {nullptr, nullptr, &outer.first.mode, nullptr, &outer.second.mode};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        const HostParamRecord& entry = entries[i];
        EXPECT_EQ(entry.rangeField, ranges[i]);
        EXPECT_EQ(entry.steppedField, stepped[i]);
        EXPECT_EQ(entry.rangeInfo.has_value(), ranges[i] != nullptr);
        EXPECT_EQ(entry.steppedInfo.has_value(), stepped[i] != nullptr);
        EXPECT_EQ(ranges[i] ? ranges[i]->index : stepped[i]->index, i);
        EXPECT_EQ(entry.valueReported.load(), 0);
        EXPECT_EQ(entry.gestureBeginReported.load(), 0);
        EXPECT_EQ(entry.gestureEndReported.load(), 0);
    }
    EXPECT_EQ(entries[0].id, idOf({"level"}));
    EXPECT_EQ(entries[1].id, idOf({"first", "gain"}));
    EXPECT_EQ(entries[4].id, idOf({"second", "mode"}));
    EXPECT_NE(entries[1].id, entries[3].id); // same key, different blocks
    EXPECT_EQ(registry.idSeed, kCrc32Initial);

    // The entry's own description, filled by the declaration.
    EXPECT_EQ(entries[3].rangeInfo->defaultValue, 3.0);
    EXPECT_EQ(entries[3].rangeInfo->high, 4.0);
    EXPECT_EQ(entries[4].steppedInfo->textByValue.at(1), "b");
    // Registering leaves the field's own links alone.
    EXPECT_EQ(outer.first.gain.info, nullptr);
    EXPECT_TRUE(outer.first.gain.keyPath.empty());
}

// Top-level fields on both sides of a block: the block's title is the module
// of its fields alone, and the effect's title is nobody's.
struct Titled {
    ParamRange before{0.0};
    Inner inner;
    ParamRange after{0.0};

    template <class Storage>
    void state(Storage& s) {
        s.nameDesc("Effect title", "");
        s.field("before", before).setNameDesc("before", "");
        s.block("inner", inner);
        s.field("after", after).setNameDesc("after", "");
    }
};

TEST(HostParamRegistry, ModuleIsTheEnclosingBlocksTitle) {
    Titled titled;
    std::deque<HostParamRecord> entries;
    HostParamRegistry registry(entries);
    titled.state(registry);
    std::vector<std::string> modules;
    for (const HostParamRecord& entry : entries) modules.push_back(entry.module);
    EXPECT_EQ(modules, (std::vector<std::string>{"", "Inner", "Inner", ""}));
    EXPECT_TRUE(registry.module.empty());
}

TEST(HostParamRegistry, GivesTheSameIdsOnEveryRun) {
    Outer outer;
    std::deque<HostParamRecord> firstRun;
    std::deque<HostParamRecord> secondRun;
    HostParamRegistry first(firstRun);
    HostParamRegistry second(secondRun);
    outer.state(first);
    outer.state(second);
    ASSERT_EQ(firstRun.size(), secondRun.size());
    for (std::size_t i = 0; i < firstRun.size(); ++i) EXPECT_EQ(firstRun[i].id, secondRun[i].id);
}

TEST(KeyPathRegistry, BindsOwnerKeyPathAndAFreshDescription) {
    Outer outer;
    int ownerStandIn = 0;
    ParamOwner* owner = reinterpret_cast<ParamOwner*>(&ownerStandIn);
    KeyPathRegistry registry(owner);
    outer.state(registry);

    EXPECT_EQ(outer.level.owner, owner);
    EXPECT_EQ(outer.level.keyPath, std::vector<std::string>{"level"});
    EXPECT_EQ(outer.second.mode.owner, owner);
    EXPECT_EQ(outer.second.mode.keyPath, (std::vector<std::string>{"second", "mode"}));
    ASSERT_NE(outer.first.gain.info, nullptr);
    EXPECT_EQ(outer.first.gain.info->name, "gain");
    EXPECT_EQ(outer.first.mode.info->textByValue.at(1), "b");
    EXPECT_TRUE(registry.path.empty());
}

TEST(KeyPathRegistry, BindingAgainReplacesTheDescription) {
    ParamRange field(2.0);
    KeyPathRegistry registry(nullptr);
    registry.bindRange("x", field).setNameDesc("first", "");
    field.value = 5.0;
    ParamRangeInfo& second = registry.bindRange("x", field);
    EXPECT_EQ(field.info.get(), &second);
    EXPECT_EQ(second.name, "");
    EXPECT_EQ(second.defaultValue, 5.0);
}

TEST(ParamCollector, ListsRangeAndSteppedFieldsInDeclarationOrder) {
    Outer outer;
    std::vector<ParamRange*> ranges;
    std::vector<ParamStepped*> stepped;
    ParamCollector collector(ranges, stepped);
    outer.state(collector);
    EXPECT_EQ(ranges, (std::vector<ParamRange*>{&outer.level, &outer.first.gain, &outer.second.gain}));
    EXPECT_EQ(stepped, (std::vector<ParamStepped*>{&outer.first.mode, &outer.second.mode}));
    EXPECT_EQ(outer.level.info, nullptr);
}

} // namespace
} // namespace zelvane
