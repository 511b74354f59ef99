#pragma once

#include <xmmintrin.h>

namespace zelvane {

// Flush-to-zero and denormals-are-zero for the lifetime of the object, on the
// calling thread. The whole control and status word is saved and written back
// on every way out, also when an exception leaves the scope, so decaying
// filters and bands never slow down in the denormal range. Allocates nothing.
// The SSE control word is reached the same way by gcc and MinGW on x86-64.
class ScopedDenormalFlush {
public:
    // MXCSR bit 15 (flush to zero) and bit 6 (denormals are zero).
    static constexpr unsigned kFlushBits = 0x8040u;

    ScopedDenormalFlush() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kFlushBits); }
    ~ScopedDenormalFlush() { _mm_setcsr(saved_); }

    ScopedDenormalFlush(const ScopedDenormalFlush&) = delete;
    ScopedDenormalFlush& operator=(const ScopedDenormalFlush&) = delete;

private:
    unsigned saved_;
};

} // namespace zelvane
