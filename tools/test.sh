#!/usr/bin/env bash
# Runs every test: the Release build with warnings as errors, then the same
# tests built with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
jobs=$(nproc)

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELVANE_WERROR=ON
cmake --build build/test
ctest --test-dir build/test --output-on-failure -j "$jobs"

cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZELVANE_WERROR=ON -DZELVANE_SANITIZE=ON -DZELVANE_BENCHMARKS=OFF
cmake --build build/sanitize
ctest --test-dir build/sanitize --output-on-failure -j "$jobs"
