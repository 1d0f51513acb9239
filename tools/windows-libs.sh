#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The C libraries that the Windows build links besides Qt, built as static
# libraries for MinGW-w64 from Debian's own source packages: zlib, expat and
# minizip (the .xlsx workbooks) and xz's liblzma.
#
#   bash tools/windows-libs.sh          # builds them (or unpacks the archive)
#   bash tools/windows-libs.sh --pack   # also writes third_party/mingw-libs/
#
# tools/build-windows.sh sources this file and calls ensure_windows_libs,
# which leaves the folder in $libs_prefix: include/, lib/ (static libraries
# only), lib/pkgconfig/ (relocatable .pc files), licenses/, and its stamp.
# As with Qt, a folder in ~/.cache/quarnel with the same stamp is used as it
# is; failing that the archive in third_party/mingw-libs/ is unpacked when its
# stamp matches; failing that the libraries are built (about half a minute).

libs_source_versions=(zlib=1:1.2.13.dfsg-1 expat=2.5.0-1+deb12u2 minizip=1.1-8+deb12u1
  xz-utils=5.4.1-1+deb12u2)
libs_cflags="-O2 -g0"
libs_mingw_version=$(dpkg-query -W -f '${Version}' gcc-mingw-w64-x86-64-posix 2>/dev/null || true)
# A change to how the libraries are built below changes this number, and so
# the stamp.
libs_recipe=2
libs_stamp="sources ${libs_source_versions[*]}
mingw gcc-mingw-w64-x86-64-posix $libs_mingw_version
cflags $libs_cflags
recipe $libs_recipe"
libs_hash=$(printf '%s\n' "$libs_stamp" | sha256sum | cut -c1-12)
libs_name="mingw-libs-$libs_hash"
libs_prefix="${XDG_CACHE_HOME:-$HOME/.cache}/quarnel/$libs_name"
libs_archive_dir=third_party/mingw-libs

libs_stamp_of() { [ -f "$1/quarnel-libs.stamp" ] && sed -n '/^\(sources\|mingw\|cflags\|recipe\) /p' "$1/quarnel-libs.stamp" || true; }

build_windows_libs() {
  need_packages dpkg-dev xz-utils cmake ninja-build pkg-config gcc-mingw-w64-x86-64-posix
  local work triple=x86_64-w64-mingw32
  local cc=$triple-gcc-posix ar=$triple-ar ranlib=$triple-ranlib
  work=$(mktemp -d "${TMPDIR:-/tmp}/quarnel-libs.XXXXXX")
  mkdir -p "$work/src"
  echo "Fetching the sources of ${libs_source_versions[*]}" >&2
  (cd "$work/src" && fetch_debian_sources "$work/apt" "${libs_source_versions[@]}" &&
    for dsc in *.dsc; do dpkg-source -x "$dsc" >/dev/null; done)
  # Each source in a folder named after its package.
  local s
  for s in "$work"/src/*/; do
    s=$(basename "$s")
    mv "$work/src/$s" "$work/src/${s%%-[0-9]*}"
  done

  echo "Building the libraries for Windows into $libs_prefix" >&2
  local start=$SECONDS prefix=$libs_prefix log=$work/build.log
  rm -rf "$prefix"
  mkdir -p "$prefix/include/minizip" "$prefix/lib/pkgconfig" "$prefix/licenses"
  local toolchain="$PWD/cmake/mingw-w64-x86_64.cmake"
  local jobs
  jobs=$(nproc)
  [ "$jobs" -le 6 ] || jobs=6
  cmake_lib() {  # source folder, CMake options...
    local source=$1
    shift
    cmake -G Ninja -S "$source" -B "$work/build-$(basename "$source")" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="$libs_cflags" -DCMAKE_INSTALL_PREFIX="$prefix" \
      -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >>"$log" 2>&1 &&
      cmake --build "$work/build-$(basename "$source")" --parallel "$jobs" >>"$log" 2>&1 &&
      cmake --install "$work/build-$(basename "$source")" >>"$log" 2>&1
  }
  fail() { tail -30 "$log" >&2; echo "building $1 for Windows failed (log: $log)" >&2; exit 1; }

  # zlib: the static library, from the files its own makefiles build it from
  # (Debian's source leaves out the Windows makefiles).
  (cd "$work/src/zlib" &&
    for f in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate inftrees \
      trees uncompr zutil; do
      "$cc" $libs_cflags -c "$f.c" -o "$work/zlib-$f.o" || exit 1
    done &&
    "$ar" rc "$prefix/lib/libz.a" "$work"/zlib-*.o && "$ranlib" "$prefix/lib/libz.a" &&
    cp zlib.h zconf.h "$prefix/include/") >>"$log" 2>&1 || fail zlib
  cat >"$prefix/lib/pkgconfig/zlib.pc" <<EOF
prefix=\${pcfiledir}/../..
includedir=\${prefix}/include
libdir=\${prefix}/lib

Name: zlib
Description: zlib compression library
Version: 1.2.13
Libs: -L\${libdir} -lz
Cflags: -I\${includedir}
EOF

  # expat: the library only. A program linking it statically defines
  # XML_STATIC (the headers otherwise declare its functions as DLL imports).
  # Debian's security fixes test XML_DTD for 1, which autotools' header
  # defines it as but CMake's leaves empty.
  sed -i 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/; s/^#cmakedefine XML_NS$/#cmakedefine XML_NS 1/' \
    "$work/src/expat/expat/expat_config.h.cmake"
  cmake_lib "$work/src/expat/expat" -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
    -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_FUZZERS=OFF -DEXPAT_BUILD_PKGCONFIG=ON || fail expat

  # minizip: the files of Debian's libminizip (with iowin32.c, its Windows
  # file API).
  (cd "$work/src/minizip" &&
    for f in ioapi unzip zip mztools iowin32; do
      "$cc" $libs_cflags -I"$prefix/include" -c "$f.c" -o "$work/minizip-$f.o" || exit 1
    done &&
    "$ar" rc "$prefix/lib/libminizip.a" "$work"/minizip-*.o && "$ranlib" "$prefix/lib/libminizip.a" &&
    cp ioapi.h unzip.h zip.h mztools.h iowin32.h crypt.h "$prefix/include/minizip/") >>"$log" 2>&1 || fail minizip
  cat >"$prefix/lib/pkgconfig/minizip.pc" <<EOF
prefix=\${pcfiledir}/../..
includedir=\${prefix}/include
libdir=\${prefix}/lib

Name: minizip
Description: Minizip zip file manipulation library
Version: 1.1
Requires: zlib
Libs: -L\${libdir} -lminizip
Cflags: -I\${includedir}/minizip
EOF

  # liblzma alone, without xz's programs. A program linking it statically
  # defines LZMA_API_STATIC.
  (cd "$work/src/xz-utils" &&
    ./configure --host=$triple CC="$cc" AR="$ar" RANLIB="$ranlib" CFLAGS="$libs_cflags" --prefix="$prefix" \
      --disable-shared --enable-static --enable-threads=vista --disable-xz --disable-xzdec --disable-lzmadec \
      --disable-lzmainfo --disable-lzma-links --disable-scripts --disable-doc --disable-nls >>"$log" 2>&1 &&
    make -j"$jobs" -C src/liblzma >>"$log" 2>&1 && make -C src/liblzma install >>"$log" 2>&1) || fail xz-utils

  # Static libraries only, and .pc files that find their folder wherever it
  # is unpacked.
  rm -rf "$prefix/lib/"*.la "$prefix/lib/cmake" "$prefix/share" "$prefix/bin"
  local pc
  for pc in "$prefix"/lib/pkgconfig/*.pc; do
    sed -i "s|^prefix=.*|prefix=\${pcfiledir}/../..|; s|^exec_prefix=.*|exec_prefix=\${prefix}|" "$pc"
    sed -i "s|$prefix|\${prefix}|g" "$pc"
  done
  for s in zlib expat minizip xz-utils; do
    mkdir -p "$prefix/licenses/$s"
    cp "$work/src/$s/debian/copyright" "$prefix/licenses/$s/copyright"
  done
  cp "$work/src/expat/expat/COPYING" "$prefix/licenses/expat/COPYING"
  cp "$work/src/xz-utils/COPYING" "$prefix/licenses/xz-utils/COPYING"
  sed -n '/Copyright notice:/,$p' "$work/src/zlib/README" >"$prefix/licenses/zlib/README"
  cp "$work/src/minizip/MiniZip64_info.txt" "$prefix/licenses/minizip/MiniZip64_info.txt"
  printf '%s\n' "$libs_stamp" >"$prefix/quarnel-libs.stamp"
  echo "Libraries built in $((SECONDS - start)) seconds" >&2
  rm -rf "$work"
}

# The archive in third_party/mingw-libs/: the folder packed with xz; the
# stamp beside it also holds the archive's sha256.
unpack_windows_libs() {
  local archive="$libs_archive_dir/$libs_name.tar.xz"
  [ -f "$archive" ] && [ "$(libs_stamp_of "$libs_archive_dir")" = "$libs_stamp" ] || return 1
  unpack_checked_archive "$archive" "$libs_archive_dir/quarnel-libs.stamp" "$libs_prefix"
  printf '%s\n' "$libs_stamp" >"$libs_prefix/quarnel-libs.stamp"
}

pack_windows_libs() {
  need_packages xz-utils
  rm -rf "$libs_archive_dir"
  mkdir -p "$libs_archive_dir/licenses"
  tar -C "$libs_prefix" --sort=name --owner=0 --group=0 --numeric-owner --mtime=@0 \
    --exclude=./quarnel-libs.stamp -cf - . | xz -9e -T0 >"$libs_archive_dir/$libs_name.tar.xz"
  cp -r "$libs_prefix/licenses/." "$libs_archive_dir/licenses/"
  { printf '%s\n' "$libs_stamp"
    echo "sha256 $(sha256sum "$libs_archive_dir/$libs_name.tar.xz" | cut -d' ' -f1)"
  } >"$libs_archive_dir/quarnel-libs.stamp"
  du -b "$libs_archive_dir/$libs_name.tar.xz" >&2
}

ensure_windows_libs() {
  if [ "$(libs_stamp_of "$libs_prefix")" != "$libs_stamp" ]; then
    unpack_windows_libs || build_windows_libs
  fi
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  cd "$(dirname "$0")/.."
  source tools/deps.sh
  pack=0
  for arg in "$@"; do
    case "$arg" in
      --pack) pack=1 ;;
      *) echo "usage: $0 [--pack]" >&2; exit 2 ;;
    esac
  done
  ensure_windows_libs
  [ $pack -eq 0 ] || pack_windows_libs
  echo "$libs_prefix"
fi
