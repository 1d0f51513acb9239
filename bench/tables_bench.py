#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Whole-process timings of quarnel-tables beside cp, in one run:
  cp       the bare 3,660,260-byte executable (read it, write it) to a new file
  export   every table of the demo disc image into a new folder
  import   that unchanged export back into the image (nothing to write)
  cp-over, export-over: the same onto the files of the previous run (the
           file system flushes a file that is truncated and written again on
           close, which costs more than the copying itself)
  import-changed: an export of the bare executable with one numeric column
           changed in every table (about 1,400 cells), imported back; every
           run changes them all (the runs alternate between two exports)
  cp-sync  the floor of that: cp EXE OUT && sync -d OUT
  export-xlsx, import-xlsx: export and import of the same tables as one .xlsx
           workbook (skipped for a build without workbooks)
  export-exe, import-exe, export-xlsx-exe, import-xlsx-exe: the same four on
           the bare executable (an unchanged import: nothing to write)
Each program is started RUNS times, interleaved; the medians of wall and CPU
time and the ratios to cp are printed. Targets: export and import each within
2x of cp; import-changed within 3x of cp-sync; the workbook's export and
import each within 4x of the CSV's, on the image and on the executable.
For steadier ratios on a busy machine, pin it to one core:
taskset -c 3 tables_bench.py ...

Usage: tables_bench.py QUARNEL_TABLES QUARNEL_DEMO [RUNS]
"""
import csv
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


def read_table(path):
    with open(path, newline='', encoding='utf-8-sig') as f:
        return list(csv.reader(f))


def write_table(path, rows):
    with open(path, 'w', newline='', encoding='utf-8') as f:
        csv.writer(f).writerows(rows)


def change_one_column_per_table(folder, out_of_range_too):
    """Changes, in every table file of folder, the decimal column with the
    most cells: each cell to the next value of its range; with
    out_of_range_too, a value outside the range to the range's first.
    Returns how many cells changed."""
    ranges = {}
    for table, key, _, span, values in read_table(os.path.join(folder, 'columns.csv'))[1:]:
        low, _, high = span.partition('..')
        if values == 'decimal' and low.lstrip('-').isdigit() and int(high) > int(low):
            ranges.setdefault(table, []).append((key, int(low), int(high)))
    cells = 0
    for table, columns in ranges.items():
        path = os.path.join(folder, table + '.csv')
        rows = read_table(path)
        key, low, high = max(columns, key=lambda c: sum(1 for row in rows[1:] if row[rows[0].index(c[0])]))
        at = rows[0].index(key)
        for row in rows[1:]:
            if not row[at]:
                continue
            value = int(row[at])
            if low <= value <= high:
                row[at] = str(low + (value - low + 1) % (high - low + 1))
            elif out_of_range_too:
                row[at] = str(low)
            else:
                continue
            cells += 1
        write_table(path, rows)
    return cells


def main():
    tables, demo = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 21
    work = tempfile.mkdtemp(prefix='quarnel-tables-bench-')
    try:
        subprocess.run([demo, work], check=True, stdout=subprocess.DEVNULL)
        exe, image = os.path.join(work, 'EBOOT.BIN'), os.path.join(work, 'demo.iso')
        out, copy = os.path.join(work, 'out'), os.path.join(work, 'copy.bin')
        fresh, book = os.path.join(work, 'fresh'), os.path.join(work, 'book.xlsx')
        # The executable to import into, and the two exports the timed
        # imports alternate between: in one, one column of every table holds
        # values in range (imported first, which also converts the file); in
        # the other, every cell of it is the next value.
        target = os.path.join(work, 'target.bin')
        shutil.copy(exe, target)
        before, after = os.path.join(work, 'before'), os.path.join(work, 'after')
        subprocess.run([tables, 'export', target, before], check=True, capture_output=True)
        change_one_column_per_table(before, True)
        subprocess.run([tables, 'import', target, before], check=True, capture_output=True)
        shutil.copytree(before, after)
        cells = change_one_column_per_table(after, False)
        synced = os.path.join(work, 'synced.bin')
        # The bare executable's own export, as a folder and as a workbook,
        # to import back unchanged.
        bare, bare_csv, bare_book = (os.path.join(work, name) for name in ('bare.bin', 'bare-csv', 'bare.xlsx'))
        shutil.copy(exe, bare)
        subprocess.run([tables, 'export', bare, bare_csv], check=True, capture_output=True)
        commands = {
            'cp': ['cp', exe, fresh],
            'export': [tables, 'export', image, fresh],
            'import': [tables, 'import', image, out],
            'cp-over': ['cp', exe, copy],
            'export-over': [tables, 'export', image, out],
            'cp-sync': ['sh', '-c', 'cp "$1" "$2" && sync -d "$2"', 'sh', exe, synced],
            'import-changed': None,  # alternates between the two exports
            'export-xlsx': [tables, 'export', image, fresh + '.xlsx'],
            'import-xlsx': [tables, 'import', image, book],
            'export-exe': [tables, 'export', bare, fresh],
            'import-exe': [tables, 'import', bare, bare_csv],
            'export-xlsx-exe': [tables, 'export', bare, fresh + '.xlsx'],
            'import-xlsx-exe': [tables, 'import', bare, bare_book],
        }
        timed(commands['export-over'])
        timed(commands['cp-over'])
        try:
            timed([tables, 'export', image, book])
            timed([tables, 'export', bare, bare_book])
        except subprocess.CalledProcessError:
            print('no workbooks in this build: the workbook timings are left out')
            for name in ('export-xlsx', 'import-xlsx', 'export-xlsx-exe', 'import-xlsx-exe'):
                del commands[name]
        times = {name: [] for name in commands}
        for run in range(runs):
            for name, argv in commands.items():
                if os.path.isdir(fresh):
                    shutil.rmtree(fresh)
                for path in (fresh, fresh + '.xlsx', synced):
                    if os.path.isfile(path):
                        os.remove(path)
                if name == 'import-changed':
                    argv = [tables, 'import', target, after if run % 2 == 0 else before]
                times[name].append(timed(argv))
        wall = {name: statistics.median(t[0] for t in runs_) for name, runs_ in times.items()}
        cpu = {name: statistics.median(t[1] for t in runs_) for name, runs_ in times.items()}
        print('%-15s %10s %10s  (medians of %d runs; import-changed changes %d cells)' %
              ('program', 'wall ms', 'cpu ms', runs, cells))
        for name in commands:
            print('%-15s %10.2f %10.2f' % (name, wall[name] * 1000, cpu[name] * 1000))
        ratios = [('export', 'cp', 2), ('import', 'cp', 2), ('export-over', 'cp-over', 2), ('import-changed', 'cp-sync', 3),
                  ('export-xlsx', 'export', 4), ('import-xlsx', 'import', 4),
                  ('export-xlsx-exe', 'export-exe', 4), ('import-xlsx-exe', 'import-exe', 4)]
        for name, base, target_ratio in ratios:
            if name not in commands:
                continue
            ratio = wall[name] / wall[base]
            print('%s / %s = %.2f (cpu %.2f)%s' % (name, base, ratio, cpu[name] / cpu[base],
                                                  '' if ratio <= target_ratio else
                                                  '  (above the %dx target)' % target_ratio))
    finally:
        shutil.rmtree(work)


if __name__ == '__main__':
    main()
