#!/usr/bin/env bash
# Cross-builds the core (disc reader, game data, file layer, name tables) and
# its test suites for 64-bit Windows with MinGW-w64, and runs the suites under
# Wine. The window (Qt) is not built here; see "Building on Windows" in
# README.md for that.
# Options: --build-dir DIR   build (and keep the Wine prefix) in DIR
#                            instead of build-windows.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh

build=build-windows
if [ "${1:-}" = "--build-dir" ] && [ -n "${2:-}" ]; then
  build=$2
fi

need_packages "${WINDOWS_PACKAGES[@]}"
cmake -G Ninja -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DQUARNEL_UI=OFF -DQUARNEL_BENCH=OFF -DQUARNEL_DEMO=OFF -DQUARNEL_TESTS=ON >/dev/null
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

status=0
for suite in data iso; do
  echo "== ${suite}_tests under Wine"
  wine "$build/tests/$suite/${suite}_tests.exe" --gtest_brief=1 || status=1
done
wineserver --wait
exit $status
