#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test, in the sanitizer build and in
# the optimised build that is shipped, then each fuzz target briefly.
#   FUZZ_SECONDS=N  seconds per fuzz target (default 10; 0 skips fuzzing)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
# The scenarios drive real servers and clients over loopback against the clock; on a loaded
# machine one may miss a deadline, so a failed test runs up to twice more and fails the run only
# when every attempt fails (all of them are printed).
retry="--repeat until-pass:3"
# A build started in the background runs in a process group of its own, which is stopped with
# the script, compilers included.
set -m
trap 'for p in $(jobs -p); do kill -- -"$p" 2>/dev/null || true; done' EXIT

# Builds a configured tree at the lowest priority, its output kept in a log: it runs beside the
# tests of the tree before, which mostly wait on the network and on a few long executables.
build_behind() {
  nice -n 19 cmake --build "$1" -j "$jobs" >"$1.log" 2>&1
}
finish_build() {
  if ! wait "$1"; then
    tail -n 100 "$2.log"
    echo "build of $2 failed"
    exit 1
  fi
}

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVAN_SANITIZE=ON
cmake --build build/test -j "$jobs"

# The Release build is the shipped program: its tests run too, and its benchmarks are built and
# each run once, briefly, so one that aborts fails the run; scripts/bench.sh measures with them.
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVAN_TESTS=ON -DORVAN_BENCH=ON
build_behind build/bench &
release=$!
# Mesa's drivers are loaded and unloaded with each GL context; the leak checker then walks
# dynamic-TLS entries of unloaded libraries and can crash at exit. Their TLS is not tracked.
ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/test --output-on-failure $retry -j "$jobs"
finish_build $release build/bench

seconds=${FUZZ_SECONDS:-10}
fuzz=
if [ "$seconds" -gt 0 ]; then
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DORVAN_TESTS=OFF -DORVAN_FUZZ=ON
  build_behind build/fuzz &
  fuzz=$!
fi
ctest --test-dir build/bench --output-on-failure $retry -j "$jobs"
# Those with a fixed count or time of their own keep it: the whole run takes about a minute.
if ! build/bench/bench/orvan_bench --benchmark_min_time=0.001 >build/bench/bench_once.log 2>&1; then
  tail -n 50 build/bench/bench_once.log
  echo "a benchmark did not run to its end"
  exit 1
fi

if [ -n "$fuzz" ]; then
  finish_build $fuzz build/fuzz
  ctest --test-dir build/fuzz --output-on-failure -j "$jobs"
  scripts/fuzz.sh "$seconds"
fi
