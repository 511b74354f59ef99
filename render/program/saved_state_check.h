#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelvane {

// Refuses what the plug-in would load without a word, falling back on its
// defaults: bytes that are not one whole CBOR map (a file cut short, say),
// or a map naming another effect than `effectName`. Throws a RenderError
// that names the effect the state names.
void checkSavedState(const std::vector<std::uint8_t>& bytes, const std::string& effectName,
                     const std::string& path);

} // namespace zelvane
