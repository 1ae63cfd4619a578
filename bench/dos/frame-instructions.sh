#!/usr/bin/env bash
# Instructions per retrace of the show compiled as RETRACE.EXE is (32-bit, -march=i386, -O2, unrolled
# loops; arguments in registers aside, as the hosted C library here takes them on the stack), counted
# by callgrind over 1000 retraces with one tune switch, per effect. A benchmark, never a gate.
#   bench/dos/frame-instructions.sh BUILD-DIR   (a configured and built tree, for the generated data)
set -euo pipefail
build=$(realpath "$1")
root=$(realpath "$(dirname "$0")/../..")
retraces=1000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sources=("$root"/src/display/*.cpp "$root"/src/music/*.cpp "$root"/src/show/*.cpp "$build"/src/data/*.cpp "$build"/src/generated/*.cpp)
g++ -std=c++20 -m32 -march=i386 -O2 -funroll-loops -fno-exceptions -fno-rtti -fno-pic -no-pie -I"$root/src" -I"$root/bench" -I"$build/include-roots/retrace_oplregs" \
    "$root/bench/dos/FrameCost.cpp" "${sources[@]}" -o "$work/frame-cost"
valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$work/frame-cost" "$retraces" 2> /dev/null
callgrind_annotate --inclusive=yes "$work/callgrind.out" 2> /dev/null |
    awk -v n="$retraces" '/display::|music::playerTick|show::switchEntry/ {
        gsub(",", "", $1); name = $0; sub(/.*:(display|music|show)::/, "", name); sub(/\(.*/, "", name)
        if (!seen[name]++) printf "%9.0f  %s\n", $1 / n, name }' | head -12
