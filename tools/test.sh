#!/usr/bin/env bash
# Runs every test: the Release build with warnings as errors, a short bounded
# run of the fuzz targets, then the unit tests again built with
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
jobs=$(nproc)

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELVANE_WERROR=ON
cmake --build build/test
ctest --test-dir build/test --output-on-failure -j "$jobs"

# The CBOR reader on arbitrary bytes for a minute, starting from the committed
# seed documents; inputs it discovers stay in build/fuzz. A crash stops the
# script and leaves its input in build/fuzz/ for a regression test.
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZELVANE_WERROR=ON -DZELVANE_FUZZ=ON
cmake --build build/fuzz
mkdir -p build/fuzz/corpus/cbor
if ! build/fuzz/tests/fuzz/cbor_fuzz -max_total_time=60 -timeout=10 -artifact_prefix=build/fuzz/ \
    build/fuzz/corpus/cbor tests/fuzz/corpus/cbor >build/fuzz/cbor_fuzz.log 2>&1; then
  tail -n 60 build/fuzz/cbor_fuzz.log
  exit 1
fi
tail -n 2 build/fuzz/cbor_fuzz.log

cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZELVANE_WERROR=ON -DZELVANE_SANITIZE=ON -DZELVANE_BENCHMARKS=OFF
cmake --build build/sanitize
ctest --test-dir build/sanitize --output-on-failure -j "$jobs"
