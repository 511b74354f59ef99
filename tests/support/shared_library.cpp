#include "tests/support/shared_library.h"

namespace zelvane::test {

#if defined(_WIN32)
std::string builtFilePath(const char* fromBuild) { return programFolder() + fromBuild; }
#else
std::string builtFilePath(const char* fromBuild) { return fromBuild; }
#endif

} // namespace zelvane::test
