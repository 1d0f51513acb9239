#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Whole-process timings of quarnel-tables beside cp, in one run:
  cp       the bare 3,660,260-byte executable (read it, write it) to a new file
  export   every table of the demo disc image into a new folder
  import   that unchanged export back into the image (nothing to write)
  cp-over, export-over: the same onto the files of the previous run (the
           file system flushes a file that is truncated and written again on
           close, which costs more than the copying itself)
  export-xlsx, import-xlsx: export and import of the same tables as one .xlsx
           workbook (skipped for a build without workbooks)
Each program is started RUNS times, interleaved; the medians of wall and CPU
time and the ratios to cp are printed. Targets: export and import each within
2x of cp; the workbook's export and import each within 5x of the CSV's.

Usage: tables_bench.py QUARNEL_TABLES QUARNEL_DEMO [RUNS]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def timed(argv):
    """Wall time and CPU time (user + system) of one run."""
    start = time.perf_counter()
    process = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise subprocess.CalledProcessError(process.returncode, argv)
    return wall, usage.ru_utime + usage.ru_stime


def main():
    tables, demo = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 21
    work = tempfile.mkdtemp(prefix='quarnel-tables-bench-')
    try:
        subprocess.run([demo, work], check=True, stdout=subprocess.DEVNULL)
        exe, image = os.path.join(work, 'EBOOT.BIN'), os.path.join(work, 'demo.iso')
        out, copy = os.path.join(work, 'out'), os.path.join(work, 'copy.bin')
        fresh, book = os.path.join(work, 'fresh'), os.path.join(work, 'book.xlsx')
        commands = {
            'cp': ['cp', exe, fresh],
            'export': [tables, 'export', image, fresh],
            'import': [tables, 'import', image, out],
            'cp-over': ['cp', exe, copy],
            'export-over': [tables, 'export', image, out],
            'export-xlsx': [tables, 'export', image, fresh + '.xlsx'],
            'import-xlsx': [tables, 'import', image, book],
        }
        timed(commands['export-over'])  # the first open converts the image; not timed
        timed(commands['cp-over'])
        try:
            timed([tables, 'export', image, book])
        except subprocess.CalledProcessError:
            print('no workbooks in this build: export-xlsx and import-xlsx left out')
            del commands['export-xlsx'], commands['import-xlsx']
        times = {name: [] for name in commands}
        for _ in range(runs):
            for name, argv in commands.items():
                if os.path.isdir(fresh):
                    shutil.rmtree(fresh)
                for path in (fresh, fresh + '.xlsx'):
                    if os.path.isfile(path):
                        os.remove(path)
                times[name].append(timed(argv))
        wall = {name: statistics.median(t[0] for t in runs_) for name, runs_ in times.items()}
        cpu = {name: statistics.median(t[1] for t in runs_) for name, runs_ in times.items()}
        print('%-12s %10s %10s  (medians of %d runs)' % ('program', 'wall ms', 'cpu ms', runs))
        for name in commands:
            print('%-12s %10.2f %10.2f' % (name, wall[name] * 1000, cpu[name] * 1000))
        ratios = [('export', 'cp', 2), ('import', 'cp', 2), ('export-over', 'cp-over', 2),
                  ('export-xlsx', 'export', 5), ('import-xlsx', 'import', 5)]
        for name, base, target in ratios:
            if name not in commands:
                continue
            ratio = wall[name] / wall[base]
            print('%s / %s = %.2f (cpu %.2f)%s' % (name, base, ratio, cpu[name] / cpu[base],
                                                  '' if ratio <= target else '  (above the %dx target)' % target))
    finally:
        shutil.rmtree(work)


if __name__ == '__main__':
    main()
