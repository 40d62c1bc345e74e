#!/usr/bin/env bash
# Runs every built fuzz target for the given number of seconds, side by side.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
mkdir -p build/fuzz/corpus build/fuzz/logs
pids=() names=()
for target in build/fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  mkdir -p "build/fuzz/corpus/$name"
  seeds=fuzz/seeds/$name
  [ -d "$seeds" ] || seeds=
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="build/fuzz/logs/$name-" "build/fuzz/corpus/$name" $seeds \
    >"build/fuzz/logs/$name.log" 2>&1 &
  pids+=($!) names+=("$name")
done
failed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "fuzz ${names[$i]}: clean"
  else
    echo "fuzz ${names[$i]}: FAILED"; tail -n 40 "build/fuzz/logs/${names[$i]}.log"; failed=1
  fi
done
exit $failed
