#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelvane {

// The bytes of a small file (a saved state), refused past `limit` bytes.
// Throws a RenderError when it cannot be read.
std::vector<std::uint8_t> readWholeFile(const std::string& path, std::size_t limit);

// Writes bytes under a temporary name beside the file and renames it at the
// end. Throws a RenderError when it cannot.
void writeWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// The temporary name a file is written under until it is complete.
std::string temporaryNameFor(const std::string& path);

} // namespace zelvane
