#!/usr/bin/env bash
# Builds the plug-in, the renderer beside it (with a short chord to try it
# on) and the benchmarks in Release into build/release.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELVANE_TESTS=OFF
cmake --build build/release
