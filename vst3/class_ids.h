#pragma once

#include "vst3/vst3_abi.h"

#include <string_view>

namespace zelvane::vst3 {

// The VST3 class id of a CLAP plug-in id: the name-based (SHA-1, version 5)
// UUID of the CLAP id in the DNS namespace, as the public CLAP-to-VST3
// adapter kit derives it, stored so that hosts show the UUID's own text on
// every platform, as the kit's ids are: a project saved on Windows finds its
// plug-in on Linux. Saved projects refer to this text: it never changes.
Uid classIdOf(std::string_view clapId);

} // namespace zelvane::vst3
