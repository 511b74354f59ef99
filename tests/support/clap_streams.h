#pragma once

#include "plugin/clap_abi.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace zelvane::test {

// A host's state output stream that takes at most `maxPerWrite` bytes per
// call, and none at all once `capacity` bytes are taken (a full disk).
class OutputStream {
public:
    explicit OutputStream(std::size_t maxPerWrite = std::numeric_limits<std::size_t>::max());
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    const clap_ostream* stream() const { return &stream_; }

    std::vector<std::uint8_t> bytes;
    std::size_t maxPerWrite;
    std::size_t capacity = std::numeric_limits<std::size_t>::max();
    std::size_t writes = 0;

private:
    clap_ostream stream_;
};

// A host's state input stream over `bytes` that delivers at most
// `maxPerRead` bytes per call, then 0 at the end; or -1 once `failAt` bytes
// have been delivered (a read error).
class InputStream {
public:
    explicit InputStream(std::vector<std::uint8_t> content,
                         std::size_t maxPerRead = std::numeric_limits<std::size_t>::max());
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;

    const clap_istream* stream() const { return &stream_; }

    std::vector<std::uint8_t> bytes;
    std::size_t maxPerRead;
    std::size_t failAt = std::numeric_limits<std::size_t>::max();
    std::size_t position = 0;
    // The size of every read request, in order.
    std::vector<std::size_t> requests;

private:
    clap_istream stream_;
};

} // namespace zelvane::test
