#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelvane {

// Names read from a file or the plug-in are cut to this many bytes, counted
// before escapedControls writes a byte it escapes as four, so one that runs
// on for a megabyte still gives a line to read.
inline constexpr std::size_t kLongestPrintedName = 120;

// A text as a terminal may show it: control characters (C0, DEL and C1),
// the bidirectional embeddings, overrides and isolates (U+202A to U+202E,
// U+2066 to U+2069) and bytes that are no UTF-8 written as \xNN, a byte at
// a time, so that text from a file can neither steer the terminal, start a
// line of its own nor reorder the line around it.
std::string escapedControls(std::string_view text);

// A name cut at a character's start to at most `longest` bytes, followed by
// "... (N bytes)" where it was cut.
std::string cutName(std::string_view name, std::size_t longest = kLongestPrintedName);

} // namespace zelvane
