#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package of both editions with CPack and checks it with
# lintian, which fails on errors (warnings are listed). The .deb is left in
# build-package/.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh

# dpkg-shlibdeps and file work out the library dependencies; gzip packs the
# changelog and the manual pages.
need_packages "${BUILD_PACKAGES[@]}" dpkg-dev file gzip lintian
# The package keeps the modes the staged files get: 0755 folders, 0644 data.
umask 022
build=build-package
# Debian's hardening flags (stack protector, fortified calls, read-only
# relocations bound at start).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -G Ninja -S . -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DQUARNEL_TESTS=OFF -DQUARNEL_BENCH=OFF -DQUARNEL_DEMO=OFF "$werror_flag" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
ninja -C "$build" -j"$(nproc)"
rm -f "$build"/quarnel_*.deb
cpack --config "$build/CPackConfig.cmake" -B "$build" >/dev/null
deb=$(ls "$build"/quarnel_*.deb)
echo "$deb"
lintian --fail-on error "$deb"
# The window's Qt texts in Chinese come from another package.
dpkg-deb -f "$deb" Depends | grep -qw qt6-translations-l10n ||
  { echo "$deb does not depend on qt6-translations-l10n" >&2; exit 1; }
