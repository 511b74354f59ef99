#pragma once

#include <string>

namespace zelvane::platform {

// The machine's id where the D-Bus libraries look for it, in their order;
// empty without one. X11 autolaunch names the session bus it announces after
// it.
std::string machineId();

} // namespace zelvane::platform
