#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelvane::test {

// The bytes of a file of the editor page in the source tree (editor/html/),
// to compare with what the library serves. Throws std::runtime_error when
// the file cannot be read.
std::vector<std::uint8_t> pageFileBytes(const std::string& name);

} // namespace zelvane::test
