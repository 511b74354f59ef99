#pragma once

#if defined(__linux__)

#include <sys/types.h>

#include <string_view>
#include <vector>

namespace zelvane::test {

// The child processes of this process, running or unreaped, as /proc lists them.
std::vector<pid_t> childProcesses();

// Whether this process maps a file whose path holds `name`.
bool mapsFileNamed(std::string_view name);

} // namespace zelvane::test

#endif
