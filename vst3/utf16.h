#pragma once

#include "vst3/vst3_abi.h"

#include <cstddef>
#include <string>

namespace zelvane::vst3 {

// UTF-8 into a fixed UTF-16 buffer of `capacity` units, always terminated;
// text that does not fit is cut at a whole character. Malformed bytes
// become U+FFFD.
void utf8ToUtf16(const char* text, char16* out, std::size_t capacity);

// A host's NUL-terminated UTF-16 text as UTF-8, reading at most `maxUnits`
// units; unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(const char16* text, std::size_t maxUnits);

} // namespace zelvane::vst3
