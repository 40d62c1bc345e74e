#!/usr/bin/env bash
# Runs every built fuzz target for the given number of seconds, two per processor at a time: with
# all of them at once, each got a sliver of a processor and a plain input ran past the time limit.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
slots=$((2 * $(nproc)))
mkdir -p build/fuzz/corpus build/fuzz/logs

run_target() {
  local target=$1 name seeds
  name=$(basename "$target")
  mkdir -p "build/fuzz/corpus/$name"
  seeds=fuzz/seeds/$name
  [ -d "$seeds" ] || seeds=
  if "$target" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
      -artifact_prefix="build/fuzz/logs/$name-" "build/fuzz/corpus/$name" $seeds \
      >"build/fuzz/logs/$name.log" 2>&1; then
    echo "fuzz $name: clean"
  else
    echo "fuzz $name: FAILED"; tail -n 40 "build/fuzz/logs/$name.log"
    return 1
  fi
}

failed=0
running=0
for target in build/fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  if [ "$running" -ge "$slots" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  run_target "$target" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit $failed
