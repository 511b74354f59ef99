#pragma once

#include <string>

namespace zelvane {

// Whether two paths name one file: the same file on the same device where
// both exist (through links and other paths too), else the same name in
// the same folder, the folders compared by device and inode (through
// links, ".." and bind mounts alike). A case-insensitive file system can
// still show one new file under two names; only once it exists does this
// see that.
bool sameFile(const std::string& first, const std::string& second);

} // namespace zelvane
