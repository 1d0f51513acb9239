#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a scratch DESTDIR and checks what a desktop needs
# from it: both programs and quarnel-tables, each with its manual page; one
# valid desktop entry per window program, each starting an installed program
# and naming an installed icon; valid AppStream data whose launchables are
# exactly the installed desktop entries and whose binaries are exactly the
# installed programs; the package's dependency on Qt's own Chinese texts.
# Usage: check_install.sh CMAKE BUILD_DIR
set -eu
cmake=$1
build=$2
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR=$dest "$cmake" --install "$build" --prefix /usr >/dev/null
root=$dest/usr
apps=$root/share/applications
programs="quarnel quarnel-zh-Hant"

for program in $programs quarnel-tables; do
  [ -x "$root/bin/$program" ] || fail "bin/$program is not installed"
done
for program in "$root"/bin/*; do
  page=$root/share/man/man1/$(basename "$program").1.gz
  gzip -t "$page" 2>/dev/null || fail "bin/$(basename "$program") has no manual page"
done

started=""
for entry in "$apps"/*.desktop; do
  [ -f "$entry" ] || fail "no desktop entry in share/applications"
  desktop-file-validate "$entry" || fail "$(basename "$entry") does not validate"
  exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  [ -x "$root/bin/$exec" ] || fail "$(basename "$entry") starts '$exec', which is not installed"
  icon=$(sed -n 's/^Icon=//p' "$entry")
  [ -f "$root/share/icons/hicolor/scalable/apps/$icon.svg" ] ||
    fail "$(basename "$entry") names icon '$icon', which is not installed"
  started="$started $exec"
done
for program in $programs; do
  case " $started " in *" $program "*) ;; *) fail "no desktop entry starts $program" ;; esac
done
[ "$(echo $started | wc -w)" -eq "$(echo $programs | wc -w)" ] || fail "desktop entries start:$started"

set -- "$root"/share/metainfo/*.metainfo.xml
[ $# -eq 1 ] && [ -f "$1" ] || fail "expected one metainfo file, found: $*"
metainfo=$1
appstreamcli validate --no-net "$metainfo" || fail "$(basename "$metainfo") does not validate"
id=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$metainfo")
[ "$(basename "$metainfo")" = "$id.metainfo.xml" ] || fail "$(basename "$metainfo") is not named after its id '$id'"
launchables=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo" | sort)
installed=$(cd "$apps" && ls *.desktop | sort)
[ "$launchables" = "$installed" ] ||
  fail "launchables ($(echo $launchables)) differ from the installed entries ($(echo $installed))"
echo "install: $(echo $programs | wc -w) programs, entries: $(echo $installed), metainfo: $id"
provided=$(sed -n 's:.*<binary>\(.*\)</binary>.*:\1:p' "$metainfo" | sort)
binaries=$(cd "$root/bin" && ls | sort)
[ "$provided" = "$binaries" ] ||
  fail "the AppStream binaries ($(echo $provided)) differ from the installed programs ($(echo $binaries))"
# The .deb's settings: the window's Qt texts (file dialogs, OK/Cancel) in
# Chinese come from qt6-translations-l10n.
grep -q '^set(CPACK_DEBIAN_PACKAGE_DEPENDS "[^"]*qt6-translations-l10n' "$build/CPackConfig.cmake" ||
  fail "the package does not depend on qt6-translations-l10n"
