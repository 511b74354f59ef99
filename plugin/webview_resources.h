#pragma once

#include "plugin/clap_abi.h"

#include <cstdint>

namespace zelvane {

// The first two members of every effect's "clap.webview/3" table: the page's
// address and its resources, the same for all ten effects (the plug-in
// argument is not needed). Main thread; neither throws.

// Copies "/index.html" into `buffer` as strncpy does (at most `capacity`
// bytes, NUL-padded, unterminated when it does not fit) and returns the
// length the address needs with its terminating NUL, whatever the capacity.
std::int32_t getPageUri(char* buffer, std::uint32_t capacity) noexcept;

// Writes the MIME type of `path` into `mime` (strncpy semantics, also when
// nothing matches), then streams the matching page resource into `stream`,
// call after call until every byte is taken. False when no resource matches,
// the stream is unusable or a write takes nothing.
bool getPageResource(const char* path, char* mime, std::uint32_t mimeCapacity,
                     const clap_ostream* stream) noexcept;

} // namespace zelvane
