#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds both editions and quarnel-tables for 64-bit Windows with MinGW-w64,
# statically linked against a static Qt, and packs them with the users'
# notes of each edition, the licences and the source of the same commit into
# build-windows/quarnel-<version>-win64.zip.
#
#   bash tools/build-windows.sh            # the zip
#   bash tools/build-windows.sh --tests    # the zip, and the test suites too
#   bash tools/build-windows.sh --pack-qt  # also writes third_party/qt-mingw/
#
# Qt for MinGW is not packaged by Debian, so it is built here from Debian's
# own Qt sources (the version of the host's Qt, whose moc, rcc and uic the
# cross build uses) into ~/.cache/quarnel/qt-<version>-mingw-<gcc>-<options>,
# once: a folder there with the same stamp is used as it is. Failing that,
# the archive in third_party/qt-mingw/ is unpacked when its stamp matches,
# which saves the build (35 to 50 minutes on two cores).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh

tests=OFF
pack_qt=0
for arg in "$@"; do
  case "$arg" in
    --tests) tests=ON ;;
    --pack-qt) pack_qt=1 ;;
    *) echo "usage: $0 [--tests] [--pack-qt]" >&2; exit 2 ;;
  esac
done

need_packages "${WINDOWS_PACKAGES[@]}"

build=build-windows
toolchain="$PWD/cmake/mingw-w64-x86_64.cmake"
qt_source_version=6.4.2+dfsg-10
mingw_version=$(dpkg-query -W -f '${Version}' g++-mingw-w64-x86-64-posix)
# Only what the window and its tests use: Core, Gui, Widgets and Test, with
# the Windows, offscreen and minimal platforms. Debian's repack of the
# sources drops the tablet (wintab) headers and forces a shared zstd, hence
# the two switches that turn those off. Without Direct2D, Qt 6.4 leaves the
# DirectWrite 3 font database out of QtGui while its Windows platform still
# refers to it, so that goes too (the platform's default is the GDI one).
qt_options=(-static -release -xplatform win32-g++ -qt-host-path /usr
  -nomake tests -nomake examples -no-opengl -no-dbus -no-icu -no-zstd
  -no-feature-tabletevent -no-feature-network -no-feature-sql -no-feature-xml
  -no-feature-concurrent -no-feature-printsupport -no-feature-vulkan
  -no-feature-direct2d -no-feature-directwrite3 -no-libjpeg -no-gif
  -qt-zlib -qt-pcre -qt-libpng -qt-harfbuzz -qt-freetype)
qt_stamp="source qt6-base $qt_source_version
mingw g++-mingw-w64-x86-64-posix $mingw_version
options ${qt_options[*]}"
qt_hash=$(printf '%s\n' "$qt_stamp" | sha256sum | cut -c1-12)
qt_name="qt-${qt_source_version}-mingw-${mingw_version}-${qt_hash}"
qt_prefix="${XDG_CACHE_HOME:-$HOME/.cache}/quarnel/$qt_name"
qt_archive_dir=third_party/qt-mingw

# Prints the stamp of the Qt in $1 (empty when there is none).
stamp_of() { [ -f "$1/quarnel-qt.stamp" ] && sed -n '/^\(source\|mingw\|options\) /p' "$1/quarnel-qt.stamp" || true; }

# Qt's licence texts, and those of the libraries it carries inside (FreeType,
# HarfBuzz, libpng, PCRE2, zlib and smaller pieces), with a list naming each
# one's version, licence and copyright: they travel with every program
# linked against this Qt.
collect_qt_licences() {
  local source=$1 out=$2
  mkdir -p "$out/3rdparty"
  cp "$source/LICENSES/"* "$out/"
  python3 - "$source" "$out/3rdparty" <<'PY'
import json, os, shutil, sys
source, out = sys.argv[1], sys.argv[2]
# Parts of the sources that this configuration does not build.
unused = ('xcb', 'wasm', 'android', 'gradle', 'cocoa', 'libjpeg', 'libpsl', 'dbus', 'network', 'vulkan',
          'VulkanMemoryAllocator', 'opengl', 'forkfd')
entries = []
for root, dirs, files in os.walk(os.path.join(source, 'src')):
    dirs.sort()
    if 'qt_attribution.json' not in files or any(part in unused for part in root.split(os.sep)):
        continue
    with open(os.path.join(root, 'qt_attribution.json'), encoding='utf-8') as f:
        data = json.loads(f.read(), strict=False)
    for entry in data if isinstance(data, list) else [data]:
        licence_files = entry.get('LicenseFiles') or [entry.get('LicenseFile')]
        copied = []
        for name in filter(None, licence_files):
            target = entry['Id'] + '-' + os.path.basename(name)
            shutil.copyfile(os.path.join(root, name), os.path.join(out, target))
            copied.append(target)
        entries.append('%s %s\nLicence: %s (%s)\nFiles: %s\n%s\n' % (
            entry.get('Name', entry['Id']), entry.get('Version', ''), entry.get('License', ''),
            entry.get('LicenseId', ''), ', '.join(copied), entry.get('Copyright', '').strip()))
with open(os.path.join(out, 'ATTRIBUTIONS.txt'), 'w', encoding='utf-8') as f:
    f.write('\n'.join(entries))
PY
}

build_qt() {
  need_packages dpkg-dev xz-utils python3
  local work
  work=$(mktemp -d "${TMPDIR:-/tmp}/quarnel-qt.XXXXXX")
  echo "Fetching the sources of qt6-base $qt_source_version" >&2
  (cd "$work" && fetch_debian_sources "$work/apt" "qt6-base=$qt_source_version" &&
    dpkg-source -x "qt6-base_${qt_source_version}.dsc" source >/dev/null)

  echo "Building Qt for Windows into $qt_prefix (35 to 50 minutes on two cores)" >&2
  local start=$SECONDS
  rm -rf "$qt_prefix"
  mkdir -p "$work/build"
  (cd "$work/build" && "$work/source/configure" -prefix "$qt_prefix" "${qt_options[@]}" \
    -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >"$work/configure.log" 2>&1) ||
    { tail -40 "$work/configure.log" >&2; exit 1; }
  nice cmake --build "$work/build" --parallel "$(nproc)" >"$work/build.log" 2>&1 ||
    { grep -m5 -B2 -A10 'error' "$work/build.log" >&2; exit 1; }
  cmake --install "$work/build" >/dev/null
  collect_qt_licences "$work/source" "$qt_prefix/licenses"
  printf '%s\n' "$qt_stamp" >"$qt_prefix/quarnel-qt.stamp"
  echo "Qt built in $(((SECONDS - start) / 60)) minutes" >&2
  rm -rf "$work"
}

# The archive in third_party/qt-mingw/: the installed Qt without its debug
# files, packed with xz; the stamp beside it also holds the archive's sha256.
unpack_qt() {
  local archive="$qt_archive_dir/$qt_name.tar.xz"
  [ -f "$archive" ] && [ "$(stamp_of "$qt_archive_dir")" = "$qt_stamp" ] || return 1
  unpack_checked_archive "$archive" "$qt_archive_dir/quarnel-qt.stamp" "$qt_prefix"
  # The Qt configuration files name the folder Qt was built for.
  local built_for
  built_for=$(sed -n 's/^prefix //p' "$qt_archive_dir/quarnel-qt.stamp")
  if [ -n "$built_for" ] && [ "$built_for" != "$qt_prefix" ]; then
    # Text files only: the libraries keep it as the default of QLibraryInfo,
    # which the programs do not use (qt.conf beside them names their folders).
    grep -rlIF "$built_for" "$qt_prefix" | xargs -r sed -i "s|$built_for|$qt_prefix|g"
  fi
  printf '%s\n' "$qt_stamp" >"$qt_prefix/quarnel-qt.stamp"
}

pack_qt() {
  need_packages xz-utils
  rm -rf "$qt_archive_dir"
  mkdir -p "$qt_archive_dir/licenses"
  tar -C "$qt_prefix" --sort=name --owner=0 --group=0 --numeric-owner --mtime=@0 \
    --exclude=./doc --exclude='*.debug' --exclude='*.prl' --exclude=./quarnel-qt.stamp \
    -cf - . | xz -9e -T0 >"$qt_archive_dir/$qt_name.tar.xz"
  cp -r "$qt_prefix/licenses/." "$qt_archive_dir/licenses/"
  { printf '%s\n' "$qt_stamp"
    echo "prefix $qt_prefix"
    echo "sha256 $(sha256sum "$qt_archive_dir/$qt_name.tar.xz" | cut -d' ' -f1)"
  } >"$qt_archive_dir/quarnel-qt.stamp"
  du -b "$qt_archive_dir/$qt_name.tar.xz" >&2
}

if [ "$(stamp_of "$qt_prefix")" != "$qt_stamp" ]; then
  unpack_qt || build_qt
fi
[ $pack_qt -eq 0 ] || pack_qt

# ---- the C libraries: workbooks (minizip, expat, zlib) and liblzma, ----
# ---- static, in $libs_prefix (tools/windows-libs.sh)                 ----
source tools/windows-libs.sh
ensure_windows_libs

# ---- the programs ----
# The toolchain is chosen once, when the build folder is made; Qt's folder is
# searched as one more find root (see the toolchain file).
# A build folder made against another Qt starts afresh: CMake keeps the Qt it
# found first in its cache, whatever the prefix path says now.
if [ -f "$build/CMakeCache.txt" ] && ! grep -qxF "CMAKE_PREFIX_PATH:UNINITIALIZED=$qt_prefix;$libs_prefix" "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
toolchain_arg=()
[ -f "$build/CMakeCache.txt" ] || toolchain_arg=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
cmake -G Ninja -S . -B "$build" "${toolchain_arg[@]}" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$qt_prefix;$libs_prefix" -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DQUARNEL_UI=ON -DQUARNEL_CLI=ON -DQUARNEL_DEMO=ON -DQUARNEL_TESTS="$tests" -DQUARNEL_BENCH=OFF \
  -DQUARNEL_XLSX=ON -DQUARNEL_LZMA=ON "$werror_flag" >/dev/null
nice ninja -C "$build" -j"$(nproc)"

# ---- the zip ----
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name="quarnel-$version-win64"
stage="$build/zip/$name"
rm -rf "$build/zip" "$build/$name.zip"
mkdir -p "$stage/translations" "$stage/licenses/Qt"
for program in ui/quarnel.exe ui/quarnel-zh-Hant.exe cli/quarnel-tables.exe; do
  x86_64-w64-mingw32-strip -o "$stage/$(basename "$program")" "$build/$program"
done
# Qt's own texts (the buttons of its dialogs) for both editions, found through
# qt.conf beside the programs.
cp /usr/share/qt6/translations/qtbase_zh_CN.qm /usr/share/qt6/translations/qtbase_zh_TW.qm "$stage/translations/"
printf '[Paths]\r\nPrefix = .\r\nTranslations = translations\r\n' >"$stage/qt.conf"
# What a user reads first, in each edition's language: UTF-8 with a byte
# order mark and CRLF line ends, which Notepad shows as they are (the SPDX
# line of the source file stays behind).
for readme in dist/windows/使用说明.txt dist/windows/使用說明.txt; do
  { printf '\xef\xbb\xbf'; tail -n +2 "$readme" | sed "s/@VERSION@/$version/g; s/\r\$//; s/\$/\r/"; } >"$stage/$(basename "$readme")"
done
# The source of the same commit, for the GPL's offer of the source; the
# prebuilt Qt stays out (the script builds it from Debian's sources).
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git diff --quiet HEAD 2>/dev/null ||
    echo "warning: the working tree differs from HEAD; the zip's source archive holds HEAD" >&2
  git archive --format=tar.gz --prefix="quarnel-$version/" -o "$stage/quarnel-$version-source.tar.gz" HEAD \
    -- . ':(exclude)third_party/qt-mingw'
else
  echo "error: not a git checkout, so the zip would lack the source archive it offers" >&2
  exit 1
fi
cp LICENSE "$stage/LICENSE.txt"
cp /usr/share/common-licenses/GPL-3 "$stage/COPYING.txt"
cp -r "$qt_prefix/licenses/." "$stage/licenses/Qt/"
cp -r "$libs_prefix/licenses/." "$stage/licenses/"
# Names are stored as UTF-8, flagged so, which Explorer reads whatever the
# code page (under another locale CMake cannot even read the notes' names).
(cd "$build/zip" && LC_ALL=C.UTF-8 cmake -E tar cf "../$name.zip" --format=zip --mtime=2000-01-01 "$name")
echo "$build/$name.zip"
