#pragma once

#include "params/param.h"
#include "params/storage.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace zelvane {

// The standard CRC-32 (IEEE 802.3) starts from all ones and inverts at the end.
inline constexpr std::uint32_t kCrc32Initial = 0xFFFFFFFFu;

// Feeds the bytes of `key` (without its terminator), then one 0 byte when
// `appendNul` is set, into a running CRC-32 state. No inversion inside.
std::uint32_t crc32Update(std::uint32_t state, const char* key, bool appendNul);

// What registration fills in one host parameter entry: the parameter's id, the
// link to its live field, the entry's own description and the report flags
// (0 = a report is pending). The plug-in's entry derives from it and adds the
// host-facing record. The report flags are the only members shared across
// threads once the list is built.
struct HostParamRecord {
    std::uint32_t id = 0;
    // Titles of the enclosing blocks joined by "/" ("Engine", "Spectral
    // peaks"); empty at the effect's top level. Hosts group and tell apart
    // parameters of the same name by it.
    std::string module;
    ParamRange* rangeField = nullptr;
    std::optional<ParamRangeInfo> rangeInfo;
    ParamStepped* steppedField = nullptr;
    std::optional<ParamSteppedInfo> steppedInfo;
    std::atomic<std::int32_t> valueReported{0};
    std::atomic<std::int32_t> gestureBeginReported{0};
    std::atomic<std::int32_t> gestureEndReported{0};
};

// Builds an instance's host parameter list: one entry per visited parameter,
// appended in declaration order. Main thread, while the instance is created.
// `EntryList` holds HostParamRecord or a type derived from it and must keep
// element addresses stable while it grows (std::deque): entries hold atomics
// and hosts keep pointers to them.
template <class EntryList>
struct HostParamRegistry : ParamOnlyStorage {
    static_assert(std::is_base_of_v<HostParamRecord, typename EntryList::value_type>);

    EntryList& entries;
    // Running CRC-32 state of the enclosing block keys.
    std::uint32_t idSeed;
    // Module of the fields registered now; a block's title arrives through
    // nameDesc once its state runs.
    std::string module;
    bool insideBlock = false;

    explicit HostParamRegistry(EntryList& entryList, std::uint32_t seed = kCrc32Initial)
        : entries(entryList), idSeed(seed) {}

    ParamRangeInfo& registerRange(const char* key, ParamRange& field) {
        HostParamRecord& entry = append(key, field.index);
        entry.rangeField = &field;
        return entry.rangeInfo.emplace(field.value);
    }

    ParamSteppedInfo& registerStepped(const char* key, ParamStepped& field) {
        HostParamRecord& entry = append(key, field.index);
        entry.steppedField = &field;
        return entry.steppedInfo.emplace(field.value);
    }

    ParamRangeInfo& field(const char* key, ParamRange& param) { return registerRange(key, param); }
    ParamSteppedInfo& field(const char* key, ParamStepped& param) { return registerStepped(key, param); }

    // The effect's own title names no module: its top-level fields stand at the root.
    void nameDesc(const char* title, const char*) {
        if (!insideBlock) return;
        if (!module.empty()) module += '/';
        module += title;
    }

    template <class Block>
    void block(const char* key, Block& inner) {
        const std::uint32_t outerSeed = idSeed;
        const std::string outerModule = module;
        const bool outerInside = insideBlock;
        idSeed = crc32Update(idSeed, key, true);
        insideBlock = true;
        inner.state(*this);
        idSeed = outerSeed;
        module = outerModule;
        insideBlock = outerInside;
    }

private:
    HostParamRecord& append(const char* key, std::size_t& fieldIndex) {
        fieldIndex = entries.size();
        HostParamRecord& entry = entries.emplace_back();
        entry.id = ~crc32Update(idSeed, key, true);
        entry.module = module;
        return entry;
    }
};

// Binds every visited field to its owner and key path and gives it a fresh
// description of its own, replacing (and destroying) the one it had. Main
// thread, while the web-UI layer is constructed.
struct KeyPathRegistry : ParamOnlyStorage {
    ParamOwner* owner;
    // Keys of the enclosing blocks, outermost first.
    std::vector<std::string> path;

    explicit KeyPathRegistry(ParamOwner* effect) : owner(effect) {}

    ParamRangeInfo& bindRange(const char* key, ParamRange& field);
    ParamSteppedInfo& bindStepped(const char* key, ParamStepped& field);

    ParamRangeInfo& field(const char* key, ParamRange& param) { return bindRange(key, param); }
    ParamSteppedInfo& field(const char* key, ParamStepped& param) { return bindStepped(key, param); }

    template <class Block>
    void block(const char* key, Block& inner) {
        path.emplace_back(key);
        inner.state(*this);
        path.pop_back();
    }

private:
    std::vector<std::string> keyPathOf(const char* key) const;
};

// Lists every visited range and stepped field in declaration order, blocks
// flattened. Runs once on the main thread; the lists belong to the caller.
struct ParamCollector : ParamOnlyStorage {
    std::vector<ParamRange*>& rangeParams;
    std::vector<ParamStepped*>& steppedParams;

    ParamCollector(std::vector<ParamRange*>& ranges, std::vector<ParamStepped*>& stepped)
        : rangeParams(ranges), steppedParams(stepped) {}

    IgnoredRangeDescription field(const char*, ParamRange& param) {
        rangeParams.push_back(&param);
        return {};
    }
    IgnoredSteppedDescription field(const char*, ParamStepped& param) {
        steppedParams.push_back(&param);
        return {};
    }

    template <class Block>
    void block(const char*, Block& inner) {
        inner.state(*this);
    }
};

} // namespace zelvane
