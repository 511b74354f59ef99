#pragma once

#include "render/program/temporary_file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zelvane {

// The bytes of a small file (a saved state), refused past `limit` bytes.
// Throws a RenderError when it cannot be read.
std::vector<std::uint8_t> readWholeFile(const std::string& path, std::size_t limit);

// Writes bytes into a temporary file and puts it in place. Throws a
// RenderError when it cannot.
void writeWholeFile(TemporaryFile& file, const std::vector<std::uint8_t>& bytes);

} // namespace zelvane
