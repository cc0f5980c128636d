#!/usr/bin/env python3
"""Checks pixels of a PNG that velk saved with --save-graphics.

    pngcheck.py FILE WIDTHxHEIGHT [X,Y=RRGGBB ...]

Each X,Y=RRGGBB asserts the colour of one pixel; X,Y~RRGGBB asserts that
some pixel within 2 pixels of (X, Y) has that colour (for curves, whose
exact rasterization is the platform's). Exits 1 with a message on the
first failure.
"""
import struct
import sys
import zlib


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit(f"{path}: not a PNG")
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    if depth != 8 or interlace != 0 or colour not in (2, 6):
        raise SystemExit(f"{path}: unexpected PNG format")
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(height):
        kind = raw[i]
        line = bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return width, height, lambda x, y: "%02x%02x%02x" % tuple(rows[y][x * bpp:x * bpp + 3])


def main():
    path, size, *checks = sys.argv[1:]
    width, height, at = read_png(path)
    if f"{width}x{height}" != size:
        raise SystemExit(f"{path}: size {width}x{height}, expected {size}")
    for check in checks:
        near = "~" in check
        where, colour = check.split("~" if near else "=")
        x, y = (int(v) for v in where.split(","))
        colour = colour.lower()
        if near:
            spots = [(x + dx, y + dy) for dx in range(-2, 3) for dy in range(-2, 3)
                     if 0 <= x + dx < width and 0 <= y + dy < height]
            if not any(at(px, py) == colour for px, py in spots):
                raise SystemExit(f"{path}: no pixel {colour} near ({x}, {y})")
        elif at(x, y) != colour:
            raise SystemExit(f"{path}: pixel ({x}, {y}) is {at(x, y)}, expected {colour}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
