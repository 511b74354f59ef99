#pragma once

#include <string>

namespace zelvane {

// The zelvane.clap to load. One given with --plugin is a path, a bare name
// too (never a name for the loader to search for). Else the first there is
// beside this program, in ../lib/clap from it (as installed under a
// prefix), in each folder of CLAP_PATH, in ~/.clap and in /usr/lib/clap,
// where CLAP hosts look. Throws a RenderError when there is none.
std::string pluginToLoad(const std::string& given);

} // namespace zelvane
