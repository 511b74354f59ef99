# Flags every target of ours is built with. Results must be exact and the same
# on every x86-64 machine: no contraction into fused multiply-adds, no fast-math,
# and no instruction set beyond the x86-64 baseline (SSE2). Conversions that may
# change a value, its sign or its precision are written out, and no name hides
# another.
add_library(zelvane_compile_options INTERFACE)
target_compile_options(zelvane_compile_options INTERFACE
  -Wall -Wextra -Wpedantic -Wold-style-cast
  -Wshadow -Wconversion -Wsign-conversion -Wdouble-promotion
  $<$<BOOL:${ZELVANE_WERROR}>:-Werror>
  -ffp-contract=off
  -fno-fast-math)

if(ZELVANE_SANITIZE)
  target_compile_options(zelvane_compile_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(zelvane_compile_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

# The AVX2 paths (compiled per file, chosen at run time) spill 32-byte
# registers to the stack, which Windows only aligns to 16 bytes: the assembler
# turns aligned vector moves into unaligned ones there.
if(MINGW)
  target_compile_options(zelvane_compile_options INTERFACE -Wa,-muse-unaligned-vector-move)
endif()

# Windows programs and the plug-in carry the C++ runtime, libgcc and
# winpthread inside them, so they need nothing but Windows' own DLLs.
if(MINGW)
  target_link_options(zelvane_compile_options INTERFACE -static)
endif()
