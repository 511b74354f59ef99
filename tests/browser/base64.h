#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvane::test {

// Standard base64 (RFC 4648 alphabet, '=' padding): how the bridge carries
// binary page messages and resources on its text lines.
std::string base64Encode(const std::uint8_t* bytes, std::size_t size);
inline std::string base64Encode(const std::vector<std::uint8_t>& bytes) {
    return base64Encode(bytes.data(), bytes.size());
}

// Empty optional for text that is not padded base64.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

} // namespace zelvane::test
