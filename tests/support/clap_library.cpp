#include "tests/support/clap_library.h"

namespace zelvane::test {

const char* builtPluginPath() {
    static const std::string path = builtFilePath(ZELVANE_CLAP_PATH);
    return path.c_str();
}

} // namespace zelvane::test
