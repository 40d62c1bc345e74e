#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test, then each fuzz target briefly.
#   FUZZ_SECONDS=N  seconds per fuzz target (default 30; 0 skips fuzzing)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVAN_SANITIZE=ON
cmake --build build/test -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/test --output-on-failure -j "$jobs"

# Benchmarks are built (not run) so they keep compiling; scripts/bench.sh runs them.
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVAN_TESTS=OFF -DORVAN_BENCH=ON
cmake --build build/bench -j "$jobs"

seconds=${FUZZ_SECONDS:-30}
if [ "$seconds" -gt 0 ]; then
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DORVAN_TESTS=OFF -DORVAN_FUZZ=ON
  cmake --build build/fuzz -j "$jobs"
  ctest --test-dir build/fuzz --output-on-failure -j "$jobs"
  scripts/fuzz.sh "$seconds"
fi
