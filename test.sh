#!/usr/bin/env bash
# Installs what the build needs (Debian 12), builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
install_deps
# The sources keep the layout .clang-format records.
scripts/check-format.sh
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRETRACE_BENCH=ON -DRETRACE_WERROR=ON -DRETRACE_DOS=ON -DRETRACE_WEB=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
# A second build with clang, AddressSanitizer and UndefinedBehaviorSanitizer runs the whole suite
# again (the window host aside: SDL and X are not instrumented).
clang_build=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DRETRACE_WERROR=ON)
cmake -S . -B build-asan "${clang_build[@]}" -DRETRACE_SANITIZE=address,undefined -DRETRACE_SDL=OFF
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs"
# ThreadSanitizer over what shares data between threads: the audio ring, the live sound path and
# the album's tracks made side by side.
cmake -S . -B build-tsan "${clang_build[@]}" -DRETRACE_SANITIZE=thread -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
cmake --build build-tsan -j"$jobs" --target audio_tests audio_live_tests retrace retrace-record album_tests retrace-play
ctest --test-dir build-tsan --output-on-failure -R 'SpscRing|LiveAudio|AlbumFiles.TheAlbum'
# clang's static analyzer over the core, the chip and the hosts, from the same build's commands.
scripts/analyze.sh build-tsan
# The fuzz targets: a third clang build, without the test suites (so that a build with
# RETRACE_TESTS=OFF is kept working); CTest runs each for a fixed number of runs.
cmake -S . -B build-fuzz "${clang_build[@]}" -DRETRACE_FUZZ=ON -DRETRACE_SDL=OFF -DRETRACE_TESTS=OFF
cmake --build build-fuzz -j"$jobs" --target retrace_fuzz_targets
ctest --test-dir build-fuzz --output-on-failure -L fuzz
