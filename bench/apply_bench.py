#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Whole-process timings of quarnel-tables apply beside xdelta3 -d, in one run:
  xdelta3        xdelta3 -d -s ORIG PATCH OUT of an xdelta3 patch (Debian's
                 default, LZMA secondary) that changes 1,420 cells of the
                 bare executable (numeric columns, one after another)
  preview        quarnel-tables apply COPY PATCH --preview (read, decode,
                 merge, print)
  apply          quarnel-tables apply COPY PATCH: the preview, then the one
                 journalled change (a fresh copy of the original every run)
and the same on a 1 GiB disc image (the demo image grown with a sparse
tail) with a whole-image patch: xdelta3-1g, preview-1g, apply-1g (each
apply undone, untimed, for the next run; skipped with --no-large). Each program runs RUNS times, interleaved; the medians of wall
and CPU time and the ratios are printed. Targets: apply within 3x of xdelta3
on the executable, preview-1g and apply-1g within 2x of xdelta3-1g.

Usage: apply_bench.py QUARNEL_TABLES QUARNEL_DEMO [RUNS] [--no-large]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tables_bench import read_table, timed, write_table  # noqa: E402

CELLS = 1420


def change_cells(folder, count):
    """Changes `count` cells of the decimal columns of the table files of
    folder, column after column, each to the next value of its range.
    Returns how many changed."""
    cells = 0
    for table, key, _, span, values in read_table(os.path.join(folder, 'columns.csv'))[1:]:
        low, _, high = span.partition('..')
        if values != 'decimal' or not low.lstrip('-').isdigit() or int(high) <= int(low):
            continue
        low, high = int(low), int(high)
        path = os.path.join(folder, table + '.csv')
        rows = read_table(path)
        at = rows[0].index(key)
        for row in rows[1:]:
            if cells == count:
                break
            if row[at] and low <= int(row[at]) <= high:
                row[at] = str(low + (int(row[at]) - low + 1) % (high - low + 1))
                cells += 1
        write_table(path, rows)
        if cells == count:
            break
    return cells


def main():
    args = [a for a in sys.argv[1:] if not a.startswith('--')]
    large = '--no-large' not in sys.argv
    tables, demo = args[0], args[1]
    runs = int(args[2]) if len(args) > 2 else 11
    work = tempfile.mkdtemp(prefix='quarnel-apply-bench-')
    try:
        subprocess.run([demo, work], check=True, stdout=subprocess.DEVNULL)
        exe = os.path.join(work, 'EBOOT.BIN')
        theirs, folder = os.path.join(work, 'theirs.bin'), os.path.join(work, 'tables')
        shutil.copy(exe, theirs)
        subprocess.run([tables, 'export', theirs, folder], check=True, capture_output=True)
        cells = change_cells(folder, CELLS)
        subprocess.run([tables, 'import', theirs, folder], check=True, capture_output=True)
        patch, out = os.path.join(work, 'theirs.xdelta'), os.path.join(work, 'out.bin')
        subprocess.run(['xdelta3', '-e', '-f', '-s', exe, theirs, patch], check=True)
        copy = os.path.join(work, 'copy.bin')

        def fresh_copy():
            shutil.copy(exe, copy)
            journal = copy + '.quarnel-journal'
            if os.path.exists(journal):
                os.remove(journal)

        commands = {
            'xdelta3': ['xdelta3', '-d', '-f', '-s', exe, patch, out],
            'preview': [tables, 'apply', copy, patch, '--preview'],
            'apply': [tables, 'apply', copy, patch],
        }
        if large:
            image, big, bigTheirs = os.path.join(work, 'demo.iso'), os.path.join(work, 'big.iso'), \
                os.path.join(work, 'big-theirs.iso')
            shutil.copy(image, big)
            os.truncate(big, 1 << 30)
            subprocess.run(['cp', '--sparse=always', big, bigTheirs], check=True)
            subprocess.run([tables, 'import', bigTheirs, folder], check=True, capture_output=True)
            bigPatch, bigOut = os.path.join(work, 'big.xdelta'), os.path.join(work, 'big-out.iso')
            subprocess.run(['xdelta3', '-e', '-f', '-s', big, bigTheirs, bigPatch], check=True)
            commands['xdelta3-1g'] = ['xdelta3', '-d', '-f', '-s', big, bigPatch, bigOut]
            commands['preview-1g'] = [tables, 'apply', big, bigPatch, '--preview']
            # Written into a copy of its own, then taken back (not timed)
            # for the next run; xdelta3 keeps its untouched source.
            bigMine = os.path.join(work, 'big-mine.iso')
            subprocess.run(['cp', '--sparse=always', big, bigMine], check=True)
            commands['apply-1g'] = [tables, 'apply', bigMine, bigPatch]
        times = {name: [] for name in commands}
        fresh_copy()
        for _ in range(runs):
            for name, argv in commands.items():
                fresh_copy()
                times[name].append(timed(argv))
                if name.endswith('-1g') and os.path.exists(os.path.join(work, 'big-out.iso')):
                    os.remove(os.path.join(work, 'big-out.iso'))
                if name == 'apply-1g':
                    subprocess.run([tables, 'undo', bigMine], check=True, capture_output=True)
        wall = {name: statistics.median(t[0] for t in runs_) for name, runs_ in times.items()}
        cpu = {name: statistics.median(t[1] for t in runs_) for name, runs_ in times.items()}
        print('%-12s %10s %10s  (medians of %d runs; the patch changes %d cells)' % ('program', 'wall ms', 'cpu ms',
                                                                                   runs, cells))
        for name in commands:
            print('%-12s %10.2f %10.2f' % (name, wall[name] * 1000, cpu[name] * 1000))
        for name, base, target in [('preview', 'xdelta3', 3), ('apply', 'xdelta3', 3), ('preview-1g', 'xdelta3-1g', 2),
                                   ('apply-1g', 'xdelta3-1g', 2)]:
            if name in commands:
                ratio = wall[name] / wall[base]
                print('%s / %s = %.2f (cpu %.2f)%s' % (name, base, ratio, cpu[name] / cpu[base],
                                                      '' if ratio <= target else '  (above the %dx target)' % target))
    finally:
        shutil.rmtree(work)


if __name__ == '__main__':
    main()
