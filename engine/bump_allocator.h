#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace zelvane {

// Process-wide allocation hook: (size in bytes, alignment in bytes) -> memory or
// null. A plain C function pointer, so outside users can install one through
// the engine's C interface.
using BumpMalloc = void* (*)(std::uint64_t size, std::uint64_t alignment);

// The installed hook, or null (the initial state).
BumpMalloc bumpMallocHook();
// Installs a hook (null removes it). Only while no engine and no BumpVector
// exists: releases are decided by the hook present at release time.
void setBumpMallocHook(BumpMalloc hook);

// Memory for the engine's and the processors' buffers. Stateless: every call
// consults the hook slot at that moment. While a hook is installed nothing is
// freed, not even blocks that came from malloc, so an outside arena can be
// dropped wholesale.
struct BumpAllocator {
    // From the hook when one is installed and it returns memory, else from
    // malloc. Throws std::bad_alloc when neither gives memory.
    static void* allocate(std::uint64_t bytes, std::uint64_t alignment);
    // free() when no hook is installed; nothing otherwise.
    static void release(void* pointer) noexcept;
};

// Growable array on BumpAllocator. Owns its elements and storage; used by one
// thread at a time. Allocates only when it grows past its capacity (growing by
// half) or on reserve; new numbers and pointers are zero, class types are
// default-constructed. Move-only.
template <class T>
class BumpVector {
    static_assert(sizeof(std::size_t) == sizeof(std::uint64_t), "64-bit targets only");

public:
    using value_type = T;
    using size_type = std::size_t;

    // Largest element count whose byte size fits in 64 bits.
    static constexpr size_type maxCount() noexcept {
        return std::numeric_limits<std::uint64_t>::max() / sizeof(T);
    }

    BumpVector() noexcept = default;
    BumpVector(const BumpVector&) = delete;
    BumpVector& operator=(const BumpVector&) = delete;

    BumpVector(BumpVector&& other) noexcept
        : first_(std::exchange(other.first_, nullptr)), last_(std::exchange(other.last_, nullptr)),
          capacityEnd_(std::exchange(other.capacityEnd_, nullptr)) {}

    BumpVector& operator=(BumpVector&& other) noexcept {
        if (this != &other) {
            releaseAll();
            first_ = std::exchange(other.first_, nullptr);
            last_ = std::exchange(other.last_, nullptr);
            capacityEnd_ = std::exchange(other.capacityEnd_, nullptr);
        }
        return *this;
    }

    ~BumpVector() { releaseAll(); }

    size_type size() const noexcept { return static_cast<size_type>(last_ - first_); }
    size_type capacity() const noexcept { return static_cast<size_type>(capacityEnd_ - first_); }
    bool empty() const noexcept { return first_ == last_; }

    T* data() noexcept { return first_; }
    const T* data() const noexcept { return first_; }
    T& operator[](size_type index) noexcept { return first_[index]; }
    const T& operator[](size_type index) const noexcept { return first_[index]; }
    T* begin() noexcept { return first_; }
    T* end() noexcept { return last_; }
    const T* begin() const noexcept { return first_; }
    const T* end() const noexcept { return last_; }

    void resize(size_type count) {
        const size_type oldSize = size();
        if (count <= oldSize) {
            destroy(first_ + count, last_);
            last_ = first_ + count;
        } else if (count > capacity()) {
            reallocate(grownCapacity(count), count - oldSize,
                       [](T* from, T* to) { constructEach(from, to, buildDefault); });
        } else {
            constructEach(last_, first_ + count, buildDefault);
            last_ = first_ + count;
        }
    }

    void reserve(size_type count) {
        if (count > capacity()) {
            checkLength(count);
            reallocate(count, 0, [](T*, T*) {});
        }
    }

    void assign(size_type count, const T& value) {
        if (count > capacity()) {
            const size_type newCapacity = grownCapacity(count);
            const T copy(value); // value may be one of the elements released below
            releaseAll();
            T* storage = allocateElements(newCapacity);
            try {
                constructEach(storage, storage + count, [&copy](T* element) { buildCopy(element, copy); });
            } catch (...) {
                BumpAllocator::release(storage);
                throw;
            }
            first_ = storage;
            last_ = storage + count;
            capacityEnd_ = storage + newCapacity;
            return;
        }
        const size_type oldSize = size();
        std::fill(first_, first_ + std::min(count, oldSize), value);
        if (count > oldSize) {
            constructEach(last_, first_ + count, [&value](T* element) { buildCopy(element, value); });
        } else {
            destroy(first_ + count, last_);
        }
        last_ = first_ + count;
    }

    void pushBack(const T& value) { emplaceBack(value); }
    void pushBack(T&& value) { emplaceBack(std::move(value)); }

private:
    template <class V>
    void emplaceBack(V&& value) {
        if (last_ != capacityEnd_) {
            ::new (static_cast<void*>(last_)) T(std::forward<V>(value));
            ++last_;
            return;
        }
        if (size() == maxCount()) throwLengthError();
        // The new element is built before the old ones move, so value may be one of them.
        reallocate(grownCapacity(size() + 1), 1,
                   [&value](T* from, T*) { ::new (static_cast<void*>(from)) T(std::forward<V>(value)); });
    }

    [[noreturn]] static void throwLengthError() { throw std::length_error("vector too long"); }

    static void checkLength(size_type count) {
        if (count > maxCount()) throwLengthError();
    }

    size_type grownCapacity(size_type count) const {
        checkLength(count);
        const size_type current = capacity();
        if (current > maxCount() - current / 2) return maxCount();
        return std::max(count, current + current / 2);
    }

    static T* allocateElements(size_type count) {
        static_assert(alignof(T) <= alignof(std::max_align_t), "the malloc fallback would misalign T");
        return static_cast<T*>(BumpAllocator::allocate(count * sizeof(T), alignof(T)));
    }

    static void buildDefault(T* element) { ::new (static_cast<void*>(element)) T(); }
    static void buildCopy(T* element, const T& value) { ::new (static_cast<void*>(element)) T(value); }

    // Builds every element of [from, to); on a throw, destroys those already built.
    template <class Build>
    static void constructEach(T* from, T* to, Build build) {
        T* element = from;
        try {
            for (; element != to; ++element) build(element);
        } catch (...) {
            destroy(from, element);
            throw;
        }
    }

    static void destroy(T* from, T* to) noexcept {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (T* element = from; element != to; ++element) element->~T();
        }
    }

    static void moveElements(T* from, T* to, T* target) noexcept {
        static_assert(std::is_nothrow_move_constructible_v<T>,
                      "a throwing move would lose elements while growing");
        if constexpr (std::is_trivially_copyable_v<T>) {
            if (from != to)
                std::memcpy(static_cast<void*>(target), from,
                            static_cast<std::size_t>(to - from) * sizeof(T));
        } else {
            for (T* element = from; element != to; ++element, ++target) {
                ::new (static_cast<void*>(target)) T(std::move(*element));
            }
        }
    }

    // New storage of newCapacity elements: the added trailing elements are built
    // first, then the existing ones move over and the old storage is released.
    template <class BuildTrailing>
    void reallocate(size_type newCapacity, size_type added, BuildTrailing buildTrailing) {
        const size_type oldSize = size();
        T* storage = allocateElements(newCapacity);
        try {
            buildTrailing(storage + oldSize, storage + oldSize + added);
        } catch (...) {
            BumpAllocator::release(storage);
            throw;
        }
        moveElements(first_, last_, storage);
        releaseAll();
        first_ = storage;
        last_ = storage + oldSize + added;
        capacityEnd_ = storage + newCapacity;
    }

    void releaseAll() noexcept {
        destroy(first_, last_);
        if (first_ != nullptr) BumpAllocator::release(first_);
        first_ = last_ = capacityEnd_ = nullptr;
    }

    T* first_ = nullptr;
    T* last_ = nullptr;
    T* capacityEnd_ = nullptr;
};

} // namespace zelvane
