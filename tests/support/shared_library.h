#pragma once

#include "render/shared_library.h"

#include <string>

namespace zelvane::test {

using zelvane::SharedLibrary;

// Where a file this build produced lies. On Linux the build hands over its
// full path. A Windows build puts every program beside the DLLs it loads (the
// Windows way, and the only one that survives running under Wine, where the
// build's paths mean nothing) and hands over the bare file name, which is
// looked up in the running program's folder.
std::string builtFilePath(const char* fromBuild);

} // namespace zelvane::test
