#pragma once

#include "plugin/clap_abi.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelvane {

// A state output stream that appends everything to a byte vector.
class ByteOutputStream {
public:
    ByteOutputStream();
    ByteOutputStream(const ByteOutputStream&) = delete;
    ByteOutputStream& operator=(const ByteOutputStream&) = delete;

    const clap_ostream* stream() const { return &stream_; }

    std::vector<std::uint8_t> bytes;

private:
    clap_ostream stream_;
};

// A state input stream over a byte vector, read from the start.
class ByteInputStream {
public:
    explicit ByteInputStream(const std::vector<std::uint8_t>& bytes);
    ByteInputStream(const ByteInputStream&) = delete;
    ByteInputStream& operator=(const ByteInputStream&) = delete;

    const clap_istream* stream() const { return &stream_; }

private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t position_ = 0;
    clap_istream stream_;
};

} // namespace zelvane
