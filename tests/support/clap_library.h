#pragma once

#include "render/clap_library.h"
#include "tests/support/shared_library.h"

#include <string>

namespace zelvane::test {

// Path of the zelvane.clap this build produced.
const char* builtPluginPath();

// The plug-in library loaded as a host loads it, the built one unless told
// otherwise.
class ClapLibrary : public zelvane::ClapLibrary {
public:
    explicit ClapLibrary(const std::string& path = builtPluginPath()) : zelvane::ClapLibrary(path) {}
};

} // namespace zelvane::test
