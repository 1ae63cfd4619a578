#!/usr/bin/env bash
# clang's static analyzer over the core, the chip and the hosts that a clang build compiles (the DOS
# and web hosts build for other targets). Any finding fails. The build folder must have been
# configured with clang and CMAKE_EXPORT_COMPILE_COMMANDS=ON, and built (for the generated headers).
#   scripts/analyze.sh build-tsan
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:?usage: scripts/analyze.sh BUILD-FOLDER}
log="$build/analyzer.log"
status=0
run-clang-tidy -p "$build" -j "$(nproc)" -quiet -checks='-*,clang-analyzer-*' "$PWD/(src|opl2|hosts)/" 2>&1 |
    sed 's/\x1b\[[0-9;]*m//g' > "$log" || status=$?
if [ "$status" -ne 0 ] || grep -q -E '^/.*: (warning|error):' "$log"; then
    grep -E '^/.*: (warning|error):' -A3 "$log" || tail -n 20 "$log"
    echo "The static analyzer found the problems above (the whole log: $log)."
    exit 1
fi
echo "Static analyzer: no findings in $(grep -c '^clang-tidy' "$log") files."
