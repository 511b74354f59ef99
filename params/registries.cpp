#include "params/registries.h"

#include <memory>

namespace zelvane {
namespace {

// Reflected IEEE 802.3 polynomial.
constexpr std::uint32_t kCrc32Polynomial = 0xEDB88320u;

std::uint32_t crc32Byte(std::uint32_t state, unsigned char byte) {
    std::uint32_t t = (state ^ byte) & 0xFFu;
    for (int bit = 0; bit < 8; ++bit) t = (t >> 1) ^ ((t & 1u) ? kCrc32Polynomial : 0u);
    return t ^ (state >> 8);
}

} // namespace

std::uint32_t crc32Update(std::uint32_t state, const char* key, bool appendNul) {
    for (const char* p = key; *p != '\0'; ++p) {
        state = crc32Byte(state, static_cast<unsigned char>(*p));
    }
    if (appendNul) state = crc32Byte(state, 0);
    return state;
}

std::vector<std::string> KeyPathRegistry::keyPathOf(const char* key) const {
    std::vector<std::string> keys = path;
    keys.emplace_back(key);
    return keys;
}

ParamRangeInfo& KeyPathRegistry::bindRange(const char* key, ParamRange& field) {
    field.owner = owner;
    field.keyPath = keyPathOf(key);
    field.info = std::make_unique<ParamRangeInfo>(field.value);
    return *field.info;
}

ParamSteppedInfo& KeyPathRegistry::bindStepped(const char* key, ParamStepped& field) {
    field.owner = owner;
    field.keyPath = keyPathOf(key);
    field.info = std::make_unique<ParamSteppedInfo>(field.value);
    return *field.info;
}

} // namespace zelvane
