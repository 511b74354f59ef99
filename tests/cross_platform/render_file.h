#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace zelvane::test {

// What one effect made of the fixed test programme: its identity as the
// factory lists it, its latency, its output audio (channel after channel),
// whether a second instance made other audio (an effect seeded afresh per
// instance) and its saved state. Written as text by one build and read back by the
// comparison, so builds for different systems can be held side by side.
struct EffectRender {
    std::string id;
    std::string name;
    std::uint32_t latency = 0;
    std::uint32_t channels = 0;
    std::uint32_t frames = 0;
    bool variesPerInstance = false;
    std::vector<float> samples;
    std::vector<std::uint8_t> state;
};

// Floats in their shortest round-trip form, state bytes in hex.
void writeRenders(std::ostream& out, const std::vector<EffectRender>& renders);
// False when the text is not a complete list of renders as written above.
bool readRenders(std::istream& in, std::vector<EffectRender>& renders);

} // namespace zelvane::test
