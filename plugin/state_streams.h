#pragma once

#include "plugin/clap_abi.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelvane {

// The largest saved document a load accepts. A saved state is a few
// kilobytes; the bound keeps a broken or hostile stream from growing the
// buffer without end.
inline constexpr std::size_t kMaxStateBytes = std::size_t(1) << 20;

// Hands all of `bytes` to the host's stream, in as many writes as it needs.
// False as soon as a write takes nothing or claims more than it was offered.
bool writeWholeStream(const clap_ostream& stream, const std::vector<std::uint8_t>& bytes);

// Reads the host's stream to its end into `bytes`, which keeps its storage
// between calls and ends holding exactly the bytes read. Requests grow with
// what has been read so far (1024, 1024, 2048, 4096, ... while the stream
// fills them). False, with `bytes` emptied, on a read error, a read that
// claims more than was asked, or a document larger than kMaxStateBytes.
bool readWholeStream(const clap_istream& stream, std::vector<std::uint8_t>& bytes);

} // namespace zelvane
