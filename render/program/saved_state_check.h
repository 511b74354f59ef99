#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zelvane {

// Saved states are a few kilobytes; anything far larger is not one.
inline constexpr std::size_t kLargestSavedState = 16 << 20;

// Refuses what the plug-in would load without a word, falling back on its
// defaults: bytes that are not one whole CBOR map (a file cut short, say),
// a map naming another effect, or a map that is no saved state at all:
// without the name the effect writes in its state, or with none of the
// settings it writes. `ownState` is a state the effect itself saved;
// `effectName` is its name for the user. Throws a RenderError that names
// the effect the state is of by `effectSaving`: its name for the user from
// the name in its states, empty for a name no effect writes.
void checkSavedState(const std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& ownState,
                     const std::string& effectName, const std::string& path,
                     const std::function<std::string(const std::string&)>& effectSaving);

// The name an effect writes in its saved state; empty where there is none.
std::string savedStateName(const std::vector<std::uint8_t>& state);

// Refuses to let a saved state replace the file at `path` unless it is
// empty or a saved state itself (a whole map with an effect's name, of any
// effect): a recording named where the preset belongs is kept. Throws a
// RenderError.
void checkReplaceableByState(const std::string& path);

} // namespace zelvane
