#!/usr/bin/env python3
"""Writes input.png, the small picture every golden render starts from.

96 x 64 pixels, 16-bit straight RGBA: a colour field, a checker block, a disc,
the letter F (which shows every mirroring and turn) and an alpha ramp along the
right edge with full colour under the low alpha, so that a renderer that
associates alpha on the way in or out shows up. Run it only to change the
input on purpose; the goldens must be made again afterwards.
"""
import struct
import sys
import zlib

W, H = 96, 64


def pixel(x, y):
    u, v = (x + 0.5) / W, (y + 0.5) / H
    r, g, b, a = 0.15 + 0.8 * u, 0.2 + 0.6 * v, 0.9 - 0.7 * u, 1.0
    if 6 <= x < 30 and 38 <= y < 58 and ((x // 4) + (y // 4)) % 2 == 0:
        r, g, b = 1.0, 1.0, 1.0
    elif 6 <= x < 30 and 38 <= y < 58:
        r, g, b = 0.0, 0.0, 0.0
    if (x - 30) ** 2 + (y - 20) ** 2 < 12 ** 2:
        r, g, b = 1.0, 0.55, 0.05
    if (48 <= x < 53 and 12 <= y < 48) or (48 <= x < 66 and 12 <= y < 17) or (48 <= x < 62 and 27 <= y < 32):
        r, g, b = 0.98, 0.1, 0.55
    if x >= 76:
        a = 1.0 - (x - 76) / 20.0
    return [round(c * 65535) for c in (r, g, b, a)]


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main(path):
    rows = b"".join(b"\0" + b"".join(struct.pack(">4H", *pixel(x, y)) for x in range(W)) for y in range(H))
    header = struct.pack(">IIBBBBB", W, H, 16, 6, 0, 0, 0)  # 16-bit, RGBA
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
                  + chunk(b"IEND", b""))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "input.png")
