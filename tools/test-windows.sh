#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds the core (disc reader, game data, file layer, name tables) and
# its test suites for 64-bit Windows with MinGW-w64, and runs the suites under
# Wine. The window (Qt) is not built here; see "Building on Windows" in
# README.md for that. Builds in build-windows/, which also holds the Wine
# prefix and each suite's full output.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh

build=build-windows

need_packages "${WINDOWS_PACKAGES[@]}"
# The toolchain is chosen once, when the build folder is made.
toolchain=()
[ -f "$build/CMakeCache.txt" ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
cmake -G Ninja -S . -B "$build" "${toolchain[@]}" \
  -DQUARNEL_UI=OFF -DQUARNEL_BENCH=OFF -DQUARNEL_DEMO=ON -DQUARNEL_TESTS=ON >/dev/null
ninja -C "$build" -j"$(nproc)"

# A Wine prefix of our own, made without a display and without offering to
# install Mono or Gecko, which console programs do not need. Its temporary
# folder (C:\users\...\Temp) is where the tests make their files.
export WINEPREFIX="$PWD/$build/wine-prefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wine wineboot --init >/dev/null 2>&1
  wineserver --wait
fi

# Each suite runs as one program (every start of Wine costs about a second).
# Its whole output stays in the build folder; shown here is the summary, which
# names the skipped and the failed tests, or everything when a test failed.
status=0
for suite in data iso; do
  echo "== ${suite}_tests under Wine"
  log="$build/${suite}_tests.log"
  if wine "$build/tests/$suite/${suite}_tests.exe" >"$log" 2>&1; then
    sed -n '/^\[==========\] .* ran\./,$p' "$log"
  else
    cat "$log"
    status=1
  fi
done
wineserver --wait
exit $status
