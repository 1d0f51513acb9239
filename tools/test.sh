#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds everything and runs every test (core, disc reader, window).
# Options: --sanitize  build and run the suite with AddressSanitizer,
#                      UndefinedBehaviorSanitizer and LeakSanitizer instead.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh

build=build
flags=("$werror_flag")
if [ "${1:-}" = "--sanitize" ]; then
  build=build-sanitize
  flags+=(-DQUARNEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp
fi

need_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
cmake -G Ninja -S . -B "$build" -DQUARNEL_TESTS=ON -DQUARNEL_BENCH=ON "${flags[@]}" >/dev/null
ninja -C "$build" -j"$(nproc)"
QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
