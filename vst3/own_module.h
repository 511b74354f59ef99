#pragma once

#include <string>

namespace zelvane::vst3 {

// The module (shared library or DLL) this code lives in: its file path, and
// an exported symbol of it found by name. The platform's calls stay here.
std::string ownModulePath();
// Null when the module exports nothing of that name.
void* ownModuleSymbol(const char* name);

} // namespace zelvane::vst3
