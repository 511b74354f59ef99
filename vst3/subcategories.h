#pragma once

#include <string>

namespace zelvane::vst3 {

// The VST3 subcategory text of a descriptor's CLAP feature list, such as
// "Fx|Pitch Shift": each known feature's VST3 name once, in feature order,
// joined by '|' and cut to whole names within VST3's 127 characters.
std::string subcategoriesOf(const char* const* features);

} // namespace zelvane::vst3
