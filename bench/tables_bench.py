#!/usr/bin/env python3
"""Whole-process timings of quarnel-tables beside cp, in one run:
  export  every table of the demo disc image into a folder
  import  that unchanged export back into the image (nothing to write)
  cp      the bare 3,660,260-byte executable (read it, write it)
Each program is started RUNS times, interleaved; the medians and the ratios to
cp are printed. Target: export and import each within 2x of cp.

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
    start = time.perf_counter()
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    tables, demo = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 21
    work = tempfile.mkdtemp(prefix='quarnel-tables-bench-')
    try:
        subprocess.run([demo, work], check=True, stdout=subprocess.DEVNULL)
        exe, image = os.path.join(work, 'EBOOT.BIN'), os.path.join(work, 'demo.iso')
        out, copy = os.path.join(work, 'out'), os.path.join(work, 'copy.bin')
        commands = {
            'cp': ['cp', exe, copy],
            'export': [tables, 'export', image, out],
            'import': [tables, 'import', image, out],
        }
        timed(commands['export'])  # the first open converts the image; not timed
        times = {name: [] for name in commands}
        for _ in range(runs):
            for name, argv in commands.items():
                times[name].append(timed(argv))
        medians = {name: statistics.median(t) for name, t in times.items()}
        print('%-8s %10s  (median of %d runs)' % ('program', 'ms', runs))
        for name, median in medians.items():
            print('%-8s %10.2f' % (name, median * 1000))
        for name in ('export', 'import'):
            ratio = medians[name] / medians['cp']
            print('%s / cp = %.2f%s' % (name, ratio, '' if ratio <= 2 else '  (above the 2x target)'))
    finally:
        shutil.rmtree(work)


if __name__ == '__main__':
    main()
