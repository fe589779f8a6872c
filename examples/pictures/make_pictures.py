#!/usr/bin/env python3
"""Writes small example pictures in each of ranvex's four input kinds, and a response file.

    python3 examples/pictures/make_pictures.py [output-directory]

- saturn.pic    PIC file, 64 x 40, 4 bits in one plane, EGA colour codes, compressed blocks
- rings.pic     PIC file, 48 x 30, 1 bit in four planes, raw planes, 16-colour palette
- moon.shp      short-header picture, 80 x 24, 1 bit, unpacked
- comet.shp     short-header picture, 64 x 32, 2 bits, run-length packed
- cga.bsv       BSAVE screen dump, 320 x 200 in 4 colours with the paint program's signature
- hercules.bsv  BSAVE screen dump, 720 x 348 in 2 colours, four memory banks, packed
- nebula.pcx    PCX, 8 bits, 256 colours with the trailing palette, odd width
- planets.pcx   PCX, 1 bit in four planes, 16-colour header palette
- pictures.rsp  response file naming every picture that is not a PCX file

Rows are written bottom first where the format stores them so; every picture is asymmetric, so a
flipped or mirrored conversion shows.
"""
import math
import os
import struct
import sys


def pattern(width, height, colours):
    """Rows (top first) of colour numbers: a disc off centre, a diagonal band and a border."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            dx, dy = x - width * 0.35, y - height * 0.4
            value = 0
            if dx * dx + dy * dy < (min(width, height) * 0.3) ** 2:
                value = 1 + (x * 3 // max(1, width)) % max(1, colours - 1)
            elif (x + 2 * y) % 11 < 3:
                value = (x // 4 + y // 3) % colours
            if x == 0 or y == height - 1:
                value = colours - 1
            row.append(value % colours)
        rows.append(row)
    return rows


def pack_row(row, bits):
    """Pixels of one plane into bytes, leftmost pixel in the high bits."""
    out = bytearray((len(row) * bits + 7) // 8)
    for x, value in enumerate(row):
        bit = x * bits
        out[bit // 8] |= value << (8 - bits - bit % 8)
    return bytes(out)


def planes_of(rows, bits, planes):
    """Plane bytes, bottom row first, plane 0 holding the least significant bits."""
    result = []
    for p in range(planes):
        data = bytearray()
        for row in reversed(rows):
            data += pack_row([(v >> (p * bits)) & ((1 << bits) - 1) for v in row], bits)
        result.append(bytes(data))
    return result


def run_encode(data, marker):
    """Run-length data: runs of 4 or more and every marker byte as (marker, count, value)."""
    out = bytearray()
    i = 0
    while i < len(data):
        j = i
        while j < len(data) and data[j] == data[i] and j - i < 255:
            j += 1
        if j - i >= 4 or data[i] == marker:
            out += bytes([marker, j - i, data[i]])
        else:
            out += data[i:j]
        i = j
    return bytes(out)


def blocks(data, marker, size=512):
    out = bytearray()
    count = 0
    for start in range(0, len(data), size):
        piece = data[start:start + size]
        coded = run_encode(piece, marker)
        out += struct.pack("<HHB", len(coded) + 5, len(piece), marker) + coded
        count += 1
    return count, bytes(out)


def pic_file(width, height, bits, planes, palette_kind, palette, compressed):
    data = planes_of(pattern(width, height, 1 << (bits * planes)), bits, planes)
    header = struct.pack("<HHHHHBBBHH", 0x1234, width, height, 0, 0,
                         ((planes - 1) << 4) | bits, 0xFF, ord("E"), palette_kind, len(palette))
    body = bytearray()
    if compressed:
        total = 0
        coded = bytearray()
        for plane in data:
            n, b = blocks(plane, 0xB7)
            total += n
            coded += b
        body += struct.pack("<H", total) + coded
    else:
        body += struct.pack("<H", 0)
        for plane in data:
            body += plane
    return header + bytes(palette) + bytes(body)


def short_header(width, height, bits, packed):
    data = b"".join(planes_of(pattern(width, height, 1 << bits), bits, 1))
    if not packed:
        return struct.pack("<HHHHHB", 11 + len(data), width, height, 0, 0, bits) + data
    coded = bytes([0xA5]) + run_encode(data, 0xA5)
    return struct.pack("<HHHHHBB", 12 + len(coded), width, height, 0, 0, 0xFF, bits) + coded


def cga_dump():
    rows = pattern(320, 200, 4)
    image = bytearray(16384)
    for k, row in enumerate(rows):
        offset = (k % 2) * 8192 + (k // 2) * 80
        image[offset:offset + 80] = pack_row(row, 2)
    image[8000:8008] = b"Quelvan\0"
    image[8012] = 1  # CGA palette number
    image[8013] = 9  # background colour
    return struct.pack("<BHHH", 0xFD, 0xB800, 0, len(image)) + bytes(image)


def hercules_dump():
    rows = pattern(720, 348, 2)
    image = bytearray(32768)
    for k, row in enumerate(rows):
        offset = (k % 4) * 8192 + (k // 4) * 90
        image[offset:offset + 90] = pack_row(row, 1)
    count, coded = blocks(bytes(image), 0x5A, 8192)
    return struct.pack("<BHHHHH", 0xFD, 0xB000, 0, 0, len(image), count) + coded


def pcx_line(data):
    out = bytearray()
    i = 0
    while i < len(data):
        j = i
        while j < len(data) and data[j] == data[i] and j - i < 63:
            j += 1
        if j - i > 1 or data[i] >= 0xC0:
            out += bytes([0xC0 | (j - i), data[i]])
        else:
            out.append(data[i])
        i = j
    return bytes(out)


def pcx_file(width, height, bits, planes, header_palette, trailing_palette=None):
    bpl = ((width * bits + 7) // 8 + 1) // 2 * 2  # lines padded to even bytes
    header = struct.pack("<BBBBHHHHHH", 0x0A, 5, 1, bits, 0, 0, width - 1, height - 1, 72, 72)
    header += bytes(header_palette).ljust(48, b"\0") + b"\0" + bytes([planes])
    header += struct.pack("<HH", bpl, 1)
    header = header.ljust(128, b"\0")
    rows = pattern(width, height, 1 << (bits * planes))
    body = bytearray()
    for row in rows:  # PCX lines run from the top
        line = bytearray()
        for p in range(planes):
            plane_row = pack_row([(v >> (p * bits)) & ((1 << bits) - 1) for v in row], bits)
            line += plane_row.ljust(bpl, b"\0")
        body += pcx_line(bytes(line))
    if trailing_palette is not None:
        body += b"\x0c" + bytes(trailing_palette)
    return header + bytes(body)


def main():
    directory = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    ega16 = [0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63]
    rgb16 = [c for i in range(16) for c in ((i & 4) * 40, (i & 2) * 80, (i & 1) * 160)]
    rgb256 = [c for i in range(256) for c in (i, (i * 7) % 256, 255 - i)]
    files = {
        "saturn.pic": pic_file(64, 40, 4, 1, 3, ega16, compressed=True),
        "rings.pic": pic_file(48, 30, 1, 4, 5, [c // 4 for c in rgb16], compressed=False),
        "moon.shp": short_header(80, 24, 1, packed=False),
        "comet.shp": short_header(64, 32, 2, packed=True),
        "cga.bsv": cga_dump(),
        "hercules.bsv": hercules_dump(),
        "nebula.pcx": pcx_file(77, 45, 8, 1, rgb16, rgb256),
        "planets.pcx": pcx_file(50, 33, 1, 4, rgb16),
    }
    for name, data in files.items():
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)
    with open(os.path.join(directory, "pictures.rsp"), "wb") as f:
        f.write(b"saturn.pic rings.pic\r\nmoon.shp comet.shp\r\ncga.bsv hercules.bsv\r\n")


if __name__ == "__main__":
    main()
