#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the editor (Simplified edition), writes a demo executable and a demo
# disc image to open with Ctrl+O, and starts the editor.
# Options: --traditional  start the Traditional edition instead.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh

need_packages "${BUILD_PACKAGES[@]}"
cmake -G Ninja -S . -B build-run -DQUARNEL_TESTS=OFF -DQUARNEL_DEMO=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C build-run -j"$(nproc)" quarnel quarnel-zh-Hant quarnel-demo

demo=${QUARNEL_DEMO_DIR:-$HOME/quarnel-demo}
./build-run/tools/quarnel-demo "$demo"
echo "Demo files (synthetic, no game content) in $demo; open one with Ctrl+O."

program=./build-run/ui/quarnel
[ "${1:-}" = "--traditional" ] && program=./build-run/ui/quarnel-zh-Hant
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  need_packages xvfb xauth
  echo "No display: starting the editor on a virtual X display (xvfb-run)." >&2
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$program"
fi
exec "$program"
