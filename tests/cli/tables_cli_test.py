#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""quarnel-tables as a user runs it: exit codes and messages, a round trip on
the bare executable and on disc images mastered by xorriso (EBOOT.BIN, and a
BOOT.BIN that needs --boot-bin), the files rewritten by Python's own csv
module, one changed cell, a refused import, and the comparison; history,
undo, redo, revert and the patch; looking (export, diff, history, patch, a
dry run, a refused import) as an unprivileged user on files only readable,
which changes no byte and no time of any file and creates no journal; a
patch never written over its input; a journal that cannot be used; files and
folders named in Chinese.

Usage: tables_cli_test.py QUARNEL_TABLES QUARNEL_DEMO [EMULATOR]
(EMULATOR, such as wine, starts the programs of a cross build.)
"""
import atexit
import csv
import fcntl
import io
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest
import zlib

import cli_support as cli
from cli_support import read, read_table


# The user's data folder of every run: one of the test's own, never the real one.
DATA_HOME = tempfile.mkdtemp(prefix='quarnel-cli-data-')
os.chmod(DATA_HOME, 0o755)  # read by the runs as another user too
atexit.register(shutil.rmtree, DATA_HOME, True)
BUILT_IN_NAMES = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'data', 'names')


def user_data_home():
    """The folder the program takes the user's data from: DATA_HOME, or under
    Wine the prefix's own %APPDATA%, which Wine sets whatever the caller's is."""
    if not cli.EMULATOR:
        return DATA_HOME
    windows = subprocess.run([*cli.EMULATOR, 'cmd', '/c', 'echo %APPDATA%'], capture_output=True, text=True, check=True)
    unix = subprocess.run([*cli.EMULATOR, 'winepath', '-u', windows.stdout.strip()], capture_output=True, text=True,
                          check=True)
    return unix.stdout.strip()


def run(*args, user=None):
    """Runs quarnel-tables; with user='nobody', as that user (when this test
    runs as root; otherwise as itself, which is unprivileged already)."""
    argv = [*cli.EMULATOR, cli.TABLES, *map(str, args)]
    if user and cli.EMULATOR:
        raise unittest.SkipTest('the programs of a cross build run as the one user of their Wine prefix')
    if user and os.geteuid() == 0:
        argv = ['setpriv', '--reuid=' + user, '--regid=nogroup', '--clear-groups', '--'] + argv
    env = dict(os.environ, XDG_DATA_HOME=DATA_HOME)
    p = subprocess.run(argv, capture_output=True, text=True, env=env)
    return p.returncode, p.stdout, p.stderr


def snapshot(folder):
    """Every file under folder with its bytes and modification time."""
    files = {}
    for root, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(root, name)
            files[path] = (read(path), os.stat(path).st_mtime_ns)
    return files


def master(tree, image):
    # Without ";1" after the names, as game discs are mastered.
    subprocess.run(['xorriso', '-as', 'mkisofs', '-quiet', '--norock', '-N', '-o', str(image), str(tree)], check=True,
                   capture_output=True)


def write_table(path, rows, **kwargs):
    with open(path, 'w', newline='', encoding='utf-8') as f:
        csv.writer(f, **kwargs).writerows(rows)


class TablesCli(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix='quarnel-cli-')
        cli.make_demo(os.path.join(self.dir, 'demo'))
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
        code, out, err = run('--version')
        self.assertEqual((code, err), (0, ''))
        self.assertRegex(out, r'^quarnel-tables \(Quarnel\) \d+\.\d+')
        self.assertIn('GPL-3.0-or-later', out)
        code, out, err = run('help', 'undo')
        self.assertEqual(code, 0)
        self.assertIn('usage: quarnel-tables undo FILE', out)
        self.assertNotIn('patch', out.split('\n\n')[1])
        self.assertEqual(run('help', 'frobnicate')[0], 2)
        # A usage error is a few lines: what is wrong, the command's usage
        # and where the rest is, never the whole help.
        for args, usage in [((), False), (('frobnicate', 'a', 'b'), False), (('export', self.exe), True),
                            (('import', self.exe, 'd', '--csv'), True), (('export', self.exe, 'd', '--edition', 'en'), True),
                            (('export', self.exe, 'd', '--edition=en'), True),
                            (('diff', self.exe, self.exe, '--csv=yes'), True), (('diff', self.exe, self.exe, '--names'), True),
                            (('history', '-x', self.exe), True)]:
            code, out, err = run(*args)
            self.assertEqual((code, out), (2, ''), args)
            self.assertLessEqual(len(err.splitlines()), 3, err)
            self.assertIn('--help', err.splitlines()[-1], args)
            self.assertEqual(bool(args) and 'usage: quarnel-tables ' + args[0] in err, usage, err)
        code, out, err = run('export', self.path('missing.bin'), self.path('out'))
        self.assertEqual(code, 2)
        self.assertTrue(err.startswith('quarnel-tables export: cannot load'), err)
        other = self.path('notes.txt')
        with open(other, 'w') as f:
            f.write('not a game file')
        code, out, err = run('export', other, self.path('out'))
        self.assertEqual(code, 2)
        self.assertIn('neither the executable', err)
        self.assertTrue(err.rstrip().endswith('it is 15 bytes'), err)
        # A file named as an image that is none says it cannot be read as one.
        zeros = self.path('zeros.iso')
        with open(zeros, 'wb') as f:
            f.write(bytes(40000))
        code, out, err = run('export', zeros, self.path('out'))
        self.assertEqual(code, 2)
        self.assertIn('cannot be read as an ISO 9660 image', err)

    def test_the_manual_page_names_what_the_help_names(self):
        """dist/quarnel-tables.1 cannot fall behind the program: each
        command's synopsis in the manual takes the options its usage line
        in --help lists, and the manual describes every option."""
        manual_path = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'dist', 'quarnel-tables.1')
        with open(manual_path, encoding='utf-8') as f:
            manual = f.read().replace('\\-', '-')
        code, help_text, err = run('--help')
        self.assertEqual(code, 0, err)

        def options(text):
            return set(re.findall(r'--[a-z][a-z-]*', text))

        usage = {}
        for line in help_text.split('\n\n')[0].splitlines():
            words = line.split()
            if 'quarnel-tables' in words:
                rest = words[words.index('quarnel-tables') + 1:]
                usage[rest[0]] = options(' '.join(rest))
        synopsis = manual[manual.index('.SH SYNOPSIS'):manual.index('.SH DESCRIPTION')]
        in_manual = {}
        for block in synopsis.split('.B quarnel-tables ')[1:]:
            command = block.split()[0]
            in_manual[command] = options(block)
        self.assertEqual(sorted(in_manual), sorted(usage))
        for command in usage:
            self.assertEqual(in_manual[command], usage[command], command)
        described = manual[manual.index('.SH OPTIONS'):manual.index('.SH FILES')]
        every = options(help_text)
        self.assertEqual(options(described) | {'--version'}, every | {'--version'})
        for command in usage:
            self.assertIn('.B %s\n' % command, manual[manual.index('.SH DESCRIPTION'):], command)
        self.assertNotIn('CSV files\n', manual[:manual.index('.SH SYNOPSIS')], 'the name says more than CSV')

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

    def converted_with_undone_price(self, out):
        """Exports, changes the first price, imports (the first open for
        writing converts the file) and undoes the import: the file is then
        converted and as exported, and out holds its export (in which the
        learn set bytes that now hold the poach table are empty). Returns the
        rows, the price column and the old and new prices of the import."""
        self.assertEqual(run('export', self.exe, out)[0], 0)
        changed = self.change_first_price(out)
        self.assertEqual(run('import', self.exe, out)[0], 0)
        self.assertEqual(run('undo', self.exe)[0], 0)
        shutil.rmtree(out)
        self.assertEqual(run('export', self.exe, out)[0], 0)
        return changed

    def test_one_changed_cell_and_a_refused_import(self):
        out = self.path('out')
        rows, price, old, new = self.converted_with_undone_price(out)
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
        # A dry run lists each field it would change, as diff does.
        code, stdout, err = run('import', self.exe, out, '--dry-run', '--edition=zh-Hant')
        self.assertEqual((code, stdout), (0, 'items: 1 record would change\n    items %s %s price: %d -> %d\n'
                                          % (item_id, name, old, new)), err)
        # The edition chosen gives the messages its language, the columns their captions.
        self.assertEqual(err, 'warning: items.csv 第 2 行「編號」：改过的名字 不是 %s 的名稱（%s）；按編號匯入\n'
                         % (item_id, name))
        self.assertEqual(read(self.exe), before)
        code, stdout, err = run('import', self.exe, out, '--edition', 'zh-Hant')
        self.assertEqual((code, stdout), (0, 'items: 1 record changed\n'), err)
        self.assertIn('written as change #4', err)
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
        refused = snapshot(self.path('demo'))
        code, stdout, err = run('import', self.exe, out, '--edition', 'zh-Hant')
        self.assertEqual(code, 1)
        self.assertEqual(stdout, '')
        self.assertEqual(err.splitlines(), [
            'warning: items.csv 第 2 行「編號」：改过的名字 不是 %s 的名稱（%s）；按編號匯入' % (item_id, name),
            'items.csv 第 2 行「售價」：70000 大於最大值 32767',
            'items.csv 第 3 行「售價」：cheap 不是數字',
            'quarnel-tables import: 2 errors; nothing was written'])
        # Without an edition the messages are English, the columns named by key.
        code, stdout, err = run('import', self.exe, out)
        self.assertEqual((code, stdout), (1, ''))
        self.assertEqual(err.splitlines()[1:], [
            'items.csv:2:price: 70000 is above the largest value 32767',
            'items.csv:3:price: cheap is not a number',
            'quarnel-tables import: 2 errors; nothing was written'])
        self.assertTrue(err.startswith('warning: items.csv:2:id: 改过的名字 is not the name of %s (' % item_id), err)
        self.assertEqual(snapshot(self.path('demo')), refused)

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
        self.assertEqual((code, stdout.splitlines()[0]), (0, 'undid #2'), err)
        # Back to the price of the copy; the import's first open converted the
        # poach table, which stays.
        code, stdout, err = run('diff', copy, exe)
        self.assertEqual(code, 0, err)
        self.assertNotIn('price', stdout)
        missing = os.path.join(folder, '没有.bin')
        code, _, err = run('export', missing, out)
        self.assertEqual(code, 2)
        self.assertIn('cannot load ' + missing, err)

    def test_paths_past_the_old_windows_limit(self):
        # 300 characters and more, the journal's name 16 longer still; Windows
        # took 260 (MAX_PATH) before long paths.
        folder = self.path(*(['长路径 ' + 'd' * 40] * 7))
        os.makedirs(folder)
        exe = shutil.copy(self.exe, os.path.join(folder, 'EBOOT.BIN'))
        self.assertGreater(len(exe), 300)
        out = os.path.join(folder, '表格')
        code, _, err = run('export', exe, out)
        self.assertEqual(code, 0, err)
        rows, price, old, new = self.change_first_price(out)
        code, stdout, err = run('import', exe, out)
        self.assertEqual((code, stdout), (0, 'items: 1 record changed\n'), err)
        self.assertTrue(os.path.exists(exe + '.quarnel-journal'))
        code, stdout, err = run('history', exe)
        self.assertEqual(code, 0, err)
        changes = [line.split(' ')[0] for line in stdout.splitlines() if line.startswith('#')]
        self.assertEqual(changes, ['#1', '#2'], stdout)  # the first-open conversion, and the import
        self.assertIn('price %d -> %d' % (old, new), stdout)

    def test_names_windows_keeps_for_devices(self):
        if not cli.EMULATOR:
            raise unittest.SkipTest('only Windows keeps names for devices')
        # Each named as the user wrote it: a folder of tables, a workbook, a
        # patch (NUL is no file that exists already) and a change set.
        for command, name in [('export', 'CON'), ('export', 'nul'), ('export', 'COM1'), ('export', 'lpt9.csv'),
                              ('export', 'aux.d'), ('export', 'con.xlsx'), ('patch', 'NUL'),
                              ('changes', 'aux.csv')]:
            with self.subTest(command=command, name=name):
                code, _, err = run(command, self.exe, name)
                self.assertEqual(code, 2, err)
                self.assertIn('"%s" is a name Windows keeps for a device' % name, err)
                self.assertNotIn('exists already', err)

    def test_history_undo_redo_revert_and_patch(self):
        # The demo executable has the shipped poach layout: export leaves it
        # so; the import's first open for writing converts it, and that is
        # the journal's first change.
        out = self.path('out')
        original = shutil.copy(self.exe, self.path('original.bin'))
        # With nothing recorded, undo, redo and revert have nothing to do and
        # write nothing: not even the conversion an open for writing makes.
        fresh = shutil.copy(self.exe, self.path('fresh.bin'))
        for command, expected in (('undo', (1, '', 'quarnel-tables undo: nothing to undo\n')),
                                  ('redo', (1, '', 'quarnel-tables redo: nothing to redo\n')),
                                  ('revert', (0, 'the file is as it was before its first change\n', ''))):
            self.assertEqual(run(command, fresh), expected, command)
            self.assertEqual(read(fresh), read(original), command)
            self.assertFalse(os.path.exists(fresh + '.quarnel-journal'), command)
        self.assertEqual(run('export', self.exe, out)[0], 0)
        self.assertEqual(read(self.exe), read(original))
        rows, price, old, new = self.change_first_price(out)
        self.assertEqual(run('import', self.exe, out)[0], 0)
        imported = read(self.exe)

        code, stdout, err = run('history', self.exe)
        self.assertEqual(code, 0, err)
        changes = [line for line in stdout.splitlines() if line.startswith('#')]
        self.assertEqual(len(changes), 2, stdout)
        self.assertIn('first-open conversion', changes[0])
        self.assertTrue(changes[1].startswith('#2 ') and changes[1].endswith(' import, 1 record'), changes[1])
        record = stdout.splitlines()[-1]
        self.assertTrue(record.startswith('    items %s ' % rows[1][0].split(' ')[0]), record)
        self.assertTrue(record.endswith(': price %d -> %d' % (old, new)), record)
        # Only the newest: the import, as the whole history shows it.
        code, last, err = run('history', self.exe, '--last', '1')
        self.assertEqual(code, 0, err)
        self.assertEqual(last, stdout[stdout.index('#2 '):])
        self.assertEqual(run('history', self.exe, '--last', '5')[1], stdout)
        self.assertEqual(run('history', self.exe, '--last', 'x')[0], 2)
        # The same as a CSV table, one row per field.
        code, stdout, err = run('history', self.exe, '--csv')
        self.assertEqual(code, 0, err)
        history = list(csv.reader(io.StringIO(stdout.lstrip('\ufeff'))))
        self.assertEqual(history[0], ['change', 'time', 'kind', 'of', 'undone', 'table', 'id', 'name', 'key', 'old',
                                      'new', 'mods'])
        self.assertEqual([r[0] for r in history[1:]].count('1') > 0, True)
        self.assertEqual([r[2] for r in history[1:]][0], 'conversion')
        self.assertEqual(history[-1][:1] + history[-1][2:6] + history[-1][8:],
                         ['2', 'import', '', '0', 'items', 'price', str(old), str(new), ''])
        self.assertRegex(history[-1][1], r'^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$')

        # An id's value is shown with its name, as the table files hold it.
        jobs = read_table(os.path.join(out, 'jobs.csv'))
        column = jobs[0].index('skill_set')
        was, becomes = jobs[1][column], next(r[column] for r in jobs[2:] if r[column] != jobs[1][column])
        jobs[1][column] = becomes
        write_table(os.path.join(out, 'jobs.csv'), jobs)
        self.assertEqual(run('import', self.exe, out)[0], 0)
        code, stdout, err = run('history', self.exe)
        self.assertTrue(stdout.splitlines()[-1].endswith(': skill_set %s -> %s' % (was, becomes)), stdout)
        self.assertEqual(run('undo', self.exe)[0], 0)

        # The patch turns the file as it was into the file as it is, with the standard decoder.
        patch, rebuilt = self.path('mod.xdelta'), self.path('rebuilt.bin')
        code, stdout, err = run('patch', self.exe, patch)
        self.assertEqual((code, err), (0, ''))
        if shutil.which('xdelta3'):
            subprocess.run(['xdelta3', '-d', '-f', '-s', original, patch, rebuilt], check=True, capture_output=True)
            self.assertEqual(read(rebuilt), read(self.exe))

        code, stdout, err = run('undo', self.exe)
        self.assertEqual(code, 0, err)
        self.assertEqual(stdout.splitlines()[0], 'undid #2')
        self.assertTrue(stdout.splitlines()[1].endswith(': price %d -> %d' % (new, old)), stdout)
        self.assertIn('(undone)', run('history', self.exe)[1])
        code, stdout, err = run('undo', self.exe)
        self.assertEqual((code, err), (1, 'quarnel-tables undo: nothing to undo\n'))
        code, stdout, err = run('redo', self.exe)
        self.assertEqual((code, stdout.splitlines()[0]), (0, 'redid #2'), err)
        self.assertEqual(read(self.exe), imported)
        code, stdout, err = run('revert', self.exe)
        self.assertEqual(code, 0, err)
        self.assertEqual(read(self.exe), read(original), 'back before the conversion')
        self.assertEqual(run('history', self.exe, 'extra')[0], 2)

    def test_history_last_lists_exactly_the_newest(self):
        # Six changes: the conversion, an import, then undo and redo twice.
        out = self.path('out')
        self.assertEqual(run('export', self.exe, out)[0], 0)
        self.change_first_price(out)
        self.assertEqual(run('import', self.exe, out)[0], 0)
        for command in ('undo', 'redo', 'undo', 'redo'):
            self.assertEqual(run(command, self.exe)[0], 0, command)
        code, whole, err = run('history', self.exe)
        self.assertEqual(code, 0, err)
        # Each change's block: its line and the lines of its records.
        blocks = re.split(r'(?m)^(?=#)', whole)[1:]
        self.assertEqual([b.split(' ')[0] for b in blocks], ['#%d' % n for n in range(1, 7)], whole)
        code, table, err = run('history', self.exe, '--csv')
        self.assertEqual(code, 0, err)
        head, *rows = table.splitlines(keepends=True)
        for last in (0, 1, 3, 6, 10):
            code, stdout, err = run('history', self.exe, '--last', last)
            self.assertEqual((code, err), (0, ''), last)
            self.assertEqual(stdout, ''.join(blocks[len(blocks) - min(last, 6):]), last)
            code, stdout, err = run('history', self.exe, '--last', last, '--csv')
            self.assertEqual((code, err), (0, ''), last)
            newest = [r for r in rows if int(r.split(',')[0]) > 6 - last]
            self.assertEqual(stdout, head + ''.join(newest), last)

    def test_looking_changes_no_file_of_a_user_who_may_only_read(self):
        # A converted file with a journal, and a file never converted; all
        # readable by everyone, writable by nobody, in a folder the user
        # cannot write either.
        out = self.path('out')
        self.converted_with_undone_price(out)
        shipped = self.path('demo', 'shipped.bin')
        cli.make_demo(self.path('fresh'))
        shutil.copy(self.path('fresh', 'EBOOT.BIN'), shipped)
        shutil.rmtree(self.path('fresh'))
        for root, _, names in os.walk(self.path('demo')):
            os.chmod(root, 0o755)
            for name in names:
                os.chmod(os.path.join(root, name), 0o444)
        writable = self.path('writable')
        os.mkdir(writable)
        os.chmod(writable, 0o777)
        os.chmod(self.dir, 0o755)
        rows, price, old, new = self.change_first_price(out)
        os.chmod(out, 0o755)
        bad = self.path('bad')
        shutil.copytree(out, bad)
        write_table(os.path.join(bad, 'items.csv'), [rows[0], [rows[1][0]] + ['x'] * (len(rows[0]) - 1)])
        before = snapshot(self.path('demo'))

        for target in (self.exe, shipped):
            looks = [('export', target, os.path.join(writable, 'export-' + os.path.basename(target))),
                     ('diff', target, self.exe), ('history', target),
                     ('patch', target, os.path.join(writable, os.path.basename(target) + '.xdelta')),
                     ('import', target, out, '--dry-run')]
            for args in looks:
                with self.subTest(args=args):
                    code, _, err = run(*args, user='nobody')
                    self.assertEqual(code, 0, err)
            code, _, err = run('import', target, bad, user='nobody')
            self.assertEqual(code, 1, err)
        code, _, err = run('export', shipped, os.path.join(writable, 'notes'), user='nobody')
        self.assertIn('not yet converted', err)
        self.assertEqual(snapshot(self.path('demo')), before, 'a file or its time changed, or a journal appeared')
        # Writing, the same user is refused, and nothing changes either.
        code, _, err = run('import', self.exe, out, user='nobody')
        self.assertEqual(code, 2, err)
        self.assertEqual(snapshot(self.path('demo')), before)

    def test_patch_is_never_written_over_its_input(self):
        out = self.path('out')
        self.converted_with_undone_price(out)
        journal = self.exe + '.quarnel-journal'
        before = snapshot(self.path('demo'))
        link = self.path('demo', 'link.bin')
        os.symlink(self.exe, link)
        for target in (self.exe, journal, link, os.path.join(self.path('demo'), '..', 'demo', 'EBOOT.BIN')):
            with self.subTest(target=target):
                code, stdout, err = run('patch', self.exe, target, '--force')
                self.assertEqual(code, 2, err)
                self.assertTrue(err.startswith('quarnel-tables patch: no patch written'), err)
        os.remove(link)
        self.assertEqual(snapshot(self.path('demo')), before)
        existing = self.path('existing.xdelta')
        with open(existing, 'wb') as f:
            f.write(b'mine')
        code, stdout, err = run('patch', self.exe, existing)
        self.assertEqual(code, 2, err)
        self.assertIn('(--force replaces it)', err)
        self.assertEqual(read(existing), b'mine')
        self.assertEqual(run('patch', self.exe, existing, '--force')[0], 0)
        self.assertEqual(read(existing)[:4], b'\xd6\xc3\xc4\x00')

    def test_a_journal_that_cannot_be_used_is_named_and_nothing_changes(self):
        out = self.path('out')
        self.converted_with_undone_price(out)
        self.change_first_price(out)
        journal = self.exe + '.quarnel-journal'
        good = read(journal)
        other = b'QUARNELJ' + struct.pack('<IIqq', 2, 36, os.path.getsize(self.exe) + 2048, 0)
        other += struct.pack('<I', zlib.crc32(other))
        cases = {'damaged': good[:60] + bytes([good[60] ^ 1]) + good[61:], 'of another file': other + good[36:]}
        for name, damaged in cases.items():
            with self.subTest(name):
                with open(journal, 'wb') as f:
                    f.write(damaged)
                before = snapshot(self.path('demo'))
                for args in [('history', self.exe), ('undo', self.exe), ('redo', self.exe), ('revert', self.exe),
                             ('import', self.exe, out)]:
                    code, stdout, err = run(*args)
                    self.assertEqual(code, 2, args)
                    self.assertTrue(err.startswith('quarnel-tables %s: the change journal' % args[0]), err)
                    self.assertIn('not used', err)
                self.assertEqual(snapshot(self.path('demo')), before)

    def test_a_journal_cut_in_a_change_the_file_holds_is_settled_before_revert_answers(self):
        # Another program cut the journal inside the commit of its first
        # change (the conversion), which the file holds: a look shows the
        # file with that change's old bytes put back and no change left, but
        # only the open for writing puts them back. revert may not answer
        # from the look that the file is as it was before its first change.
        out = self.path('out')
        original = read(self.exe)
        self.converted_with_undone_price(out)
        journal = self.exe + '.quarnel-journal'
        whole, held = read(journal), read(self.exe)
        self.assertNotEqual(held, original, 'the file holds the conversion')
        cut = whole[:whole.index(b'QJCM') + 4]  # the commit's magic, and nothing of it after
        for command in ('revert', 'undo', 'redo'):
            with self.subTest(command):
                with open(journal, 'wb') as f:
                    f.write(cut)
                with open(self.exe, 'wb') as f:
                    f.write(held)
                code, stdout, err = run(command, self.exe)
                self.assertIn('change #1 reached the file, but the journal lost its end; its old bytes were put back',
                              err)
                if command == 'revert':
                    self.assertEqual(code, 0, err)
                    self.assertEqual(read(self.exe), original, stdout)
                else:
                    self.assertEqual(code, 1, err)
                    # Put back, then converted again by the open for writing, as a first open is.
                    self.assertEqual(run('history', self.exe)[1].count('#'), 1)

    def test_revert_without_the_journal_of_earlier_changes_does_not_call_the_file_original(self):
        # A converted file whose journal was deleted: nothing recorded, but
        # the file is not the original either.
        out = self.path('out')
        original = read(self.exe)
        self.converted_with_undone_price(out)
        os.remove(self.exe + '.quarnel-journal')
        converted = read(self.exe)
        self.assertNotEqual(converted, original)
        code, stdout, err = run('revert', self.exe)
        self.assertEqual((code, stdout), (1, ''), err)
        self.assertIn('the journal records no change, but the file was changed before', err)
        self.assertEqual(read(self.exe), converted)
        self.assertFalse(os.path.exists(self.exe + '.quarnel-journal'))
        # Nor is a patch of it one of the original.
        code, stdout, err = run('patch', self.exe, self.path('mod.xdelta'))
        self.assertEqual(code, 0, err)
        self.assertIn('the file was changed before its journal began', err)
        # A change recorded since: revert takes it back, to the file as the
        # journal found it, and says that is not the original.
        self.change_first_price(out)
        self.assertEqual(run('import', self.exe, out)[0], 0)
        code, stdout, err = run('revert', self.exe)
        self.assertEqual(code, 0, err)
        self.assertTrue(stdout.startswith("reverted to the file as it was before the journal's first change as #2;"),
                        stdout)
        self.assertEqual(read(self.exe), converted)

    def test_an_import_that_cannot_write_says_what_the_file_holds(self):
        if cli.EMULATOR:
            self.skipTest("a Windows program does not see a Linux program's flock")
        out = self.path('out')
        self.converted_with_undone_price(out)
        self.change_first_price(out)
        before = snapshot(self.path('demo'))
        # Another program holds the file: the import is refused before
        # anything is written.
        with open(self.exe, 'rb') as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            code, stdout, err = run('import', self.exe, out)
        self.assertEqual(code, 2, err)
        self.assertEqual(stdout, '')
        self.assertIn('in use', err)
        self.assertNotIn('changed', stdout)
        self.assertEqual(snapshot(self.path('demo')), before)

    def test_export_never_writes_through_a_link_nor_among_other_files(self):
        out = self.path('out')
        self.assertEqual(run('export', self.exe, out)[0], 0)
        # Links named as the export's files: their targets stay as they are.
        targets = {name: self.path('target-' + name) for name in ('items.csv', 'columns.csv', 'jobs.csv')}
        for name, target in targets.items():
            with open(target, 'w') as f:
                f.write('the target of ' + name)
            os.remove(os.path.join(out, name))
        os.symlink(targets['items.csv'], os.path.join(out, 'items.csv'))
        os.symlink(targets['columns.csv'], os.path.join(out, 'columns.csv'))
        os.link(targets['jobs.csv'], os.path.join(out, 'jobs.csv'))
        # What a killed export left under the temporary names goes.
        leftover = os.path.join(out, 'skills.csv.quarnel-new')
        with open(leftover, 'w') as f:
            f.write('half')
        code, _, err = run('export', self.exe, out)
        self.assertEqual(code, 0, err)
        for name, target in targets.items():
            self.assertEqual(read(target), ('the target of ' + name).encode(), name)
            self.assertFalse(os.path.islink(os.path.join(out, name)), name)
            self.assertTrue(read(os.path.join(out, name)).startswith(b'\xef\xbb\xbf'), name)
        self.assertFalse(os.path.exists(leftover))
        self.assertEqual(sorted(os.listdir(out)), sorted(f for f in os.listdir(out) if not f.endswith('.quarnel-new')))

        # A folder with other files: refused, nothing written, unless --force.
        with open(os.path.join(out, 'notes.txt'), 'w') as f:
            f.write('mine')
        before = snapshot(out)
        code, _, err = run('export', self.exe, out, '--edition', 'zh-Hant')
        self.assertEqual(code, 2, err)
        self.assertIn('1 other file', err)
        self.assertIn('--force', err)
        self.assertEqual(snapshot(out), before)
        code, _, err = run('export', self.exe, out, '--edition', 'zh-Hant', '--force')
        self.assertEqual(code, 0, err)
        self.assertEqual(read(os.path.join(out, 'notes.txt')), b'mine')
        self.assertNotEqual(read(os.path.join(out, 'jobs.csv')), before[os.path.join(out, 'jobs.csv')][0])

    def test_import_takes_regular_files_only_and_says_little_about_much(self):
        out = self.path('out')
        self.assertEqual(run('export', self.exe, out)[0], 0)
        # A FIFO under a table's name is refused at once, not waited on
        # (Windows has none).
        if not cli.EMULATOR:
            fifo_dir = self.path('fifo')
            os.mkdir(fifo_dir)
            os.mkfifo(os.path.join(fifo_dir, 'items.csv'))
            p = subprocess.run([cli.TABLES, 'import', self.exe, fifo_dir], capture_output=True, text=True, timeout=20,
                               env=dict(os.environ, XDG_DATA_HOME=DATA_HOME))
            self.assertEqual(p.returncode, 2, p.stderr)
            self.assertIn('not a regular file', p.stderr)

        # Errors: each cell quoted in part, the first 100 listed, the rest counted.
        rows = read_table(os.path.join(out, 'items.csv'))
        price = rows[0].index('price')
        rows[1][price] = 'x' * 100000
        rows[2:] = [rows[2]] * 1000  # the same id again and again
        write_table(os.path.join(out, 'items.csv'), rows)
        code, stdout, err = run('import', self.exe, out)
        self.assertEqual((code, stdout), (1, ''))
        lines = err.splitlines()
        self.assertEqual(len(lines), 102, lines[:3] + lines[-3:])
        self.assertLess(len(lines[0]), 120, lines[0])
        self.assertIn('xxx…', lines[0])
        self.assertEqual(lines[-2], 'and 900 more errors')
        self.assertEqual(lines[-1], 'quarnel-tables import: 1000 errors; nothing was written')

        # Ten million commas: one message, and memory for the file alone.
        with open(os.path.join(out, 'items.csv'), 'w') as f:
            f.write(','.join(rows[0]) + '\n' + ',' * 10000000 + '\n')
        import resource
        code, stdout, err = run('import', self.exe, out)
        self.assertEqual(code, 1, err)
        self.assertEqual(err.splitlines(), ['items.csv:2: malformed line: more than 1024 fields',
                                            'quarnel-tables import: 1 error; nothing was written'])
        # As many lines of 500 empty fields as a table file may hold: each
        # line is within its bound, all of them together are not.
        with open(os.path.join(out, 'items.csv'), 'w') as f:
            f.write(','.join(rows[0]) + '\n' + (',' * 500 + '\n') * 65000)
        code, stdout, err = run('import', self.exe, out)
        self.assertEqual(code, 1, err)
        # Where the reading stopped is told, though past the errors listed.
        self.assertEqual(err.splitlines()[-3:], [
            'items.csv:2094: more than 1048576 fields in all: no table has that many; the rest is not read',
            'and 1993 more errors', 'quarnel-tables import: 2093 errors; nothing was written'])
        if not cli.EMULATOR:
            self.assertLess(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss, 200 * 1024)

    def test_table_files_in_a_windows_code_page_or_utf16(self):
        """Excel saves "CSV" in the code page of a Chinese Windows and
        "Unicode text" as UTF-16 with tabs: read when they decode cleanly."""
        out = self.path('out')
        self.assertEqual(run('export', self.exe, out, '--edition', 'zh-Hant')[0], 0)
        rows = read_table(os.path.join(out, 'items.csv'))
        price = rows[0].index('price')
        old = int(rows[1][price])
        rows[1][price] = str(old + 1)
        text = ''.join(','.join(r) + '\r\n' for r in rows[:3])
        for encoding, data, edition in [('GBK (GB18030)', text.encode('gb18030'), 'zh-Hans'),
                                        ('Big5', text.encode('cp950'), 'zh-Hant'),
                                        ('Big5', text.encode('cp950'), 'zh-Hans'),
                                        ('UTF-16', text.replace(',', '\t').encode('utf-16'), 'zh-Hans')]:
            with self.subTest(encoding=encoding, edition=edition):
                folder = self.path('in-%s-%s' % (encoding[:3], edition))
                os.mkdir(folder)
                with open(os.path.join(folder, 'items.csv'), 'wb') as f:
                    f.write(data)
                code, stdout, err = run('import', self.exe, folder, '--dry-run')
                self.assertEqual(code, 0, err)
                self.assertEqual(err.splitlines()[0], 'warning: items.csv: read as %s, not UTF-8' % encoding)
                self.assertNotIn('is not the name of', err)
                self.assertIn('price: %d -> %d' % (old, old + 1), stdout)
        broken = self.path('broken')
        os.mkdir(broken)
        with open(os.path.join(broken, 'items.csv'), 'wb') as f:
            f.write(text.encode('gb18030') + b'\xff\xfe\xfd\r\n')
        code, stdout, err = run('import', self.exe, broken)
        self.assertEqual(code, 1, err)
        self.assertEqual(err.splitlines()[0], 'items.csv: not UTF-8 text (it looks like GBK (GB18030)); '
                                              'save it from the spreadsheet as "CSV UTF-8"')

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
                                         (('--names', self.path('broken')), built_in[0], True),
                                         (('--names', self.path('missing')), built_in[0], False)]:
                with self.subTest(extra):
                    out = self.path('out')
                    shutil.rmtree(out, ignore_errors=True)
                    code, _, err = run('export', self.exe, out, *extra)
                    self.assertEqual(code, 0, err)
                    self.assertEqual(read_table(os.path.join(out, 'jobs.csv'))[1][0], '01 ' + first)
                    self.assertEqual('JobNames.txt' in err, warned, err)
                    self.assertEqual('cannot read the names folder %s:' % self.path('missing') in err, extra[-1:] == (self.path('missing'),),
                                     err)
        finally:
            shutil.rmtree(os.path.join(data_home, 'Quarnel'))


if __name__ == '__main__':
    cli.main()
