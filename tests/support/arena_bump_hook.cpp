#include "tests/support/arena_bump_hook.h"

#include "engine/zelvane_engine.h"

namespace zelvane::test {

namespace {

// Enough for a stereo engine at the defaults, with room to spare.
constexpr std::size_t kArenaBytes = std::size_t(16) << 20;
alignas(64) unsigned char arena[kArenaBytes];
std::size_t used = 0;
std::size_t requestCount = 0;
ArenaBumpHook::Request first;

void* arenaHook(std::uint64_t size, std::uint64_t alignment) {
    if (requestCount++ == 0) first = {size, alignment};
    const std::size_t start = (used + alignment - 1) / alignment * alignment;
    if (start > kArenaBytes || size > kArenaBytes - start) return nullptr;
    used = start + size;
    return arena + start;
}

} // namespace

void ArenaBumpHook::install() {
    used = 0;
    requestCount = 0;
    first = {};
    brindlecove_zelvane_set_bump_malloc(&arenaHook);
}

void ArenaBumpHook::remove() { brindlecove_zelvane_set_bump_malloc(nullptr); }

std::size_t ArenaBumpHook::requests() { return requestCount; }
ArenaBumpHook::Request ArenaBumpHook::firstRequest() { return first; }

bool ArenaBumpHook::owns(const void* pointer) {
    const auto* byte = static_cast<const unsigned char*>(pointer);
    return byte >= arena && byte < arena + kArenaBytes;
}

} // namespace zelvane::test
