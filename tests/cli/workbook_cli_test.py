#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""quarnel-tables with .xlsx workbooks, read and edited with openpyxl as an
independent reader and writer: the sheets, notes, frozen header and data
validations of an export (every editable cell has one; id cells offer the
drop-down list of their ids), a workbook edited by a script changes exactly
the edited fields, and a refused one names its cells and writes nothing.

Usage: workbook_cli_test.py QUARNEL_TABLES QUARNEL_DEMO [EMULATOR]
(EMULATOR, such as wine, starts the programs of a cross build.)
"""
import os
import re
import resource
import signal
import shutil
import subprocess
import tempfile
import unittest

import openpyxl
from openpyxl.utils import get_column_letter, range_boundaries

import cli_support as cli
from cli_support import read, read_table, run


def column_of(sheet, key):
    """The column letter whose header note is key."""
    for cell in sheet[1]:
        if cell.comment is not None and cell.comment.text.strip() == key:
            return cell.column_letter
    raise KeyError(key)


def list_values(book, formula):
    """The entries of a list validation's source range on the lists sheet."""
    match = re.fullmatch(r"=?lists!\$([A-Z]+)\$(\d+):\$([A-Z]+)\$(\d+)", formula)
    assert match, formula
    first, last = '%s%s' % match.group(1, 2), '%s%s' % match.group(3, 4)
    return [row[0].value for row in book['lists'][first:last]]


class WorkbookCli(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix='quarnel-xlsx-')
        cli.make_demo(self.dir)
        self.exe = os.path.join(self.dir, 'EBOOT.BIN')
        # Looking leaves the file as it is: the export shows the tables as the
        # first open for writing converts them, which the first import does.
        self.assertEqual(run('export', self.exe, self.path('csv'))[0], 0)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def test_export_has_notes_frozen_headers_and_a_validation_on_every_editable_cell(self):
        out = self.path('tables.xlsx')
        code, _, err = run('export', self.exe, out)
        self.assertEqual(code, 0, err)
        book = openpyxl.load_workbook(out)
        columns = read_table(self.path('csv', 'columns.csv'))[1:]
        tables = list(dict.fromkeys(row[0] for row in columns))
        self.assertEqual(book.sheetnames, tables + ['columns', 'lists'])
        self.assertEqual(book['lists'].sheet_state, 'hidden')
        self.assertEqual([[c.value for c in row] for row in book['columns'].iter_rows(min_row=2)], columns)

        for table in tables:
            sheet = book[table]
            with self.subTest(table):
                self.assertEqual(sheet.freeze_panes, 'B2')
                csv_rows = read_table(self.path('csv', table + '.csv'))
                # Captions on top, keys in the notes, in the CSV's order.
                self.assertEqual([c.comment.text for c in sheet[1]], csv_rows[0])
                described = {row[1]: row for row in columns if row[0] == table}
                self.assertEqual([c.value for c in sheet[1]][1:], [described[key][2] for key in csv_rows[0][1:]])
                validations = {}
                for dv in sheet.data_validations.dataValidation:
                    for cells in dv.sqref.ranges:
                        left, top, right, bottom = range_boundaries(cells.coord)
                        for row in range(top, bottom + 1):
                            for column in range(left, right + 1):
                                coordinate = get_column_letter(column) + str(row)
                                self.assertNotIn(coordinate, validations)
                                validations[coordinate] = dv
                lists = {}
                for r, row in enumerate(sheet.iter_rows(min_row=2), start=2):
                    self.assertEqual(['' if c.value is None else str(c.value) for c in row], csv_rows[r - 1])
                    for cell in row[1:]:
                        key = csv_rows[0][cell.column - 1]
                        dv = validations.get(cell.coordinate)
                        if cell.value is None:
                            self.assertIsNone(dv, 'a cell the row does not have takes nothing')
                            continue
                        self.assertIsNotNone(dv, '%s (%s) has no validation' % (cell.coordinate, key))
                        values = described[key][4]
                        if values.startswith('hexadecimal'):
                            self.assertEqual((dv.type, cell.data_type), ('list', 's'))
                            if dv.formula1 not in lists:
                                lists[dv.formula1] = list_values(book, dv.formula1)
                            if not cell.value.endswith(' （无名）'):  # an id without a name has no row
                                self.assertIn(cell.value, lists[dv.formula1])
                        else:
                            low, high = described[key][3].split('..')
                            # "between" is the default operator, which a file may leave out.
                            self.assertEqual((dv.type, dv.operator or 'between', dv.formula1, dv.formula2,
                                              cell.data_type),
                                             ('whole', 'between', low, high, 'n'), cell.coordinate)
                if table == 'learn_sets':
                    self.assertTrue(lists, 'the skills of the learn slots are drop-down lists')
                    self.assertTrue(all(len(v) > 100 for v in lists.values()))

    def test_a_workbook_edited_by_a_script_changes_exactly_the_edited_fields(self):
        out = self.path('tables.xlsx')
        self.assertEqual(run('export', self.exe, out)[0], 0)
        original = shutil.copy(self.exe, self.path('original.bin'))
        book = openpyxl.load_workbook(out)

        items = book['items']
        price = items[column_of(items, 'price') + '2']
        new_price = 1 if price.value != 1 else 2
        old_price, price.value = price.value, new_price
        jobs = book['jobs']
        sword = jobs[column_of(jobs, 'equip.sword') + '3']
        old_sword, sword.value = sword.value, 1 - sword.value
        sets = book['learn_sets']
        slot = sets[column_of(sets, 'slot1') + '2']
        dv = next(dv for dv in sets.data_validations.dataValidation if slot.coordinate in dv.sqref)
        choice = next(v for v in list_values(book, dv.formula1) if v != slot.value and v.startswith('1E'))
        old_slot, slot.value = slot.value, choice
        book.save(out)

        code, stdout, err = run('import', self.exe, out)
        self.assertEqual(code, 0, err)
        # stderr says only which change this was, and that the first open converted the file.
        self.assertEqual([line for line in err.splitlines()
                          if 'first open converted' not in line and not line.startswith('written as change #')], [])
        self.assertEqual(sorted(stdout.splitlines()), ['items: 1 record changed', 'jobs: 1 record changed',
                                                       'learn_sets: 1 record changed'])
        code, stdout, err = run('diff', original, self.exe)
        self.assertEqual(code, 0, err)
        self.assertEqual(sorted(stdout.splitlines()), sorted([
            'items %s price: %d -> %d' % (items['A2'].value, old_price, new_price),
            'jobs %s equip.sword: %d -> %d' % (jobs['A3'].value, old_sword, 1 - old_sword),
            'learn_sets %s slot1: %s -> %s' % (sets['A2'].value, old_slot.split()[0], choice.split()[0]),
        ]))
        again = run('import', self.exe, out)
        self.assertEqual(again[:2], (0, 'nothing changed\n'), again)

    def test_a_refused_workbook_names_its_cells_and_writes_nothing(self):
        out = self.path('tables.xlsx')
        self.assertEqual(run('export', self.exe, out)[0], 0)
        book = openpyxl.load_workbook(out)
        items, sets = book['items'], book['learn_sets']
        price = column_of(items, 'price') + '3'
        slot = column_of(sets, 'slot2') + '4'
        items[price] = 70000
        sets[slot] = 480  # a number where an id belongs, as a spreadsheet makes of 1E0
        row_id, row_name = sets['A5'].value.split(' ', 1)
        sets['A5'] = row_id + ' 另一个名字'  # a renamed row: a warning, not an error
        book.save(out)
        before = read(self.exe)
        code, stdout, err = run('import', self.exe, out)
        self.assertEqual((code, stdout), (1, ''))
        self.assertEqual(err.splitlines(), [
            'warning: learn_sets!A5:id: 另一个名字 is not the name of %s (%s); the id is taken' % (row_id, row_name),
            'learn_sets!%s:slot2: 480 looks like an id that a spreadsheet turned into a number; '
            'keep the id columns as text' % slot,
            'items!%s:price: 70000 is above the largest value 32767' % price,
            'quarnel-tables import: 2 errors; nothing was written'])
        self.assertEqual(read(self.exe), before)

    def test_a_workbook_saved_again_by_a_script_imports(self):
        """As pandas saves a workbook it read: the header row's texts (the
        captions) without their notes, every number of a column with empty
        cells as a float; a formula it wrote has no saved value."""
        out = self.path('tables.xlsx')
        self.assertEqual(run('export', self.exe, out)[0], 0)
        book = openpyxl.load_workbook(out)
        items = book['items']
        price = column_of(items, 'price')
        old_price = items[price + '2'].value
        for sheet in book.worksheets:
            for cell in sheet[1]:
                cell.comment = None
            for row in sheet.iter_rows(min_row=2):
                for cell in row:
                    if isinstance(cell.value, int):
                        cell.value = float(cell.value)
        items[price + '2'] = float(old_price + 1)
        resaved = self.path('resaved.xlsx')
        book.save(resaved)
        code, stdout, err = run('import', self.exe, resaved, '--dry-run')
        self.assertEqual(code, 0, err)
        self.assertEqual(stdout.splitlines(), ['items: 1 record would change', '    %s price: %d -> %d' % (
            'items ' + items['A2'].value, old_price, old_price + 1)])

        items[price + '3'] = '=1+1'  # openpyxl, like pandas, saves no result
        book.save(resaved)
        code, stdout, err = run('import', self.exe, resaved)
        self.assertEqual((code, stdout), (1, ''), err)
        self.assertIn('items!%s3: a formula whose value was never saved' % price, err)

    def test_export_speaks_for_itself_and_clears_what_a_killed_one_left(self):
        out = self.path('tables.xlsx')
        leftovers = [out + '.partial', out + '.quarnel-new']
        for leftover in leftovers:
            with open(leftover, 'w') as f:
                f.write('left by a killed export')
        code, _, err = run('export', self.exe, out)
        self.assertEqual(code, 0, err)
        self.assertEqual([p for p in leftovers if os.path.exists(p)], [])
        # A folder that cannot be written: our message, not the writer's.
        locked = self.path('locked')
        os.mkdir(locked, 0o555)
        if os.geteuid() == 0:
            os.rmdir(locked)
            with open(locked, 'w') as f:
                f.write('a file where the folder should be')
        code, _, err = run('export', self.exe, os.path.join(locked, 'tables.xlsx'))
        self.assertEqual(code, 2)
        err = '\n'.join(line for line in err.splitlines() if 'note:' not in line)
        self.assertEqual(len(err.splitlines()), 1, err)
        self.assertIn('cannot write ' + os.path.join(locked, 'tables.xlsx'), err)
        for foreign in ('[ERROR]', '.partial', '.quarnel-new'):
            self.assertNotIn(foreign, err)

        # The writer itself failing (a file size limit stops its zip): its
        # own "[ERROR]" lines, naming the temporary file, stay unseen. (A
        # POSIX limit on the process: not for the programs of a cross build.)
        if cli.EMULATOR:
            return
        def limited():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (20000, 20000))
        small = self.path('small.xlsx')
        p = subprocess.run([cli.TABLES, 'export', self.exe, small], capture_output=True, text=True, preexec_fn=limited)
        self.assertEqual(p.returncode, 2, p.stderr)
        self.assertIn('cannot write ' + small + ':', p.stderr)
        for foreign in ('[ERROR]', '.partial', '.quarnel-new'):
            self.assertNotIn(foreign, p.stderr)
        self.assertEqual([f for f in os.listdir(self.dir) if f.startswith('small.xlsx')], [])

    def test_workbook_paths_and_unreadable_files(self):
        code, _, err = run('import', self.exe, self.path('missing.xlsx'))
        self.assertEqual(code, 2)
        self.assertIn('cannot read', err)
        notes = self.path('notes.xlsx')
        with open(notes, 'w') as f:
            f.write('not a workbook')
        code, _, err = run('import', self.exe, notes)
        self.assertEqual(code, 2)
        self.assertIn('no zip archive', err)
        # The extension decides, in any case.
        code, _, err = run('export', self.exe, self.path('Tables.XLSX'))
        self.assertEqual(code, 0, err)
        self.assertTrue(zipfile_has_workbook(self.path('Tables.XLSX')))
        # A name outside ASCII, in a folder named so too (on Windows the
        # writer is handed UTF-8 and opens the file through the wide API).
        os.mkdir(self.path('表格'))
        book = self.path('表格', '全部表格.xlsx')
        code, _, err = run('export', self.exe, book)
        self.assertEqual(code, 0, err)
        self.assertTrue(zipfile_has_workbook(book))
        self.assertEqual(os.listdir(self.path('表格')), ['全部表格.xlsx'])
        code, _, err = run('import', self.exe, book)
        self.assertEqual(code, 0, err)


def zipfile_has_workbook(path):
    import zipfile
    with zipfile.ZipFile(path) as z:
        return 'xl/workbook.xml' in z.namelist()


if __name__ == '__main__':
    cli.main()
