#!/usr/bin/env bash
# Cross-compiles the plug-in for 64-bit Windows with MinGW-w64 in Release into
# build/windows: build/windows/zelvane.clap is a Windows DLL that needs only
# Windows' own DLLs. The Windows unit tests are built beside it; tools/test.sh
# runs them under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
cmake --build build/windows
