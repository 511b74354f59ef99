#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelvane {

// Names read from a file or the plug-in are printed no longer than this
// (bytes), so one that runs on for a megabyte still gives a line to read.
inline constexpr std::size_t kLongestPrintedName = 120;

// A text as a terminal may show it: control characters (C0, DEL and C1)
// and bytes that are no UTF-8 written as \xNN, so that text from a file can
// neither steer the terminal nor start a line of its own.
std::string escapedControls(std::string_view text);

// A name cut at a character's start to at most `longest` bytes, followed by
// "... (N bytes)" where it was cut.
std::string cutName(std::string_view name, std::size_t longest = kLongestPrintedName);

} // namespace zelvane
