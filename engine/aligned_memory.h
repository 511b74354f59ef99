#pragma once

#include <cstddef>

namespace zelvane {

// 64-byte aligned blocks from the general-purpose allocator, for the FFT
// buffers and tables that SIMD code reads with aligned loads. Returns null
// when the allocator fails or the size cannot be padded.
void* alignedMalloc(std::size_t size);
// Frees a block from alignedMalloc; null does nothing.
void alignedFree(void* pointer);

// An owned array of floats on alignedMalloc. Move-only; allocates only in
// its constructor and throws std::bad_alloc when that fails, so a buffer in
// hand always has its full length.
class AlignedFloats {
public:
    AlignedFloats() = default;
    explicit AlignedFloats(std::size_t count);
    AlignedFloats(AlignedFloats&& other) noexcept;
    AlignedFloats& operator=(AlignedFloats&& other) noexcept;
    AlignedFloats(const AlignedFloats&) = delete;
    AlignedFloats& operator=(const AlignedFloats&) = delete;
    ~AlignedFloats();

    float* data() { return data_; }
    const float* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    float* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace zelvane
