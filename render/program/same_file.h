#pragma once

#include <string>

namespace zelvane {

// Whether two paths name one file: the same file on the same device where
// both exist (through links and other paths too), else the same name in
// the same folder once the folders' links and ".." are resolved.
bool sameFile(const std::string& first, const std::string& second);

} // namespace zelvane
