# SPDX-License-Identifier: GPL-3.0-or-later
"""What the command-line suites share: the programs they run (given on their
command line: quarnel-tables, quarnel-demo, then what starts the programs of a
cross build, such as wine), running them, and reading the files they write."""
import csv
import subprocess
import sys
import unittest

TABLES = None
DEMO = None
EMULATOR = []


def run(*args, **kwargs):
    """Runs quarnel-tables: its exit code, standard output and error."""
    p = subprocess.run([*EMULATOR, TABLES, *map(str, args)], capture_output=True, text=True, **kwargs)
    return p.returncode, p.stdout, p.stderr


def make_demo(folder):
    """Writes the demo game files into folder."""
    subprocess.run([*EMULATOR, DEMO, str(folder)], check=True, capture_output=True)


def read(path):
    with open(path, 'rb') as f:
        return f.read()


def read_table(path):
    with open(path, newline='', encoding='utf-8-sig') as f:
        return list(csv.reader(f))


def main():
    """Takes the programs from the command line and runs the suite's tests."""
    global TABLES, DEMO, EMULATOR
    TABLES, DEMO, EMULATOR = sys.argv[1], sys.argv[2], sys.argv[3:]
    unittest.main(module='__main__', argv=sys.argv[:1], verbosity=2)
