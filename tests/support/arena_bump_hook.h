#pragma once

#include <cstddef>
#include <cstdint>

namespace zelvane::test {

// A bump hook over one static arena that records every request. Install it
// only while no engine and no BumpVector exists, and remove it the same way;
// the arena is reused from the start at every install, so nothing leaks.
class ArenaBumpHook {
public:
    static void install();
    static void remove();

    struct Request {
        std::uint64_t size = 0;
        std::uint64_t alignment = 0;
    };

    static std::size_t requests();
    static Request firstRequest();
    // Whether a pointer lies in the arena, that is, came from the hook.
    static bool owns(const void* pointer);
};

} // namespace zelvane::test
