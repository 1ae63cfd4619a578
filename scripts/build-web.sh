#!/usr/bin/env bash
# Builds the show's web page into out/web/: index.html, its scripts, the WebAssembly module and
# the audio worklet, ready for any static file server. The build itself happens in build/
# (configured with RETRACE_WEB on), which also makes the data the page is built from.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
install_deps
cmake -S . -B build -DRETRACE_WEB=ON >/dev/null
cmake --build build -j"$(nproc)" --target retrace_web
rm -rf out/web
mkdir -p out
cp -r build/web out/web
echo "out/web: serve it with 'python3 -m http.server -d out/web 8000' and open http://localhost:8000/"
