#!/usr/bin/env bash
# Builds the benchmarks as Release and runs them; arguments go to Google Benchmark
# (for example --benchmark_filter=Crc32).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# The tree scripts/test.sh builds and tests; only the benchmark program (and what it runs) is
# built here.
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVAN_TESTS=ON -DORVAN_BENCH=ON
cmake --build build/bench -j "$(nproc)" --target orvan_bench
build/bench/bench/orvan_bench "$@"
