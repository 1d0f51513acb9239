#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Converts a screen dump of xwd (a 24- or 32-bit TrueColor ZPixmap, as Xvfb
gives) to PNG and prints the number of distinct colours in it, so that a
script can tell a drawn window from a blank screen.

Usage: xwd-to-png.py DUMP.xwd OUT.png
"""
import struct
import sys
import zlib


def read_xwd(data):
    fields = struct.unpack('>25I', data[:100])
    header_size, version, pixmap_format = fields[0], fields[1], fields[2]
    width, height, byte_order = fields[4], fields[5], fields[7]
    bits_per_pixel, bytes_per_line = fields[11], fields[12]
    masks, ncolors = fields[14:17], fields[19]
    if version != 7 or pixmap_format != 2 or bits_per_pixel not in (24, 32):
        raise ValueError('not a 24/32-bit ZPixmap dump (version %d, format %d, %d bits per pixel)'
                         % (version, pixmap_format, bits_per_pixel))
    pixels = data[header_size + 12 * ncolors:]
    if len(pixels) < bytes_per_line * height:
        raise ValueError('the dump is cut short')
    step = bits_per_pixel // 8
    endian = 'little' if byte_order == 0 else 'big'
    shifts = [(mask & -mask).bit_length() - 1 for mask in masks]
    rows = []
    for y in range(height):
        line = pixels[y * bytes_per_line:y * bytes_per_line + width * step]
        row = bytearray()
        for x in range(0, len(line), step):
            value = int.from_bytes(line[x:x + step], endian)
            row += bytes((value & mask) >> shift for mask, shift in zip(masks, shifts))
        rows.append(bytes(row))
    return width, height, rows


def png(width, height, rows):
    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
    raw = b''.join(b'\0' + row for row in rows)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw, 6)) + chunk(b'IEND', b''))


def main():
    with open(sys.argv[1], 'rb') as f:
        width, height, rows = read_xwd(f.read())
    with open(sys.argv[2], 'wb') as f:
        f.write(png(width, height, rows))
    colours = set()
    for row in rows:
        colours.update(row[i:i + 3] for i in range(0, len(row), 3))
    print(len(colours))


if __name__ == '__main__':
    main()
