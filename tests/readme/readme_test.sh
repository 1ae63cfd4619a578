#!/usr/bin/env bash
# What README.md shows and promises that a change elsewhere could make untrue: its screenshot is
# what the recorder makes of retrace 100, and the install step puts every program it names on PATH.
# usage: readme_test.sh SOURCE_DIR BUILD_DIR RETRACE_RECORD
set -euo pipefail
source_dir=$1 build_dir=$2 record=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0

"$record" --frames 100 --screenshot "100:$scratch/shot.png" >/dev/null
if ! cmp -s "$scratch/shot.png" "$source_dir/docs/screenshot.png"; then
    echo "docs/screenshot.png is not what the recorder makes; refresh it with:"
    echo "  $record --frames 100 --screenshot 100:docs/screenshot.png"
    failed=1
fi

cmake --install "$build_dir" --prefix "$scratch/prefix" >/dev/null
installed=$(ls "$scratch/prefix/bin" | sort | tr '\n' ' ')
expected="retrace-play retrace-record tune-report tunec "
grep -q '^RETRACE_SDL:BOOL=ON' "$build_dir/CMakeCache.txt" && expected="retrace $expected"
if [ "$installed" != "$expected" ]; then
    echo "cmake --install puts '$installed' in bin/, the README promises '$expected'"
    failed=1
fi
for program in $expected; do
    grep -q -- "\`$program\`" "$source_dir/README.md" || { echo "README.md does not name $program"; failed=1; }
done
exit $failed
