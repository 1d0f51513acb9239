#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time.
# Usage: tools/fuzz.sh [SECONDS_PER_TARGET]   (default 60)
# A crash fails the run; its reproducer is kept in build-fuzz/artifacts/ and
# replays with: build-fuzz/fuzz/<target> <reproducer>
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
seconds=${1:-60}

need_packages clang libclang-rt-14-dev cmake ninja-build ccache pkg-config zlib1g-dev libminizip-dev libexpat1-dev liblzma-dev
CC=clang CXX=clang++ cmake -G Ninja -S . -B build-fuzz -DQUARNEL_FUZZ=ON -DQUARNEL_UI=OFF -DQUARNEL_TESTS=OFF \
  -DQUARNEL_DEMO=OFF -DQUARNEL_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo "$werror_flag" >/dev/null
ninja -C build-fuzz -j"$(nproc)" fuzz_iso fuzz_open fuzz_journal fuzz_csv fuzz_xlsx fuzz_vcdiff fuzz_ppf fuzz_ips fuzz_bps fuzz_changeset

mkdir -p build-fuzz/artifacts
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for target in fuzz_iso fuzz_open fuzz_journal fuzz_csv fuzz_xlsx fuzz_vcdiff fuzz_ppf fuzz_ips fuzz_bps fuzz_changeset; do
  corpus=build-fuzz/corpus-$target
  mkdir -p "$corpus"
  echo "== $target: ${seconds}s"
  if ! build-fuzz/fuzz/$target "$corpus" fuzz/corpus/${target#fuzz_} -max_total_time="$seconds" -max_len=300000 \
      -timeout=10 -rss_limit_mb=2048 -artifact_prefix=build-fuzz/artifacts/$target- -print_final_stats=1 \
      2> build-fuzz/$target.log; then
    status=1
    echo "$target FAILED; reproducer(s):"; ls build-fuzz/artifacts/$target-* 2>/dev/null || true
    tail -60 build-fuzz/$target.log
  fi
  grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb)|Done [0-9]+ runs" build-fuzz/$target.log || true
done
exit $status
