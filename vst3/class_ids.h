#pragma once

#include "vst3/vst3_abi.h"

#include <string_view>

namespace zelvane::vst3 {

// The VST3 class id of a CLAP plug-in id: the name-based (SHA-1, version 5)
// UUID of the CLAP id in the DNS namespace, its first three fields stored
// little-endian, which is how the public CLAP-to-VST3 adapter kit derives
// it, so projects keep finding their plug-ins across a switch of adapters.
// Saved projects refer to these ids: the rule never changes.
Uid classIdOf(std::string_view clapId);

} // namespace zelvane::vst3
