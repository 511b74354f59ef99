#include "engine/bump_allocator.h"

#include <atomic>
#include <cstdlib>

namespace zelvane {

namespace {

// Set before any engine exists and read by every allocation; relaxed is enough
// because no memory is published through the slot itself.
std::atomic<BumpMalloc> hookSlot{nullptr};

} // namespace

BumpMalloc bumpMallocHook() { return hookSlot.load(std::memory_order_relaxed); }

void setBumpMallocHook(BumpMalloc hook) { hookSlot.store(hook, std::memory_order_relaxed); }

void* BumpAllocator::allocate(std::uint64_t bytes, std::uint64_t alignment) {
    if (const BumpMalloc hook = bumpMallocHook()) {
        if (void* memory = hook(bytes, alignment)) return memory;
    }
    void* memory = std::malloc(static_cast<std::size_t>(bytes));
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}

void BumpAllocator::release(void* pointer) noexcept {
    if (bumpMallocHook() == nullptr) std::free(pointer);
}

} // namespace zelvane
