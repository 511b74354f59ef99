#include "engine/aligned_memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace zelvane {

namespace {
// 64 bytes of alignment slack plus the 8 bytes that hold the allocator's
// own address just below the aligned block.
constexpr std::size_t kPadding = 71;
constexpr std::uintptr_t kAlignmentMask = 63;
} // namespace

void* alignedMalloc(std::size_t size) {
    if (size > std::numeric_limits<std::size_t>::max() - kPadding) return nullptr;
    void* raw = std::malloc(size + kPadding);
    if (raw == nullptr) return nullptr;
    const auto aligned = (reinterpret_cast<std::uintptr_t>(raw) + kPadding) & ~kAlignmentMask;
    auto* result = reinterpret_cast<unsigned char*>(aligned);
    std::memcpy(result - sizeof(void*), &raw, sizeof(void*));
    return result;
}

void alignedFree(void* pointer) {
    if (pointer == nullptr) return;
    void* raw;
    std::memcpy(&raw, static_cast<unsigned char*>(pointer) - sizeof(void*), sizeof(void*));
    std::free(raw);
}

AlignedFloats::AlignedFloats(std::size_t count) {
    if (count == 0) return;
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(float)) throw std::bad_alloc();
    data_ = static_cast<float*>(alignedMalloc(count * sizeof(float)));
    if (data_ == nullptr) throw std::bad_alloc();
    std::memset(data_, 0, count * sizeof(float));
    size_ = count;
}

AlignedFloats::AlignedFloats(AlignedFloats&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

AlignedFloats& AlignedFloats::operator=(AlignedFloats&& other) noexcept {
    if (this != &other) {
        alignedFree(data_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

AlignedFloats::~AlignedFloats() { alignedFree(data_); }

} // namespace zelvane
