#!/usr/bin/env bash
# Runs a fuzz target once over its seeds; fails on a finding or on a temporary file of the target
# left in the system's temporary folder or in the target's own.
set -uo pipefail
target=$1 seeds=$2 own_temp=$3
name=$(basename "$target")
log=$(dirname "$own_temp")/$name.replay.log
before=$(ls -1 /tmp 2>/dev/null | grep "^${name}_" | sort)
"$target" -runs=0 "$seeds" >/dev/null 2>"$log" || { cat "$log"; exit 1; }
after=$(ls -1 /tmp 2>/dev/null | grep "^${name}_" | sort)
left=$(comm -13 <(echo "$before") <(echo "$after"))
if [ -n "$left" ]; then echo "left in /tmp: $left"; exit 1; fi
own=$(ls -A "$own_temp" 2>/dev/null | grep "^${name}_")
if [ -n "$own" ]; then echo "left in $own_temp: $own"; exit 1; fi
exit 0
