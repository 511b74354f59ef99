#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelvane {

// Standard base64 (RFC 4648 alphabet) with '=' padding.
std::string encodeBase64(const std::uint8_t* bytes, std::size_t length);

// Appends to `out` the bytes of `text` up to its first fault: whole groups
// of four characters are decoded in order, and the first group holding a
// character outside the alphabet, padding anywhere but at the end of the
// last group ends the decoding. Text whose length is not a multiple of four
// decodes to nothing.
void decodeBase64(std::string_view text, std::vector<std::uint8_t>& out);

} // namespace zelvane
