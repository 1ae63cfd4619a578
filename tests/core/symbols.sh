#!/usr/bin/env bash
# The freestanding core may call only itself and the two memory routines a compiler emits on its
# own. Any other undefined symbol (operator new or delete, a libc call, a C++ runtime hook) means
# something in the core reaches for a library it cannot have on its own machine.
# Usage: symbols.sh NM OBJECT,OBJECT,...
set -euo pipefail
nm=$1
IFS=',' read -r -a objects <<< "$2"
allowed=(memcpy memset)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$nm" -u "${objects[@]}" | awk 'NF { print $NF }' | grep -v ':$' | LC_ALL=C sort -u > "$work/undefined"
"$nm" --defined-only "${objects[@]}" | awk 'NF == 3 { print $3 }' | LC_ALL=C sort -u > "$work/defined"
printf '%s\n' "${allowed[@]}" | LC_ALL=C sort -u > "$work/allowed"
LC_ALL=C comm -23 "$work/undefined" "$work/defined" | LC_ALL=C comm -23 - "$work/allowed" > "$work/foreign"
if [ -s "$work/foreign" ]; then
    echo "The freestanding core needs symbols from outside it:"
    sed 's/^/  /' "$work/foreign"
    exit 1
fi
echo "The core's ${#objects[@]} objects need nothing beyond themselves and ${allowed[*]}."
