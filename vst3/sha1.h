#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zelvane::vst3 {

// SHA-1 (FIPS 180-4) of a byte sequence given in pieces. Used only to derive
// class ids from names, where its known weaknesses do not matter.
class Sha1 {
public:
    Sha1();
    void add(const void* bytes, std::size_t length);
    // The digest; the object is spent afterwards.
    std::array<std::uint8_t, 20> finish();

private:
    void compress(const std::uint8_t* block);

    std::uint32_t state_[5];
    std::uint8_t block_[64]{};
    std::size_t blockLength_ = 0;
    std::uint64_t totalLength_ = 0;
};

} // namespace zelvane::vst3
