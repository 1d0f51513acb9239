#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-builds everything for 64-bit Windows with MinGW-w64 and a static Qt
# (tools/build-windows.sh --tests, which also makes the zip) and runs it under
# Wine: the core's suites, quarnel-tables as a user runs it, the window's
# suites on the offscreen platform, and last the zip's quarnel.exe on a
# virtual screen (Xvfb) with the demo executable, whose screenshot is kept as
# build-windows/quarnel-window.png. build-windows/ also holds the Wine prefix
# and each suite's full output.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh

build=build-windows

need_packages "${WINDOWS_PACKAGES[@]}" "${WINDOWS_TEST_PACKAGES[@]}"
bash tools/build-windows.sh --tests
zip=$(ls "$build"/quarnel-*-win64.zip)

# A Wine prefix of our own, made without a display and without offering to
# install Mono or Gecko, which these programs do not need. Its temporary
# folder (C:\users\...\Temp) is where the tests make their files.
export WINEPREFIX="$PWD/$build/wine-prefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wine wineboot --init >/dev/null 2>&1
  wineserver --wait
fi
# The window asks for SimSun (宋体), and the Traditional edition first for
# MingLiU and PMingLiU (細明體, 新細明體), which Windows has; here Ming faces
# of the same size stand in for them, found by Wine among the system's fonts.
if ! grep -q '^"MingLiU"="AR PL UMing TW"' "$WINEPREFIX/user.reg"; then
  printf 'Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n"SimSun"="AR PL UMing CN"\r\n"宋体"="AR PL UMing CN"\r\n"MingLiU"="AR PL UMing TW"\r\n"細明體"="AR PL UMing TW"\r\n"PMingLiU"="AR PL UMing TW"\r\n"新細明體"="AR PL UMing TW"\r\n' |
    iconv -f UTF-8 -t UTF-16 >"$build/fonts.reg"
  wine regedit /S "$(winepath -w "$build/fonts.reg")" >/dev/null 2>&1
  wineserver --wait
fi
# One Wine server for every run below, its services started here with no
# pipe attached: a test that reads a program's output through a pipe would
# otherwise wait for the services, which keep it open.
# (A server left running in this prefix by an earlier run goes first.)
wineserver -k >/dev/null 2>&1 || true
wineserver -p 60
wine cmd /c exit </dev/null >/dev/null 2>&1

status=0
# Runs one suite: its whole output stays in the build folder; shown here is
# the summary from the first line that matches $2, or everything on failure.
suite() {
  local name=$1 summary=$2
  shift 2
  echo "== $name under Wine"
  local log="$build/$name.log"
  if "$@" >"$log" 2>&1; then
    sed -n "/$summary/,\$p" "$log"
  else
    cat "$log"
    status=1
  fi
}

# What Explorer shows of each program and what Windows reads from it before
# it runs: icon, version information (the edition's description) and the
# manifest with long paths and the supported systems.
echo "== resources of the zip's programs"
(cd "$build" && rm -rf resources && mkdir resources && cd resources && cmake -E tar xf "../$(basename "$zip")")
while read -r program description; do
  exe=$(ls "$build"/resources/quarnel-*-win64/"$program")
  listing=$(wrestool -l "$exe")
  version=$(wrestool -x --raw -t 16 "$exe" | iconv -f UTF-16LE -t UTF-8 | tr -d '\000')
  manifest=$(wrestool -x --raw -t 24 "$exe")
  problems=""
  for type in 'type=icon ' 'type=group_icon' 'type=version' '--type=24 '; do
    grep -q -- "$type" <<<"$listing" || problems+=" no ${type}"
  done
  [ "$(grep -c -- 'type=icon ' <<<"$listing")" -ge 6 ] || problems+=" fewer than six icon sizes"
  grep -qF "$description" <<<"$version" || problems+=" no description '$description'"
  grep -q '<longPathAware[^>]*>true</longPathAware>' <<<"$manifest" || problems+=" no longPathAware"
  grep -q 'supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"' <<<"$manifest" || problems+=" no Windows 10 entry"
  grep -q 'PerMonitorV2' <<<"$manifest" || problems+=" no per-monitor DPI awareness"
  if [ -n "$problems" ]; then echo "FAIL: $program:$problems"; status=1; else echo "$program: icon, version, manifest"; fi
done <<'PROGRAMS'
quarnel.exe 静态修改器（简体中文版）
quarnel-zh-Hant.exe 靜態修改器（繁體中文版）
quarnel-tables.exe the game's tables as CSV files
PROGRAMS
# The notes at the top of the zip: each edition's, with the byte order mark
# and the CRLF line ends every Notepad needs; and the source of the same
# commit.
for note in 使用说明.txt 使用說明.txt; do
  file=$(ls "$build"/resources/quarnel-*-win64/"$note" 2>/dev/null || true)
  if [ -z "$file" ] || [ "$(head -c3 "$file" | od -An -tx1 | tr -d ' ')" != efbbbf ] || grep -q '@VERSION@\|SPDX' "$file" ||
    grep -qv $'\r$' "$file"; then
    echo "FAIL: $note missing, without its byte order mark or CRLF line ends, or not filled in"; status=1
  fi
done
# Explorer reads a name as UTF-8 only when the zip says it is.
python3 - "$zip" <<'PY' || status=1
import sys, zipfile
unflagged = [i.filename for i in zipfile.ZipFile(sys.argv[1]).infolist()
             if not i.filename.isascii() and not i.flag_bits & 0x800]
if unflagged:
    print('FAIL: names not marked as UTF-8 in the zip:', ', '.join(unflagged))
    sys.exit(1)
PY
source_archive=$(ls "$build"/resources/quarnel-*-win64/quarnel-*-source.tar.gz 2>/dev/null || true)
if [ -z "$source_archive" ] || ! grep -q '^quarnel-[^/]*/CMakeLists.txt$' <<<"$(tar -tzf "$source_archive")"; then
  echo "FAIL: no source archive in the zip"; status=1
else
  echo "notes of both editions and $(basename "$source_archive") at the top of the zip"
fi

for core in data iso cli; do
  suite "${core}_tests" '^\[==========\] .* ran\.' wine "$build/tests/$core/${core}_tests.exe"
done
suite quarnel-tables '^Ran [0-9]* test' \
  python3 tests/cli/tables_cli_test.py "$build/cli/quarnel-tables.exe" "$build/tools/quarnel-demo.exe" wine
suite quarnel-tables-apply '^Ran [0-9]* test' \
  python3 tests/cli/apply_cli_test.py "$build/cli/quarnel-tables.exe" "$build/tools/quarnel-demo.exe" wine
# Workbooks: exported, read back and edited by openpyxl, imported (Debian's
# interpreter, which has python3-openpyxl, before another one on PATH).
workbook_python=/usr/bin/python3
[ -x "$workbook_python" ] || workbook_python=python3
suite tables_workbook '^Ran [0-9]* test' \
  "$workbook_python" tests/cli/workbook_cli_test.py "$build/cli/quarnel-tables.exe" "$build/tools/quarnel-demo.exe" wine

# The window's suites: offscreen, where Qt draws text with FreeType from the
# files in the "fonts" folder of its libraries' folder, which a qt.conf beside
# the suites points at. Wine hands its programs no variable whose name begins
# with QT_, so the platform is chosen on the command line.
fonts="$PWD/$build/tests/ui/fonts"
mkdir -p "$fonts"
ln -sf /usr/share/fonts/truetype/arphic/uming.ttc "$fonts/"
# Qt's own translations beside them too, as in the zip (the file dialogs'
# words come from them and from ours).
mkdir -p "$build/tests/ui/translations"
cp /usr/share/qt6/translations/qtbase_zh_CN.qm /usr/share/qt6/translations/qtbase_zh_TW.qm "$build/tests/ui/translations/"
printf '[Paths]\r\nPrefix = .\r\nLibraries = .\r\nTranslations = translations\r\n' >"$build/tests/ui/qt.conf"
# A Windows program's standard output does not reach this shell through Wine
# here, so each suite writes its report to a file (a relative path, which
# Wine finds through the current folder), shown after the run.
qt_suite() {
  local test=$1 report=$2
  rm -f "$report"
  local code=0
  wine "$test" -platform offscreen -o "$report,txt" || code=$?
  cat "$report" 2>/dev/null || echo "no report from $test"
  return $code
}
for test in "$build"/tests/ui/tst_*.exe; do
  name=$(basename "$test" .exe)
  QUARNEL_SCREENSHOT_DIR="$PWD/$build/screenshots" suite "$name" '^Totals:' qt_suite "$test" "$build/$name.txt"
done

# The zip's quarnel.exe as a user starts it, on a virtual screen: its window
# must come up with its caption, and the screen must show more than a few
# colours (a window that failed to draw leaves the background alone).
echo "== quarnel.exe from $(basename "$zip") under Wine and Xvfb"
run="$build/window-run"
rm -rf "$run" && mkdir -p "$run"
(cd "$run" && cmake -E tar xf "../$(basename "$zip")")
wine "$build/tools/quarnel-demo.exe" "$run/demo" >/dev/null
# Xvfb picks a free display itself and says which.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$run/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$run/display" ] && break; sleep 0.2; done
export DISPLAY=:$(head -1 "$run/display")
xdotool getdisplaygeometry >/dev/null || { echo "FAIL: the virtual screen did not start"; exit 1; }
# The suites above ran in a Wine session whose desktop process started with
# no screen, and every later program would draw nowhere: a new session starts
# its desktop on this screen.
wineserver -k >/dev/null 2>&1 || true
wineserver -w
wine "$run"/quarnel-*-win64/quarnel.exe "$run/demo/EBOOT.BIN" >"$build/quarnel-window.log" 2>&1 &
caption='Morvane \(PSP\) 静态修改器 v1\.2'
window=""
for _ in $(seq 120); do
  window=$(xdotool search --onlyvisible --name "$caption" 2>/dev/null | head -1) && [ -n "$window" ] && break
  sleep 1
done
if [ -z "$window" ]; then
  echo "FAIL: no window named '$caption' within two minutes"
  cat "$build/quarnel-window.log"
  status=1
else
  sleep 3  # the first paint
  xwd -root -silent >"$run/screen.xwd"
  colours=$(python3 tools/xwd-to-png.py "$run/screen.xwd" "$build/quarnel-window.png")
  echo "window $window '$(xdotool getwindowname "$window")', $colours colours: $build/quarnel-window.png"
  [ "$colours" -gt 16 ] || { echo "FAIL: the screen is blank"; status=1; }
fi
wineserver -k
kill $xvfb
wait $xvfb 2>/dev/null || true
exit $status
