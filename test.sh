#!/usr/bin/env bash
# Installs what the build needs (Debian 12), builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
install_deps
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRETRACE_WEB=ON
cmake --build build -j"$jobs"
scripts/build-web.sh   # out/web, as the README builds it
ctest --test-dir build --output-on-failure -j"$jobs"
# The fuzz targets: a second, sanitized build with clang; CTest runs each for a fixed number of runs.
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DRETRACE_FUZZ=ON -DRETRACE_SDL=OFF -DRETRACE_BENCH=OFF
cmake --build build-fuzz -j"$jobs" --target retrace_fuzz_player
ctest --test-dir build-fuzz --output-on-failure -L fuzz
