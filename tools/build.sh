#!/usr/bin/env bash
# Builds the plug-in and the benchmarks in Release into build/release.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELVANE_TESTS=OFF
cmake --build build/release
