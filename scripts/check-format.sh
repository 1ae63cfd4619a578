#!/usr/bin/env bash
# Checks every tracked C++ file against .clang-format; lists the files that differ and fails if any
# does. To fix: clang-format -i FILE...
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.hpp')
bad=()
for file in "${files[@]}"; do
    clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || bad+=("$file")
done
if [ ${#bad[@]} -ne 0 ]; then
    printf 'not in the layout of .clang-format: %s\n' "${bad[@]}"
    echo "Run: clang-format -i ${bad[*]}"
    exit 1
fi
echo "Layout: all ${#files[@]} C++ files follow .clang-format."
