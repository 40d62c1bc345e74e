#!/usr/bin/env bash
# Installs what is needed, builds the Release program and runs the dedicated server from its
# build folder, with the console log on, serving the default map. Extra arguments go to the
# server before it spawns ("+set si_name x").
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVAN_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target Orvan gamex86 orvan_paks
cd build/release
exec ./Orvan +set logFile 1 "$@" +spawnServer
