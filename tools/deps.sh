# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages that a step needs, when any is missing.
# Usage (sourced, from the top of the source tree): need_packages pkg...

# Compiler cache hits across checkouts in other folders (a fresh clone, a
# second work tree): paths under the source tree are hashed relative to it.
export CCACHE_BASEDIR="$PWD"

# CI's builds (.ci/run sets CI=true) allow no warning; a developer's build,
# the README's commands, only shows them. Said on every configure, so that a
# build folder does not keep the other setting.
if [ "${CI:-}" = "true" ]; then
  werror_flag=-DQUARNEL_WERROR=ON
else
  werror_flag=-DQUARNEL_WERROR=OFF
fi

need_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  # Another install may hold the package database for a while: wait for it.
  $sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
}

# Downloads Debian source packages (name=version...) into the current folder
# through a private APT configuration in the folder $1 that lists the
# machine's archives as deb-src too; /etc/apt stays as it is.
fetch_debian_sources() {
  local apt=$1 list
  shift
  mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial"
  for list in /etc/apt/sources.list.d/*.sources; do
    [ -f "$list" ] && sed 's/^Types:.*\bdeb\b.*$/Types: deb-src/' "$list" >"$apt/sources.list.d/$(basename "$list")"
  done
  for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$list" ] && sed -n 's/^deb \(.*\)$/deb-src \1/p' "$list" >>"$apt/sources.list.d/from-lists.list"
  done
  cat >"$apt/apt.conf" <<EOF
Dir::Etc::SourceList "/dev/null";
Dir::Etc::SourceParts "$apt/sources.list.d";
Dir::State::Lists "$apt/lists";
Dir::Cache "$apt/cache";
APT::Sandbox::User "root";
EOF
  APT_CONFIG="$apt/apt.conf" apt-get update -qq &&
    APT_CONFIG="$apt/apt.conf" apt-get source -qq --download-only "$@"
}

# Unpacks the xz archive $1 into the folder $3 (made empty first), once its
# sha256 is the one the stamp file $2 names ("sha256 ..."); another stops
# the script.
unpack_checked_archive() {
  local archive=$1 stamp=$2 prefix=$3
  grep -q "^sha256 $(sha256sum "$archive" | cut -d' ' -f1)\$" "$stamp" ||
    { echo "$archive does not match the sha256 of its stamp" >&2; exit 1; }
  echo "Unpacking $archive" >&2
  rm -rf "$prefix"
  mkdir -p "$prefix"
  tar -xJf "$archive" -C "$prefix"
}

BUILD_PACKAGES=(g++ cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-translations-l10n
  libgl-dev libxkbcommon-dev fonts-arphic-uming zlib1g-dev libminizip-dev libexpat1-dev liblzma-dev)
TEST_PACKAGES=(libgtest-dev googletest libbenchmark-dev xorriso genisoimage desktop-file-utils appstream xdelta3 python3
  python3-openpyxl libreoffice-calc-nogui opencc)
# The Windows cross build (tools/build-windows.sh): MinGW-w64, the host's Qt
# tools (moc, rcc, uic, lrelease) and Qt's own translations; Wine runs the
# tests, under Xvfb for the window, whose screen xwd dumps.
WINDOWS_PACKAGES=(cmake ninja-build ccache googletest g++-mingw-w64-x86-64-posix
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-translations-l10n
  python3 wine wine64 pkg-config dpkg-dev xz-utils)
WINDOWS_TEST_PACKAGES=(xorriso xdelta3 fonts-arphic-uming xvfb xdotool x11-apps icoutils python3-openpyxl)
