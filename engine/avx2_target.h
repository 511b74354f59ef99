#pragma once

// Brackets the code of a file that is compiled for AVX2 and reached only
// where the processor has it (simd_path.h). Every header the code shares with
// other files goes above ZELVANE_AVX2_BEGIN, so that nothing shared is
// compiled for AVX2; what follows it, up to ZELVANE_AVX2_END, is.
#if defined(__clang__)
#define ZELVANE_AVX2_BEGIN                                                                                   \
    _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define ZELVANE_AVX2_END _Pragma("clang attribute pop")
#else
#define ZELVANE_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define ZELVANE_AVX2_END _Pragma("GCC pop_options")
#endif
