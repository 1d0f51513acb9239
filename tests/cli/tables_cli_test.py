#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""quarnel-tables as a user runs it: exit codes and messages, a round trip on
the bare executable and on disc images mastered by xorriso (EBOOT.BIN, and a
BOOT.BIN that needs --boot-bin), the files rewritten by Python's own csv
module, one changed cell, a refused import, the comparison, and files and
folders named in Chinese.

Usage: tables_cli_test.py QUARNEL_TABLES QUARNEL_DEMO [EMULATOR]
(EMULATOR, such as wine, starts the programs of a cross build.)
"""
import atexit
import csv
import io
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TABLES = None
DEMO = None
EMULATOR = []


# The user's data folder of every run: one of the test's own, never the real one.
DATA_HOME = tempfile.mkdtemp(prefix='quarnel-cli-data-')
atexit.register(shutil.rmtree, DATA_HOME, True)
BUILT_IN_NAMES = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'data', 'names')


def user_data_home():
    """The folder the program takes the user's data from: DATA_HOME, or under
    Wine the prefix's own %APPDATA%, which Wine sets whatever the caller's is."""
    if not EMULATOR:
        return DATA_HOME
    windows = subprocess.run([*EMULATOR, 'cmd', '/c', 'echo %APPDATA%'], capture_output=True, text=True, check=True)
    unix = subprocess.run([*EMULATOR, 'winepath', '-u', windows.stdout.strip()], capture_output=True, text=True,
                          check=True)
    return unix.stdout.strip()


def run(*args):
    env = dict(os.environ, XDG_DATA_HOME=DATA_HOME)
    p = subprocess.run([*EMULATOR, TABLES, *map(str, args)], capture_output=True, text=True, env=env)
    return p.returncode, p.stdout, p.stderr


def read(path):
    with open(path, 'rb') as f:
        return f.read()


def master(tree, image):
    # Without ";1" after the names, as game discs are mastered.
    subprocess.run(['xorriso', '-as', 'mkisofs', '-quiet', '--norock', '-N', '-o', str(image), str(tree)], check=True,
                   capture_output=True)


def read_table(path):
    with open(path, newline='', encoding='utf-8-sig') as f:
        return list(csv.reader(f))


def write_table(path, rows, **kwargs):
    with open(path, 'w', newline='', encoding='utf-8') as f:
        csv.writer(f, **kwargs).writerows(rows)


class TablesCli(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix='quarnel-cli-')
        subprocess.run([*EMULATOR, DEMO, os.path.join(self.dir, 'demo')], check=True, capture_output=True)
        self.exe = os.path.join(self.dir, 'demo', 'EBOOT.BIN')

    def tearDown(self):
        shutil.rmtree(self.dir)

    def change_first_price(self, out):
        """Gives the first item of the export in `out` another price; returns
        the rows, the price column and the old and new prices."""
        rows = read_table(os.path.join(out, 'items.csv'))
        price = rows[0].index('price')
        old = int(rows[1][price])
        new = 1 if old != 1 else 2
        rows[1][price] = str(new)
        write_table(os.path.join(out, 'items.csv'), rows)
        return rows, price, old, new

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def image_with(self, name, exe_name):
        tree = self.path('tree-' + name)
        os.makedirs(os.path.join(tree, 'PSP_GAME', 'SYSDIR'))
        shutil.copy(self.exe, os.path.join(tree, 'PSP_GAME', 'SYSDIR', exe_name))
        image = self.path(name + '.iso')
        master(tree, image)
        return image

    def test_usage_and_file_errors(self):
        code, out, err = run('--help')
        self.assertEqual(code, 0)
        self.assertIn('quarnel-tables export FILE DIR', out)
        for args in [(), ('frobnicate', 'a', 'b'), ('export', self.exe), ('import', self.exe, 'd', '--csv'),
                     ('export', self.exe, 'd', '--edition', 'en')]:
            code, out, err = run(*args)
            self.assertEqual(code, 2, args)
            self.assertIn('usage: quarnel-tables', err, args)
        code, out, err = run('export', self.path('missing.bin'), self.path('out'))
        self.assertEqual(code, 2)
        self.assertIn('cannot load', err)
        other = self.path('notes.txt')
        with open(other, 'w') as f:
            f.write('not a game file')
        code, out, err = run('export', other, self.path('out'))
        self.assertEqual(code, 2)
        self.assertIn('neither the executable', err)

    def test_round_trips_change_nothing(self):
        for name, target in [('bare', self.exe), ('eboot', self.image_with('eboot', 'EBOOT.BIN'))]:
            with self.subTest(name):
                out = self.path('out-' + name)
                code, _, err = run('export', target, out)
                self.assertEqual(code, 0, err)
                self.assertEqual(read(os.path.join(out, 'items.csv'))[:3], b'\xef\xbb\xbf')
                before = read(target)  # after the first-open conversion
                code, stdout, err = run('import', target, out)
                self.assertEqual((code, stdout), (0, 'nothing changed\n'), err)
                self.assertEqual(read(target), before)

                # The files as Python's csv module writes them back: every
                # field quoted, LF line ends, no byte-order mark.
                for file in os.listdir(out):
                    rows = read_table(os.path.join(out, file))
                    write_table(os.path.join(out, file), rows, quoting=csv.QUOTE_ALL, lineterminator='\n')
                self.assertTrue(read(os.path.join(out, 'jobs.csv')).startswith(b'"id","skill_set"'))
                code, stdout, err = run('import', target, out)
                self.assertEqual((code, stdout), (0, 'nothing changed\n'), err)
                self.assertEqual(read(target), before)

    def test_boot_bin_needs_the_flag(self):
        image = self.image_with('boot', 'BOOT.BIN')
        code, _, err = run('export', image, self.path('out'))
        self.assertEqual(code, 2)
        self.assertIn('--boot-bin', err)
        self.assertEqual(run('export', image, self.path('out'), '--boot-bin')[0], 0)

    def test_one_changed_cell_and_a_refused_import(self):
        out = self.path('out')
        self.assertEqual(run('export', self.exe, out, '--edition', 'zh-Hant')[0], 0)
        original = shutil.copy(self.exe, self.path('original.bin'))
        rows, price, old, new = self.change_first_price(out)
        # A renamed row: the id is taken, the name is a warning.
        item_id, name = rows[1][0].split(' ', 1)
        rows[1][0] = item_id + ' 改过的名字'
        write_table(os.path.join(out, 'items.csv'), rows)
        before = read(self.exe)

        # Imported with the names of the edition it was exported with: the
        # warning names the id's name in effect.
        code, stdout, err = run('import', self.exe, out, '--dry-run', '--edition', 'zh-Hant')
        self.assertEqual((code, stdout), (0, 'items: 1 record would change\n'), err)
        self.assertEqual(err, 'warning: items.csv:2:id: 改过的名字 is not the name of %s (%s); the id is taken\n'
                         % (item_id, name))
        self.assertEqual(read(self.exe), before)
        code, stdout, err = run('import', self.exe, out, '--edition', 'zh-Hant')
        self.assertEqual((code, stdout), (0, 'items: 1 record changed\n'), err)
        after = read(self.exe)
        changed = [i for i in range(len(after)) if after[i] != before[i]]
        self.assertTrue(changed and changed[-1] - changed[0] < 2, 'only the price word changes: %s' % changed)

        code, stdout, err = run('diff', original, self.exe)
        self.assertEqual(code, 0, err)
        self.assertEqual(len(stdout.splitlines()), 1)
        self.assertIn('price: %d -> %d' % (old, new), stdout)
        code, stdout, err = run('diff', original, self.exe, '--csv')
        self.assertEqual(code, 0, err)
        diff = list(csv.reader(io.StringIO(stdout.lstrip('\ufeff'))))
        self.assertEqual(diff[0], ['table', 'id', 'name', 'key', 'a', 'b'])
        self.assertEqual([diff[1][0], diff[1][1], diff[1][3:]], ['items', item_id, ['price', str(old), str(new)]])

        rows[1][price] = '70000'
        rows[2][price] = 'cheap'
        write_table(os.path.join(out, 'items.csv'), rows)
        refused = read(self.exe)
        code, stdout, err = run('import', self.exe, out, '--edition', 'zh-Hant')
        self.assertEqual(code, 1)
        self.assertEqual(stdout, '')
        self.assertEqual(err.splitlines(), [
            'warning: items.csv:2:id: 改过的名字 is not the name of %s (%s); the id is taken' % (item_id, name),
            'items.csv:2:price: 70000 is above the largest value 32767',
            'items.csv:3:price: cheap is not a number',
            'quarnel-tables: 2 error(s); nothing was written'])
        self.assertEqual(read(self.exe), refused)

    def test_files_and_folders_named_in_chinese(self):
        # Windows hands main() its arguments in the ANSI code page; these
        # names only arrive whole through the UTF-16 command line.
        folder = self.path('存档 備份')
        os.makedirs(folder)
        exe = shutil.copy(self.exe, os.path.join(folder, '游戏 數據.bin'))
        out = os.path.join(folder, '表格')
        code, _, err = run('export', exe, out, '--edition', 'zh-Hant')
        self.assertEqual(code, 0, err)
        self.assertIn(out, err)
        copy = shutil.copy(exe, os.path.join(folder, '副本.bin'))
        rows, price, old, new = self.change_first_price(out)
        code, stdout, err = run('import', exe, out)
        self.assertEqual((code, stdout), (0, 'items: 1 record changed\n'), err)
        code, stdout, err = run('diff', copy, exe)
        self.assertEqual(code, 0, err)
        self.assertIn('price: %d -> %d' % (old, new), stdout)
        patch = os.path.join(folder, '補丁.xdelta')
        code, stdout, err = run('patch', exe, patch)
        self.assertEqual(code, 0, err)
        self.assertTrue(os.path.getsize(patch) > 0)
        code, stdout, err = run('undo', exe)
        self.assertEqual((code, stdout), (0, 'undid #2\n'), err)
        self.assertEqual(read(exe), read(copy))
        missing = os.path.join(folder, '没有.bin')
        code, _, err = run('export', missing, out)
        self.assertEqual(code, 2)
        self.assertIn('cannot load ' + missing, err)

    def test_history_undo_and_patch_of_an_import(self):
        # The demo executable has the shipped poach layout: the first open
        # converts it, and that is the journal's first change.
        out = self.path('out')
        original = shutil.copy(self.exe, self.path('original.bin'))
        self.assertEqual(run('export', self.exe, out)[0], 0)
        exported = shutil.copy(self.exe, self.path('exported.bin'))
        rows, price, old, new = self.change_first_price(out)
        self.assertEqual(run('import', self.exe, out)[0], 0)

        code, stdout, err = run('history', self.exe)
        self.assertEqual(code, 0, err)
        lines = stdout.splitlines()
        self.assertEqual(len(lines), 2, stdout)
        self.assertIn('conversion', lines[0])
        self.assertTrue(lines[1].startswith('#2 ') and lines[1].endswith('; price %d -> %d' % (old, new)), lines[1])

        # The patch turns the file as it was into the file as it is, with the standard decoder.
        patch, rebuilt = self.path('mod.xdelta'), self.path('rebuilt.bin')
        code, stdout, err = run('patch', self.exe, patch)
        self.assertEqual(code, 0, err)
        if shutil.which('xdelta3'):
            subprocess.run(['xdelta3', '-d', '-f', '-s', original, patch, rebuilt], check=True, capture_output=True)
            self.assertEqual(read(rebuilt), read(self.exe))

        code, stdout, err = run('undo', self.exe)
        self.assertEqual((code, stdout), (0, 'undid #2\n'), err)
        self.assertEqual(read(self.exe), read(exported))
        self.assertIn('(undone)', run('history', self.exe)[1])
        code, stdout, err = run('undo', self.exe)
        self.assertEqual((code, err), (1, 'quarnel-tables: nothing to undo\n'))
        self.assertEqual(run('history', self.exe, 'extra')[0], 2)

    def test_tables_carry_the_names_in_effect(self):
        """The user's name files, from the window's folder or --names DIR; a
        file that breaks a rule is named and the built-in names stay."""
        with open(os.path.join(BUILT_IN_NAMES, 'zh-Hans', 'JobNames.txt'), encoding='utf-8') as f:
            built_in = f.read().split('\n')[:-1]

        def names_file(folder, first_job, lines=None):
            os.makedirs(folder, exist_ok=True)
            names = list(built_in) if lines is None else lines
            names[0] = first_job
            with open(os.path.join(folder, 'JobNames.txt'), 'w', encoding='utf-8') as f:
                f.write('\n'.join(names) + '\n')

        data_home = user_data_home()
        window_folder = os.path.join(data_home, 'Quarnel', 'Zelk Static Editor', 'names', 'zh-Hans')
        names_file(window_folder, '窗口的名字')
        names_file(self.path('shared'), '共享的名字')
        names_file(self.path('broken'), '坏的名字', built_in[:100])
        try:
            for extra, first, warned in [((), '窗口的名字', False), (('--names', self.path('shared')), '共享的名字', False),
                                         (('--names', self.path('broken')), built_in[0], True)]:
                with self.subTest(extra):
                    out = self.path('out')
                    shutil.rmtree(out, ignore_errors=True)
                    code, _, err = run('export', self.exe, out, *extra)
                    self.assertEqual(code, 0, err)
                    self.assertEqual(read_table(os.path.join(out, 'jobs.csv'))[1][0], '01 ' + first)
                    self.assertEqual('JobNames.txt' in err, warned, err)
        finally:
            shutil.rmtree(os.path.join(data_home, 'Quarnel'))


if __name__ == '__main__':
    TABLES, DEMO, EMULATOR = sys.argv[1], sys.argv[2], sys.argv[3:]
    unittest.main(argv=sys.argv[:1], verbosity=2)
