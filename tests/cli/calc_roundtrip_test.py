#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Exports opened and saved again by LibreOffice Calc with its default
settings change nothing when imported: the CSV files turned into ODS
spreadsheets and back into CSV (Calc takes a bare id such as 1E0 for the
number 1 unless the cell also holds a name), and the .xlsx workbook saved
again as .xlsx by Calc (its own shared strings, styles and notes).

Calc runs headless with a profile of its own in a scratch folder (its first
start there takes a while). Usage: calc_roundtrip_test.py QUARNEL_TABLES QUARNEL_DEMO
"""
import glob
import os
import shutil
import subprocess
import tempfile
import unittest

import cli_support as cli
from cli_support import read, run


class CalcRoundTrip(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.soffice = shutil.which('soffice') or shutil.which('libreoffice')
        assert cls.soffice, 'LibreOffice is not installed (tools/deps.sh installs libreoffice-calc-nogui)'
        # One profile for every conversion: Calc's first start in it is the slow one.
        cls.home = tempfile.mkdtemp(prefix='quarnel-calc-home-')

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.home)

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix='quarnel-calc-')
        cli.make_demo(self.dir)
        self.exe = os.path.join(self.dir, 'EBOOT.BIN')
        # The first open converts the poach table.
        self.assertEqual(run('export', self.exe, self.path('first'))[0], 0)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def calc(self, target, outdir, files):
        """Converts files with Calc's default filter for the target format."""
        env = dict(os.environ, HOME=self.home)
        profile = 'file://' + os.path.join(self.home, 'profile')
        p = subprocess.run([self.soffice, '-env:UserInstallation=' + profile, '--headless', '--norestore',
                            '--convert-to', target, '--outdir', outdir, *files],
                           env=env, capture_output=True, text=True, timeout=600)
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        for f in files:
            name = os.path.splitext(os.path.basename(f))[0] + '.' + target
            self.assertTrue(os.path.exists(os.path.join(outdir, name)), p.stdout + p.stderr)

    def assert_imports_unchanged(self, source):
        before = read(self.exe)
        code, stdout, err = run('import', self.exe, source)
        self.assertEqual((code, stdout, err), (0, 'nothing changed\n', ''))
        self.assertEqual(read(self.exe), before)

    def test_csv_through_ods_and_back(self):
        out = self.path('csv')
        self.assertEqual(run('export', self.exe, out)[0], 0)
        tables = sorted(glob.glob(os.path.join(out, '*.csv')))
        self.calc('ods', self.path('ods'), tables)
        self.calc('csv', self.path('back'), sorted(glob.glob(self.path('ods', '*.ods'))))
        self.assertNotEqual(read(self.path('back', 'skills.csv')), read(os.path.join(out, 'skills.csv')),
                            'Calc wrote the file its own way')
        self.assert_imports_unchanged(self.path('back'))

    def test_xlsx_saved_again_by_calc(self):
        ours = self.path('tables.xlsx')
        code, _, err = run('export', self.exe, ours)
        if 'without QUARNEL_XLSX' in err:
            self.skipTest('this build has no workbooks')
        self.assertEqual(code, 0, err)
        self.calc('xlsx', self.path('calc'), [ours])
        theirs = self.path('calc', 'tables.xlsx')
        self.assertNotEqual(read(theirs), read(ours), 'Calc wrote the file its own way')
        self.assert_imports_unchanged(theirs)


if __name__ == '__main__':
    cli.main()
