#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""quarnel-tables apply and changes as a user runs them: xdelta3's patches
(every secondary compressor, with and without checksums) previewed without a
byte or a journal written, then applied as one change the history names and
undo takes back; a conflict with the user's own edit stopping it until a
side is preferred, and two mods against each other; a change set written by
changes and applied to a fresh disc image, after which patch still exports
the net change from the original; a whole disc image's patch whose bytes
outside the executable are written, listed by the history, exported and
undone like the rest; bad input named by file and line, with
nothing written; their options read by the same rules as every command's.

Usage: apply_cli_test.py QUARNEL_TABLES QUARNEL_DEMO [EMULATOR]
"""
import csv
import io
import os
import shutil
import subprocess
import tempfile
import unittest

import cli_support as cli
from cli_support import read, run


def write_text(path, text):
    with open(path, 'w', encoding='utf-8', newline='') as f:
        f.write(text)


def iso_file_position(image, path):
    """The byte position of a file of an ISO 9660 image, from its directory records."""
    def find(extent, size, names):
        pos, end = extent * 2048, extent * 2048 + size
        while pos < end:
            length = image[pos]
            if length == 0:  # the rest of the block is padding
                pos = (pos // 2048 + 1) * 2048
                continue
            name = image[pos + 33:pos + 33 + image[pos + 32]].split(b';')[0].decode()
            if name == names[0]:
                extent, size = int.from_bytes(image[pos + 2:pos + 6], 'little'), int.from_bytes(image[pos + 10:pos + 14], 'little')
                return extent * 2048 if len(names) == 1 else find(extent, size, names[1:])
            pos += length
        raise KeyError(path)
    root = image[0x8000 + 156:0x8000 + 190]
    return find(int.from_bytes(root[2:6], 'little'), int.from_bytes(root[10:14], 'little'), path.split('/'))


class ApplyCli(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Made once: under Wine every start of a program costs seconds.
        cls.shared = tempfile.mkdtemp(prefix='quarnel-apply-shared-')
        cli.make_demo(os.path.join(cls.shared, 'demo'))
        cls.original = os.path.join(cls.shared, 'demo', 'EBOOT.BIN')
        # Theirs: two jobs with another move, made through an import.
        cls.theirs = os.path.join(cls.shared, 'theirs.bin')
        shutil.copy(cls.original, cls.theirs)
        tables = os.path.join(cls.shared, 'tables')
        assert run('export', cls.theirs, tables)[0] == 0
        jobs = os.path.join(tables, 'jobs.csv')
        with open(jobs, newline='', encoding='utf-8-sig') as f:
            rows = list(csv.reader(f))
        move = rows[0].index('move')
        cls.moves = [int(rows[r][move]) for r in (1, 2)]
        rows[1][move], rows[2][move] = '3', '4'
        with open(jobs, 'w', newline='', encoding='utf-8') as f:
            csv.writer(f).writerows([rows[0], rows[1], rows[2]])
        code, _, err = run('import', cls.theirs, tables)
        assert code == 0, err

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.shared)

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix='quarnel-apply-')

    def tearDown(self):
        shutil.rmtree(self.dir)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def mine(self, name='mine.bin'):
        path = self.path(name)
        shutil.copy(self.original, path)
        return path

    def xdelta(self, *options, source=None, target=None, name='theirs.xdelta'):
        """An xdelta3 patch; without options one every build reads (no
        secondary compressor: a build may come without LZMA)."""
        options = options or ('-S', 'none')
        patch = self.path(name)
        subprocess.run(['xdelta3', '-e', '-f', *options, '-s', source or self.original, target or self.theirs, patch],
                       check=True, capture_output=True)
        return patch

    def test_preview_then_one_change_for_every_kind_of_xdelta3_patch(self):
        mine = self.mine()
        before = read(mine)
        # Every kind previews the same rows (one run each: under Wine every start costs).
        for options in [('-S', 'lzma'), ('-S', 'none'), ('-S', 'djw'), ('-S', 'fgk'), ('-n',), ('-S', 'none', '-A')]:
            with self.subTest(options):
                patch = self.xdelta(*options)
                code, out, err = run('apply', mine, patch, '--preview')
                if 'cannot read LZMA' in err:
                    self.skipTest('this build reads no LZMA-compressed patches')
                self.assertEqual(code, 0, err)
                self.assertEqual(out.splitlines(), ['jobs 01 职业 move: %d -> 3  [theirs.xdelta]' % self.moves[0],
                                                    'jobs 02 职业 move: %d -> 4  [theirs.xdelta]' % self.moves[1]])
        self.assertEqual(read(mine), before)
        self.assertFalse(os.path.exists(mine + '.quarnel-journal'))
        patch = self.xdelta()
        code, out, err = run('apply', mine, patch, '--preview', '--csv')
        rows = list(csv.reader(io.StringIO(out.lstrip('\ufeff'))))
        self.assertEqual(rows[0], ['table', 'id', 'name', 'key', 'now', 'after', 'source', 'conflict', 'ours', 'theirs'])
        self.assertEqual(rows[1][:7], ['jobs', '01', '职业', 'move', str(self.moves[0]), '3', 'theirs.xdelta'])

        code, out, err = run('apply', mine, patch)
        self.assertEqual(code, 0, err)
        self.assertIn('written as change #2', err)
        code, out, _ = run('history', mine)
        self.assertIn('mods taken in: theirs.xdelta, 2 records', out)
        self.assertEqual(run('diff', mine, self.theirs)[1], 'no differences\n')
        self.assertEqual(run('undo', mine)[0], 0)
        self.assertEqual(run('apply', mine, patch, '--preview')[1].count('move'), 2)

    def test_an_ips_patch_carries_no_checksum_and_says_so(self):
        # IPS from its public description: "PATCH", records of a 3-byte
        # offset, a 2-byte size and the bytes, then "EOF".
        a, b = read(self.original), read(self.theirs)
        records, at = b'', 0
        while at < len(a):
            if a[at] == b[at]:
                at += 1
                continue
            end = at
            while end < len(a) and a[end] != b[end] and end - at < 0xFFFF:
                end += 1
            records += at.to_bytes(3, 'big') + (end - at).to_bytes(2, 'big') + b[at:end]
            at = end
        patch = self.path('theirs.ips')
        with open(patch, 'wb') as f:
            f.write(b'PATCH' + records + b'EOF')
        mine = self.mine()
        code, out, err = run('apply', mine, patch, '--preview')
        self.assertEqual(code, 0, err)
        self.assertIn('theirs.ips: IPS; it carries no checksum, so nothing shows that it was made for this file', err)
        self.assertEqual(len(out.splitlines()), 2, out)
        self.assertEqual(run('apply', mine, patch)[0], 0)
        self.assertEqual(run('diff', mine, self.theirs)[1], 'no differences\n')

    def test_conflicts_stop_it_until_a_side_is_preferred(self):
        mine = self.mine()
        patch = self.xdelta()
        # The user's own move of job 01, and another mod's of job 02.
        write_text(self.path('mine.csv'), 'table,id,name,key,original,current\njobs,01,,move,%d,6\n' % self.moves[0])
        self.assertEqual(run('apply', mine, self.path('mine.csv'))[0], 0)
        write_text(self.path('other.csv'), 'table,id,name,key,original,current\njobs,02,,move,%d,7\n' % self.moves[1])
        before = read(mine)
        code, out, err = run('apply', mine, patch, self.path('other.csv'))
        self.assertEqual(code, 1, err)
        self.assertIn('2 conflict(s)', err)
        self.assertIn('jobs 01 职业 move: 6 -> 6  CONFLICT with your change: yours 6, theirs 3 (theirs.xdelta)', out)
        self.assertIn('CONFLICT between mods: 4 (theirs.xdelta), 7 (other.csv)', out)
        self.assertEqual(read(mine), before)
        # One kind chosen is not enough; both are.
        self.assertEqual(run('apply', mine, patch, self.path('other.csv'), '--prefer', 'last')[0], 1)
        self.assertEqual(run('apply', mine, patch, '--prefer', 'ours', '--prefer', 'theirs')[0], 2)
        code, out, err = run('apply', mine, patch, self.path('other.csv'), '--prefer', 'last', '--prefer', 'ours')
        self.assertEqual(code, 0, err)
        code, out, _ = run('changes', mine)
        self.assertEqual(out.splitlines(), ['jobs 01 职业 move: %d -> 6' % self.moves[0],
                                            'jobs 02 职业 move: %d -> 7' % self.moves[1]])

    def test_a_change_set_applies_to_a_fresh_image_and_the_patch_still_exports(self):
        mine = self.mine()
        self.assertEqual(run('apply', mine, self.xdelta())[0], 0)
        code, _, err = run('changes', mine, self.path('set.csv'))
        self.assertEqual(code, 0, err)
        text = read(self.path('set.csv')).decode('utf-8-sig')
        self.assertEqual(text.splitlines()[0], 'table,id,name,key,original,current')
        self.assertNotIn('mine', text)
        # An existing change set is replaced only when asked to.
        write_text(self.path('set.csv'), 'not mine to lose')
        code, _, err = run('changes', mine, self.path('set.csv'))
        self.assertEqual((code, read(self.path('set.csv'))), (2, b'not mine to lose'), err)
        self.assertIn('--force replaces it', err)
        code, _, err = run('changes', mine, self.path('set.csv'), '--force')
        self.assertEqual((code, read(self.path('set.csv')).decode('utf-8-sig')), (0, text), err)
        image = self.path('fresh.iso')
        shutil.copy(os.path.join(self.shared, 'demo', 'demo.iso'), image)
        code, out, err = run('apply', image, self.path('set.csv'))
        self.assertEqual(code, 0, err)
        self.assertEqual(run('diff', mine, image)[1], 'no differences\n')
        # diff --csv output is a change set too: applied again, it asks for nothing.
        code, out, _ = run('diff', self.original, mine, '--csv')
        write_text(self.path('diff.csv'), out)
        self.assertEqual(run('apply', image, self.path('diff.csv'), '--preview')[1], 'nothing to change\n')
        # The net change as an xdelta3 patch from the original.
        self.assertEqual(run('patch', mine, self.path('net.xdelta'))[0], 0)
        subprocess.run(['xdelta3', '-d', '-f', '-s', self.original, self.path('net.xdelta'), self.path('rebuilt.bin')],
                       check=True)
        self.assertEqual(read(self.path('rebuilt.bin')), read(mine))

    def test_a_whole_images_patch_writes_its_bytes_outside_the_executable_too(self):
        original = os.path.join(self.shared, 'demo', 'demo.iso')
        image = self.path('game.iso')
        shutil.copy(original, image)
        before = read(original)
        theirs = bytearray(before)
        # A byte of the image's system area (before the executable) and one of another file (after it).
        movie = iso_file_position(before, 'PSP_GAME/USRDIR/DATA/MOVIE.PMF')
        exe = iso_file_position(before, 'PSP_GAME/SYSDIR/EBOOT.BIN')
        self.assertGreater(movie, exe + 3660260)

        def outside(data):  # the image but its executable, which the first open converts
            return data[:exe] + data[exe + 3660260:]

        changed = [(0x100, 'disc image'), (movie + 7, 'MOVIE.PMF')]
        for at, _ in changed:
            theirs[at] ^= 0x5A
        with open(self.path('theirs.iso'), 'wb') as f:
            f.write(theirs)
        patch = self.xdelta(source=original, target=self.path('theirs.iso'))

        code, out, err = run('apply', image, patch, '--preview')
        self.assertEqual(code, 0, err)
        lines = out.splitlines()
        self.assertEqual(len(lines), len(changed), out)
        for line, (at, region) in zip(lines, changed):
            self.assertTrue(line.startswith('bytes at %d (1, ' % at), line)
            self.assertTrue(line.endswith('%s): %02X -> %02X  [theirs.xdelta]' % (region, before[at], theirs[at])), line)
        code, out, err = run('apply', image, patch)
        self.assertEqual(code, 0, err)
        self.assertEqual(outside(read(image)), outside(bytes(theirs)))
        history = run('history', image)[1]
        history_csv = run('history', image, '--csv')[1]
        for at, _ in changed:
            self.assertIn('disc image %X: 1 byte' % at, history)
            self.assertIn('disc image,%X,,bytes,,1' % at, history_csv)
        # The net change exported from the original carries them too.
        self.assertEqual(run('patch', image, self.path('net.xdelta'))[0], 0)
        subprocess.run(['xdelta3', '-d', '-f', '-s', original, self.path('net.xdelta'), self.path('rebuilt.iso')],
                       check=True)
        self.assertEqual(read(self.path('rebuilt.iso')), read(image))
        self.assertEqual(run('undo', image)[0], 0)
        self.assertEqual(outside(read(image)), outside(before))

    def test_options_are_read_as_every_command_reads_them(self):
        mine = self.mine()
        patch = self.xdelta()
        before = read(mine)
        usage_errors = [
            (('apply', mine), 'takes a file and at least one mod'),
            (('apply', mine, patch, '--csv'), '--csv goes with --preview'),
            (('apply', mine, patch, '--prefer=mine'), '--prefer takes ours, theirs, first or last, not mine'),
            (('apply', mine, patch, '--prefer', 'first', '--prefer=last'),
             '--prefer last: a side for this kind of conflict is chosen already'),
            (('apply', mine, patch, '--prefer'), '--prefer needs a value'),
            (('apply', mine, patch, '--preview=yes'), '--preview takes no value'),
            (('changes', mine, '--preview'), 'unknown option --preview'),
            (('changes', mine, self.path('a.csv'), self.path('b.csv')),
             'takes a file and, optionally, the change set to write'),
        ]
        for args, message in usage_errors:
            with self.subTest(message):
                code, out, err = run(*args)
                self.assertEqual(code, 2, err)
                self.assertEqual(out, '')
                self.assertIn('quarnel-tables %s: %s\n' % (args[0], message), err)
                self.assertIn('usage: quarnel-tables %s FILE' % args[0], err)
        self.assertEqual(read(mine), before)
        self.assertFalse(os.path.exists(mine + '.quarnel-journal'))
        # Values after "=" as after a space; a side of each kind, once each.
        code, out, err = run('apply', mine, patch, '--preview', '--edition=zh-Hant', '--names=' + self.path('none'),
                             '--prefer=theirs', '--prefer=first')
        self.assertEqual(code, 0, err)
        self.assertIn('jobs 01 ', out)
        self.assertEqual(read(mine), before)

    def test_bad_input_is_named_and_nothing_is_written(self):
        mine = self.mine()
        # Another executable, and a change of it: the patch copies what this one does not hold.
        other, changed = self.path('other.bin'), self.path('other-changed.bin')
        data = bytearray(read(self.original))
        for i in range(0, 200000):
            data[i] ^= 0x55
        with open(other, 'wb') as f:
            f.write(data)
        data[300000] ^= 1
        with open(changed, 'wb') as f:
            f.write(data)
        write_text(self.path('bad.csv'), 'table,id,name,key,original,current\njobs,01,,move,3,4\nnosuch,01,,x,1,2\n'
                                         'jobs,01,,move,3,999\n')
        write_text(self.path('notes.txt'), 'hello\n')
        cases = [
            (self.xdelta(source=other, target=changed, name='for-other.xdelta'), 1, 'for-other.xdelta: the patch is for another file'),
            (self.path('bad.csv'), 2, 'bad.csv:3: no table nosuch'),
            (self.path('bad.csv'), 2, 'bad.csv:4: 999 is outside the range of move'),
            (self.path('notes.txt'), 2, 'notes.txt: neither a patch of a known format'),
            # What is no file at all is named with the reason, never as an internal error.
            (self.dir, 2, 'cannot read ' + self.dir + ': '),
            (self.path('missing.xdelta'), 2, 'cannot read ' + self.path('missing.xdelta') + ': '),
        ]
        before = read(mine)
        for mod, expected, message in cases:
            with self.subTest(message):
                code, _, err = run('apply', mine, mod)
                self.assertEqual(code, expected, err)
                self.assertIn(message, err)
                self.assertIn('nothing was written', err)
        self.assertEqual(read(mine), before)
        self.assertFalse(os.path.exists(mine + '.quarnel-journal'))
        code, out, _ = run('--help')
        self.assertIn('quarnel-tables apply FILE MOD...', out)
        self.assertIn('quarnel-tables changes FILE [OUT.csv]', out)
        self.assertEqual(run('apply', mine)[0], 2)
        self.assertEqual(run('changes', mine, mine)[0], 1)
        # Nor through a link to it (Wine shows a Linux link as the file it names).
        if not cli.EMULATOR:
            os.symlink(mine, self.path('link.csv'))
            self.assertEqual(run('changes', mine, self.path('link.csv'))[0], 1)
        self.assertEqual(read(mine), before)


if __name__ == '__main__':
    cli.main()
